#pragma once
// The tool's messages: lines on stdout ended by CR LF; warnings and errors also appended to the -logF file.
#include <string>

namespace zel::arquivador {

class Saida {
public:
    explicit Saida(std::string arquivoLog = {}) : arquivoLog_(std::move(arquivoLog)) {}

    void Linha(const std::string& texto);
    // "Adding    " and the file: one line per file added, left in the output buffer (flushed when full, by the
    // lines above and at exit) rather than written one by one.
    void Adicionado(const std::string& caminho);
    void Aviso(const std::string& caminho, const std::string& motivo);  // a file that cannot be read
    void Erro(const std::string& texto);                                // a fatal fault

    int avisos() const { return avisos_; }

private:
    void Registra(const std::string& texto);

    std::string arquivoLog_;
    int avisos_ = 0;
};

}  // namespace zel::arquivador
