#pragma once
// Reading the ZIP archives that the runner and the archiver write.
#include <string>
#include <vector>

namespace zel::teste {

// The stored names, in stored order (folder entries end with "/"). Read with Python's zipfile, which, unlike
// unzip, does not cut names longer than 4095 bytes.
std::vector<std::string> NomesNoZip(const std::string& arquivo);

}  // namespace zel::teste
