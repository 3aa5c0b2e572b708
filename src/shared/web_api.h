#pragma once
// The vendor web service client and the exception report.
#include <exception>
#include <string>
#include <vector>

namespace zel {

class Espera;

// One form POST over HTTPS only (TLS 1.2 or later, peer and host verified), shared by HttpPost and the
// vendor service's calls to the cloud providers. Redirects are followed (up to ten); one that would post the
// fields again (307, 308) is refused when it points to another host, as the fields may hold credentials.
struct OpcoesPost {
    std::string caCertificados;  // empty: the system's roots
    std::string userAgent;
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

std::vector<std::string> ListaUrlsApi();
// Fields are "name=value" lines, posted form-encoded in order to each base address until one answers.
void HttpPost(const std::string& caminho, const std::vector<std::string>& campos, std::string& resposta);
// The same with an explicit sleeper (tests).
void HttpPost(const std::string& caminho, const std::vector<std::string>& campos, std::string& resposta,
              Espera& espera);

// Appends the exception block to logs/Exception.log and posts it to apiexception/add. Never throws.
void FuncaoOnException(const std::exception& e, const std::string& tag);
void FuncaoOnException(const std::string& mensagem, const std::string& tag);
// The window-level handlers of the runner and the updater: the block without its "Função: " line,
// the message posted unchanged with formulario = the program's Windows name.
void RegistraExcecaoPrograma(const std::string& mensagem, const std::string& formularioWindows);

}  // namespace zel
