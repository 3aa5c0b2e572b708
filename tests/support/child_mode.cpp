#include "support/child_mode.h"

#include <fstream>

namespace zel::teste {

std::optional<std::vector<std::string>> ArgumentosModoFilho(const std::string& marca) {
    // Read from /proc: the initializers run before main sees argv.
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> argv;
    for (std::string arg; std::getline(f, arg, '\0');) argv.push_back(arg);
    if (argv.size() < 3 || argv[1] != marca) return std::nullopt;
    return std::vector<std::string>(argv.begin() + 2, argv.end());
}

}  // namespace zel::teste
