#pragma once
// The HTTPS client's download: a GET of one address into an open file, over the shared curl set-up (TLS 1.2 or
// later with verification, https only, no redirect followed), with a size cap, SHA-256 of the bytes as they
// arrive, progress and cancel.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "shared/limites_remotos.h"

namespace zel {

struct OpcoesDownload {
    std::string caCertificados;  // empty: the system's roots
    std::string userAgent;
    // The most bytes accepted (required, > 0): a reply that announces or sends more fails.
    uint64_t tamanhoMaximo = 0;
    // When known (> 0), the file must have exactly this size; it is also the total given to the progress.
    uint64_t tamanhoEsperado = 0;
    // Called as bytes arrive, with the total (the expected size, else the announced length, else 0).
    std::function<void(uint64_t recebidos, uint64_t total)> progresso;
    // Set from another thread to stop the download.
    const std::atomic<bool>* cancelado = nullptr;
    long conexaoMs = 15000;
    // The installation's limits: too slow for too long, or past the deadline for the file's size, it fails.
    LimitesRemotos limites;
};

struct ResultadoDownload {
    bool ok = false;
    bool cancelado = false;
    uint64_t bytes = 0;   // written to the file
    std::string sha256;   // of those bytes, lower-case hex (set when ok)
    std::string erro;     // Portuguese, one line, when not ok
};

// Writes the body of a 200 reply to fd from its current position. Only https addresses are tried.
ResultadoDownload BaixaArquivo(const std::string& url, int fd, const OpcoesDownload& opcoes);

// The progress as the windows show it: the percentage ("47%") when the total is known, else the bytes received
// so far ("1,5 MB").
std::string TextoProgresso(uint64_t recebidos, uint64_t total);

}  // namespace zel
