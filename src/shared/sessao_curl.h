#pragma once
// The handles of one libcurl transfer: the library started once per process, an easy handle and the string list
// the transfer hands to it (request headers, mail recipients), released together.
#include <curl/curl.h>

#include <cstdint>
#include <string>

#include "shared/limites_remotos.h"

namespace zel {

// A reply body read into memory, up to its cap: past it the transfer stops and excedeu is set.
struct CorpoResposta {
    explicit CorpoResposta(int64_t maximoBytes) : maximo(maximoBytes) {}
    std::string texto;
    int64_t maximo;
    bool excedeu = false;
    // The error of a reply past the cap.
    std::string Erro() const;
};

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
    // The limits of one operation that moves about `bytes` bytes: slower than the minimum speed for its time, or
    // past its deadline, it fails (CURLE_OPERATION_TIMEDOUT).
    void AplicaLimites(const LimitesRemotos& limites, int64_t bytes);
    // The reply body goes into corpo, up to its cap.
    void GuardaCorpo(CorpoResposta& corpo);
    // One HTTPS request to url with the headers appended so far: https only, no redirects followed (so no bearer
    // token reaches another address), no netrc, no signals; gives up when connecting takes longer than conexaoMs,
    // and under the limits of a call that sends `enviados` bytes and reads a reply of at most the reply cap.
    void PreparaHttps(const std::string& url, long conexaoMs, const LimitesRemotos& limites, int64_t enviados);

    CURL* h = nullptr;
    curl_slist* lista = nullptr;
};

}  // namespace zel
