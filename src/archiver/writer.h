#pragma once
// Sequential writes into a file at a moving position, buffered, with fix-ups of bytes already written.
#include <cstdint>
#include <stdexcept>

#include "archiver/zip_format.h"

namespace zel::arquivador {

// A write that failed; errno's value in codigo.
struct FalhaEscrita : std::runtime_error {
    explicit FalhaEscrita(int codigo);
    int codigo;
};

void EscreveEm(int fd, const void* dados, size_t tamanho, uint64_t posicao);  // throws FalhaEscrita
size_t LeDe(int fd, void* destino, size_t tamanho, uint64_t posicao);         // throws FalhaEscrita
// Copies tamanho bytes inside one file between regions that do not overlap.
void CopiaRegiao(int fd, uint64_t de, uint64_t para, uint64_t tamanho);

class Gravador {
public:
    Gravador(int fd, uint64_t inicio) : fd_(fd), inicioBuffer_(inicio) {}

    uint64_t posicao() const { return inicioBuffer_ + buffer_.size(); }
    void Escreve(const unsigned char* dados, size_t tamanho);
    void Escreve(const Bytes& dados) { Escreve(dados.data(), dados.size()); }
    // Rewrites bytes already written at posicao (a header whose sizes are now known).
    void Corrige(uint64_t posicao, const Bytes& dados);
    // Forgets everything from posicao on (an entry that failed half-way).
    void Volta(uint64_t posicao);
    void Descarrega();

private:
    int fd_;
    uint64_t inicioBuffer_;
    Bytes buffer_;
};

}  // namespace zel::arquivador
