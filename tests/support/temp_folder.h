#pragma once
// Temporary folders of the tests, removed with everything below them.
#include <string>

namespace zel::teste {

class PastaTemporaria {
public:
    // Creates <base>/<prefixo>XXXXXX (base: the system's temporary folder); throws std::runtime_error when it
    // cannot.
    explicit PastaTemporaria(const std::string& prefixo = "zel_teste_", const std::string& base = "");
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    // With a trailing "/".
    const std::string& Caminho() const { return caminho_; }
    // Without it.
    std::string Raiz() const { return caminho_.substr(0, caminho_.size() - 1); }
    std::string operator/(const std::string& nome) const { return caminho_ + nome; }

private:
    std::string caminho_;
};

// Removes a file or a tree without following links, also a tree deeper than PATH_MAX.
void RemoveArvore(const std::string& caminho);

}  // namespace zel::teste
