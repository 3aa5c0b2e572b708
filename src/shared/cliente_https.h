#pragma once
// The one HTTPS client of the programs: requests with their reply read into memory, and the download of one address
// into an open file. Every call goes over the shared curl set-up: https only, TLS 1.2 or later with the peer's
// certificate and host name verified, no redirect followed (a bearer token or a form's credentials never reach
// another address), under the installation's remote limits.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shared/limites_remotos.h"
#include "shared/progresso_transferencia.h"

namespace zel {

class Espera;

struct PedidoHttp {
    std::string metodo = "GET";
    std::string url;
    std::vector<std::string> cabecalhos;  // "Name: value"; without a Content-Type none is sent
    std::string corpo;                    // sent with POST, PUT and PATCH
};

struct RespostaHttp {
    long status = 0;  // 0: no reply (erro says why)
    std::string linhaStatus;                       // of the reply, without its line break ("HTTP/1.1 404 Not Found")
    std::map<std::string, std::string> cabecalhos;  // of the reply; names lower-cased
    std::string corpo;                             // up to the reply cap (limite_resposta)
    std::string erro;                              // the transport failure when no reply came
    std::string redirecionamento;                  // where a redirect points (absolute); never followed here

    bool Respondeu() const { return status != 0; }
    bool Ok() const { return status >= 200 && status < 300; }
    // The value of a reply header (any case); empty when absent.
    std::string Cabecalho(const std::string& nome) const;
};

struct OpcoesHttp {
    std::string caCertificados;  // empty: the system's roots
    std::string userAgent;       // empty: none sent
    LimitesRemotos limites;      // a call that sends n bytes runs under the limits of n bytes plus the reply cap
    long conexaoMs = 30000;
    // > 0: the call fails once no bytes moved for this long, when that comes sooner than the limits say.
    int64_t leituraMaximaS = 0;
    bool aceitaCompressao = false;  // asks for gzip or deflate and decodes the reply
    bool somenteHttp11 = false;     // keeps the reason phrase in the status line
    // Reports the body of a request that sends one (POST, PUT, PATCH); null: no progress.
    const ProgressoTransferencia* progresso = nullptr;
};

// One request, no retry. A reply past the cap, or any address that is not https, is a failure (status 0).
RespostaHttp ExecutaHttp(const PedidoHttp& pedido, const OpcoesHttp& opcoes);

// The client with its options and the retry policy of the cloud services.
class ClienteHttp {
public:
    ClienteHttp(OpcoesHttp opcoes, Espera& espera) : opcoes_(std::move(opcoes)), espera_(espera) {}
    ClienteHttp(std::string caCertificados, Espera& espera, LimitesRemotos limites = {})
        : ClienteHttp(OpcoesHttp{std::move(caCertificados), "", limites}, espera) {}

    RespostaHttp Executa(const PedidoHttp& pedido) const { return ExecutaHttp(pedido, opcoes_); }
    // Up to kTentativas tries while the answer is a connection failure, 429 or 5xx, waiting between them 1, 2, 4
    // and 8 seconds, or what Retry-After says (at most 300 s) when the service gives it.
    RespostaHttp ExecutaComRetentativas(const PedidoHttp& pedido) const;

    const OpcoesHttp& Opcoes() const { return opcoes_; }

    static constexpr int kTentativas = 5;

private:
    OpcoesHttp opcoes_;
    Espera& espera_;
};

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

// Writes the body of a 200 reply to fd from its current position, with SHA-256 of the bytes as they arrive,
// progress and cancel. Only https addresses are tried.
ResultadoDownload BaixaArquivo(const std::string& url, int fd, const OpcoesDownload& opcoes);

// The progress as the windows show it: the percentage ("47%") when the total is known, else the bytes received
// so far ("1,5 MB").
std::string TextoProgresso(uint64_t recebidos, uint64_t total);

// Whether an address starts with "https://" (any case).
bool EnderecoHttps(const std::string& url);
// The refusal of an address that is not https.
std::string TextoSomenteHttps(const std::string& url);

}  // namespace zel
