#pragma once
// Installation settings: zelbackup.conf in the program folder, UTF-8 "chave=valor" lines, mode 0660 (root and the
// system group).
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system.h"
#include "shared/limites_remotos.h"

namespace zel {

class ErroConfiguracao : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The base addresses of the cloud APIs, without a trailing "/".
struct EnderecosNuvem {
    std::string s3;  // empty: the public endpoints (virtual-hosted buckets); set: path-style requests to it
    std::string dropboxApi = "https://api.dropboxapi.com";
    std::string dropboxContent = "https://content.dropboxapi.com";
    std::string graph = "https://graph.microsoft.com/v1.0";
    std::string google = "https://www.googleapis.com";
};

// What a program's clients take from the installation settings (everything but the database password), read
// once at start-up and handed down: the run context, the service's dependencies, the updater's calls.
struct AjustesInstalacao {
    std::vector<std::string> urlsApi;  // ListaUrlsApi: the vendor service, https, each ending in "/"; empty: none
    std::string caCertificados;        // empty: the system's roots
    std::string userAgent;
    std::string siteFornecedor;        // the vendor's web site (run log footer, e-mail)
    std::string editorChavePublica;
    double escalaEsperas = 1.0;
    EnderecosNuvem nuvem;
    LimitesRemotos limites;  // of every FTP and HTTPS operation
};

class Configuracao {
public:
    static constexpr const char* kNomeArquivo = kArquivoConfiguracao;

    // Reads pasta/zelbackup.conf; throws ErroConfiguracao when it is missing, unreadable or invalid.
    static Configuracao Carrega(const std::string& pasta);
    // As Carrega, creating the file first (random senha_banco, mode 0660) when it is missing.
    static Configuracao CarregaOuCria(const std::string& pasta);
    // Parses file text (no validation of presence of keys).
    static Configuracao DeTexto(const std::string& texto);

    std::string Valor(const std::string& chave, const std::string& padrao = "") const;
    void Define(const std::string& chave, const std::string& valor) { valores_[chave] = valor; }

    std::string SenhaBanco() const;                  // throws when empty
    std::vector<std::string> UrlsApi() const;        // https only, each ending in "/"; throws otherwise
    std::string CaCertificados() const;              // empty: the system's roots
    std::string EditorChavePublica() const;
    std::string UserAgent() const;
    std::string SiteFornecedor() const;              // the vendor's web site (run log footer, e-mail)
    double EscalaEsperas() const;                    // 1 unless set; throws on a bad number
    // url_s3, url_dropbox_api, url_dropbox_content, url_graph, url_google: https only; throws otherwise.
    EnderecosNuvem Nuvem() const;
    // velocidade_minima, tempo_velocidade_minima, prazo_operacao, limite_resposta: whole numbers above 0, each with
    // its default when absent; throws otherwise.
    LimitesRemotos Limites() const;
    // Every value above but the password, checked; throws ErroConfiguracao on the first invalid one.
    AjustesInstalacao Ajustes() const;

private:
    std::map<std::string, std::string> valores_;
};

}  // namespace zel
