#pragma once
// Fixtures of the shared tests: the test program started as a child, temporary folders and file bytes.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system.h"
#include "support/test_files.h"
#include "support/temp_folder.h"

namespace zel::teste {

// Deterministic output of the child mode "saida": numbered lines, cut at n bytes.
inline std::string PadraoSaida(std::size_t n) {
    std::string texto;
    texto.reserve(n + 32);
    for (int i = 0; texto.size() < n; ++i) texto += "linha " + std::to_string(i) + " de saida\n";
    texto.resize(n);
    return texto;
}

// The test program itself, started in one of the child modes of filho_teste.cpp.
inline std::vector<std::string> ArgvFilho(std::vector<std::string> argumentos,
                                          const std::string& programa = zel::CaminhoExecutavel()) {
    std::vector<std::string> argv{programa, "--zel-filho"};
    argv.insert(argv.end(), argumentos.begin(), argumentos.end());
    return argv;
}

}  // namespace zel::teste
