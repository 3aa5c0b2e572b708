// When the test program is started with "--zel-evento", it plays the command of an event and exits before any
// test runs. Modes:
//   argv ARQ ...        writes the arguments after ARQ into ARQ, each followed by a NUL
//   anexa ARQ TEXTO     appends TEXTO and a line break to ARQ
//   pasta ARQ           writes the working folder into ARQ
//   sai N               exits with status N
//   dorme MS ARQ        sleeps MS milliseconds, then writes "fim" into ARQ
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_mode.h"

namespace {

[[noreturn]] void ExecutaModo(const std::vector<std::string>& a) {
    const std::string& modo = a.at(0);
    if (modo == "argv") {
        std::ofstream f(a.at(1), std::ios::binary);
        for (std::size_t i = 2; i < a.size(); ++i) f << a[i] << '\0';
    } else if (modo == "anexa") {
        std::ofstream(a.at(1), std::ios::binary | std::ios::app) << a.at(2) << "\n";
    } else if (modo == "pasta") {
        char pasta[4096];
        std::ofstream(a.at(1), std::ios::binary) << (getcwd(pasta, sizeof pasta) ? pasta : "?");
    } else if (modo == "sai") {
        _exit(std::stoi(a.at(1)));
    } else if (modo == "dorme") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(a.at(1))));
        std::ofstream(a.at(2), std::ios::binary) << "fim";
    } else {
        _exit(99);
    }
    _exit(0);
}

const bool kModoEvento = [] {
    if (const auto argumentos = zel::teste::ArgumentosModoFilho("--zel-evento")) ExecutaModo(*argumentos);
    return false;
}();

}  // namespace
