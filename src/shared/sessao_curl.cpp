/*
 * Creates one libcurl easy handle, sets its TLS rules and limits, and releases it. The options
 * stay on the handle, so they are set before the transfer runs.
 */
#include "shared/sessao_curl.h"

#include <algorithm>
#include <mutex>

namespace zel {

SessaoCurl::SessaoCurl() {
    // curl_global_init must not run twice at once; other threads wait here until the first call
    // ends.
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    h = curl_easy_init();
}

void SessaoCurl::ExigeTlsVerificado(const std::string& caCertificados) {
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caCertificados.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caCertificados.c_str());
}

void SessaoCurl::AplicaLimites(const LimitesRemotos& limites, int64_t bytes) {
    // Raised to at least 1, because libcurl reads 0 as no speed limit.
    const auto positivo = [](int64_t valor) { return static_cast<long>(std::max<int64_t>(1, valor)); };
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, positivo(limites.velocidadeMinima));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, positivo(limites.tempoVelocidadeMinimaS));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limites.PrazoMs(bytes)));
}

SessaoCurl::~SessaoCurl() {
    curl_slist_free_all(lista);
    if (h) curl_easy_cleanup(h);
}

}  // namespace zel
