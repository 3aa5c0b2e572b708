#pragma once
// The handles of one libcurl transfer: the library started once per process, an easy handle and the string list
// the transfer hands to it (request headers, mail recipients), released together.
#include <curl/curl.h>

#include <string>

namespace zel {

class SessaoCurl {
public:
    SessaoCurl();  // h stays null when no handle could be made
    ~SessaoCurl();
    SessaoCurl(const SessaoCurl&) = delete;
    SessaoCurl& operator=(const SessaoCurl&) = delete;

    void Acrescenta(const std::string& item) { lista = curl_slist_append(lista, item.c_str()); }
    // TLS 1.2 or later, the peer's certificate and host name verified against the system's roots or, when given,
    // the CA bundle caCertificados.
    void ExigeTlsVerificado(const std::string& caCertificados);
    // One HTTPS request to url with the headers appended so far: https only, no redirects followed (so no bearer
    // token reaches another address), no netrc, no signals; gives up when connecting takes longer than conexaoMs
    // or no byte moves for semDadosSegundos.
    void PreparaHttps(const std::string& url, long conexaoMs, long semDadosSegundos);

    CURL* h = nullptr;
    curl_slist* lista = nullptr;
};

}  // namespace zel
