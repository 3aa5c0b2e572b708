#pragma once
// HTTPS requests of the cloud transfer program: TLS 1.2+ verified, redirects never followed (a bearer token must not
// reach another address), retries of connection failures, 429 and 5xx answers.
#include <map>
#include <string>
#include <vector>

#include "platform/seams.h"
#include "shared/limites_remotos.h"

namespace zel {
class Configuracao;
}

namespace zel::nuvem {

struct PedidoHttp {
    std::string metodo = "GET";
    std::string url;
    std::vector<std::string> cabecalhos;  // "Name: value"
    std::string corpo;
};

struct RespostaHttp {
    long status = 0;                               // 0: no answer (erro says why)
    std::map<std::string, std::string> cabecalhos;  // names lower-cased
    std::string corpo;
    std::string erro;

    bool Ok() const { return status >= 200 && status < 300; }
    std::string Cabecalho(const std::string& nome) const;
};

class ClienteHttp {
public:
    ClienteHttp(std::string caCertificados, Espera& espera, LimitesRemotos limites = {})
        : ca_(std::move(caCertificados)), espera_(espera), limites_(limites) {}

    // One request, no retry, under the limits (a reply past its cap is a failure).
    RespostaHttp Executa(const PedidoHttp& pedido) const;
    // Up to kTentativas tries while the answer is a connection failure, 429 or 5xx, waiting between them
    // (Retry-After when the service gives it).
    RespostaHttp ExecutaComRetentativas(const PedidoHttp& pedido) const;

    static constexpr int kTentativas = 5;

private:
    std::string ca_;
    Espera& espera_;
    LimitesRemotos limites_;
};

// A base address setting without its trailing "/"; throws std::runtime_error when it is not https.
std::string EnderecoBase(const Configuracao& configuracao, const std::string& chave, const std::string& padrao);

// The service's error of an answer as one line for the user.
std::string DescreveFalha(const std::string& servico, const RespostaHttp& resposta);

}  // namespace zel::nuvem
