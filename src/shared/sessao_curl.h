#pragma once
// The handles of one libcurl transfer: the library started once per process, an easy handle and the string list
// the transfer hands to it (request headers, mail recipients), released together.
#include <curl/curl.h>

#include <cstdint>
#include <string>

#include "shared/limites_remotos.h"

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
    // The limits of one operation that moves about `bytes` bytes: slower than the minimum speed for its time, or
    // past its deadline, it fails (CURLE_OPERATION_TIMEDOUT).
    void AplicaLimites(const LimitesRemotos& limites, int64_t bytes);

    CURL* h = nullptr;
    curl_slist* lista = nullptr;
};

}  // namespace zel
