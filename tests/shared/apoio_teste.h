#pragma once
// Fixtures of the shared tests: temporary folders, file bytes and the test program started as a child.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system.h"

namespace zel::teste {

class PastaTemporaria {
public:
    PastaTemporaria() {
        std::string modelo = (std::filesystem::temp_directory_path() / "zel_shared_XXXXXX").string();
        caminho_ = mkdtemp(modelo.data());
        caminho_ += "/";
    }
    ~PastaTemporaria() {
        std::error_code ec;
        std::filesystem::remove_all(caminho_, ec);
    }
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
    // With a trailing "/".
    const std::string& Caminho() const { return caminho_; }
    std::string operator/(const std::string& nome) const { return caminho_ + nome; }

private:
    std::string caminho_;
};

inline std::string LeBytes(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void EscreveBytes(const std::string& caminho, const std::string& bytes) {
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f << bytes;
}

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
