#include "shared/sessao_curl.h"

#include <mutex>

namespace zel {

SessaoCurl::SessaoCurl() {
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

void SessaoCurl::PreparaHttps(const std::string& url, long conexaoMs, long semDadosSegundos) {
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, conexaoMs);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, semDadosSegundos);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, lista);
}

SessaoCurl::~SessaoCurl() {
    curl_slist_free_all(lista);
    if (h) curl_easy_cleanup(h);
}

}  // namespace zel
