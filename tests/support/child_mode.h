#pragma once
// Test programs that also play a child process: started again as "<program> <marca> <mode> ...", they run the mode
// from a static initializer and exit before any test runs.
#include <optional>
#include <string>
#include <vector>

namespace zel::teste {

// The arguments after marca (the mode first) when this process was started with marca as its first argument and
// something after it; nothing otherwise.
std::optional<std::vector<std::string>> ArgumentosModoFilho(const std::string& marca);

}  // namespace zel::teste
