#pragma once
// The vendor web service client and the exception report.
#include <exception>
#include <string>
#include <vector>

#include "shared/settings.h"

namespace zel {

class Espera;

// One form POST over HTTPS only (TLS 1.2 or later, peer and host verified), shared by HttpPost and the
// vendor service's calls to the cloud providers. Redirects are followed (up to ten); one that would post the
// fields again (307, 308) is refused when it points to another host, as the fields may hold credentials.
// The call runs under the limits (read time-out 15 s at most; a reply past the cap fails).
struct OpcoesPost {
    std::string caCertificados;  // empty: the system's roots
    std::string userAgent;
    LimitesRemotos limites;
};

struct ResultadoPost {
    bool respondeu = false;   // an HTTP reply arrived (any status)
    long status = 0;
    std::string linhaStatus;  // of the final reply, without its line break ("HTTP/1.1 404 Not Found")
    std::string corpo;        // decoded to UTF-8
    std::string erro;         // the transport failure when no reply arrived
};

// Fields are "name=value" lines (split at the first "="), form-URL-encoded in UTF-8 in list order.
ResultadoPost PostFormulario(const std::string& url, const std::vector<std::string>& campos,
                             const OpcoesPost& opcoes);

// What HttpPost needs from the installation settings.
struct AcessoApi {
    std::vector<std::string> urls;  // ListaUrlsApi: each ending in "/"; empty: no service configured
    OpcoesPost opcoes;              // CA bundle and User-Agent
    double escalaEsperas = 1.0;     // scales the waits between attempts when no sleeper is given
};
AcessoApi AcessoApiDe(const AjustesInstalacao& ajustes);

// Fields are "name=value" lines, posted form-encoded in order to each base address until one answers. False when
// none did: resposta is then the failure text ("Erro de conexão: ..." or "Erro de protocolo: ..."), not JSON.
bool HttpPost(const AcessoApi& api, const std::string& caminho, const std::vector<std::string>& campos,
              std::string& resposta);
// The same with an explicit sleeper (the runner's, tests).
bool HttpPost(const AcessoApi& api, const std::string& caminho, const std::vector<std::string>& campos,
              std::string& resposta, Espera& espera);

// Where this program's exception reports are posted: set once at start-up from the settings it has read. Until
// then (or when the settings could not be read) a report is only written to the log.
void DefineAcessoExcecoes(const AcessoApi& api);

// Appends the exception block to logs/Exception.log and posts it to apiexception/add. Never throws. Both name
// the program by its Windows name (NomeWindowsPrograma), the same from every handler.
void FuncaoOnException(const std::exception& e, const std::string& tag);
void FuncaoOnException(const std::string& mensagem, const std::string& tag);
// The window-level handlers of the runner and the updater: the block without its "Função: " line,
// the message posted unchanged with formulario = the program's Windows name.
void RegistraExcecaoPrograma(const std::string& mensagem);

}  // namespace zel
