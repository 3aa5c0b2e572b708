#include "shared/sessao_curl.h"

#include <algorithm>
#include <mutex>

namespace zel {

namespace {

size_t AcrescentaCorpo(char* dados, size_t tamanho, size_t n, void* destino) {
    auto& corpo = *static_cast<CorpoResposta*>(destino);
    const size_t total = tamanho * n;
    if (static_cast<int64_t>(corpo.texto.size() + total) > corpo.maximo) {
        corpo.excedeu = true;
        return 0;  // the transfer stops with CURLE_WRITE_ERROR
    }
    corpo.texto.append(dados, total);
    return total;
}

}  // namespace

std::string CorpoResposta::Erro() const {
    return "A resposta excede o limite de " + std::to_string(maximo) + " bytes (limite_resposta).";
}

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

void SessaoCurl::AplicaLimites(const LimitesRemotos& limites, int64_t bytes) {
    const auto positivo = [](int64_t valor) { return static_cast<long>(std::max<int64_t>(1, valor)); };
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, positivo(limites.velocidadeMinima));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, positivo(limites.tempoVelocidadeMinimaS));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limites.PrazoMs(bytes)));
}

void SessaoCurl::GuardaCorpo(CorpoResposta& corpo) {
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AcrescentaCorpo);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &corpo);
}

void SessaoCurl::PreparaHttps(const std::string& url, long conexaoMs, const LimitesRemotos& limites,
                              int64_t enviados) {
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, conexaoMs);
    AplicaLimites(limites, enviados + limites.maximoResposta);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, lista);
}

SessaoCurl::~SessaoCurl() {
    curl_slist_free_all(lista);
    if (h) curl_easy_cleanup(h);
}

}  // namespace zel
