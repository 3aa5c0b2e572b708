/*
 * Positioned reads and writes that run to completion, and on top of them a buffered writer that
 * tracks its own position in the file. Gravador holds in buffer_ the bytes that belong at
 * inicioBuffer_ and after; what lies before that offset has already gone to the descriptor.
 * Corrige and Volta choose between memory and file by that boundary. Descarrega has to be called
 * after the last Escreve, as no destructor does it.
 */
#include "archiver/writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zel::arquivador {

namespace {
constexpr size_t kBuffer = 1 << 20;
}

FalhaEscrita::FalhaEscrita(int c) : std::runtime_error(std::strerror(c)), codigo(c) {}

void EscreveEm(int fd, const void* dados, size_t tamanho, uint64_t posicao) {
    const auto* p = static_cast<const unsigned char*>(dados);
    while (tamanho > 0) {
        const ssize_t n = pwrite(fd, p, tamanho, static_cast<off_t>(posicao));
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes makes no progress and would loop forever, so it is reported as a
        // full disk.
        if (n <= 0) throw FalhaEscrita(n < 0 ? errno : ENOSPC);
        p += n;
        tamanho -= static_cast<size_t>(n);
        posicao += static_cast<uint64_t>(n);
    }
}

size_t LeDe(int fd, void* destino, size_t tamanho, uint64_t posicao) {
    auto* p = static_cast<unsigned char*>(destino);
    size_t lidos = 0;
    while (lidos < tamanho) {
        const ssize_t n = pread(fd, p + lidos, tamanho - lidos, static_cast<off_t>(posicao + lidos));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FalhaEscrita(errno);
        // End of file is the one case that returns less than tamanho, so callers must compare the
        // count.
        if (n == 0) break;
        lidos += static_cast<size_t>(n);
    }
    return lidos;
}

void CopiaRegiao(int fd, uint64_t de, uint64_t para, uint64_t tamanho) {
    Bytes bloco(static_cast<size_t>(std::min<uint64_t>(tamanho, kBuffer)));
    for (uint64_t feito = 0; feito < tamanho;) {
        const size_t parte = static_cast<size_t>(std::min<uint64_t>(tamanho - feito, bloco.size()));
        if (LeDe(fd, bloco.data(), parte, de + feito) != parte) throw FalhaEscrita(EIO);
        EscreveEm(fd, bloco.data(), parte, para + feito);
        feito += parte;
    }
}

void Gravador::Escreve(const unsigned char* dados, size_t tamanho) {
    // Flushing first keeps the bytes in order: a block of kBuffer or more finds the buffer empty
    // below and goes straight to the file.
    if (buffer_.size() + tamanho > kBuffer) Descarrega();
    if (tamanho >= kBuffer) {
        EscreveEm(fd_, dados, tamanho, inicioBuffer_);
        inicioBuffer_ += tamanho;
        return;
    }
    buffer_.insert(buffer_.end(), dados, dados + tamanho);
}

void Gravador::Corrige(uint64_t posicao, const Bytes& dados) {
    // The range must lie wholly on one side of inicioBuffer_. A header passed to a single Escreve
    // does, because flushes take the whole buffer.
    if (posicao >= inicioBuffer_) {
        std::copy(dados.begin(), dados.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(posicao - inicioBuffer_));
    } else {
        EscreveEm(fd_, dados.data(), dados.size(), posicao);
    }
}

void Gravador::Volta(uint64_t posicao) {
    if (posicao >= inicioBuffer_) {
        buffer_.resize(static_cast<size_t>(posicao - inicioBuffer_));
    } else {
        // The file is not truncated: bytes already written past posicao stay there until later
        // writes cover them.
        buffer_.clear();
        inicioBuffer_ = posicao;
    }
}

void Gravador::Descarrega() {
    if (buffer_.empty()) return;
    // If this throws, the buffer and its offset are unchanged, so posicao() still holds.
    EscreveEm(fd_, buffer_.data(), buffer_.size(), inicioBuffer_);
    inicioBuffer_ += buffer_.size();
    buffer_.clear();
}

}  // namespace zel::arquivador
