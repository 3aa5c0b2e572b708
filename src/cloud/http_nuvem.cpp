#include "cloud/http_nuvem.h"

#include <curl/curl.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "shared/sessao_curl.h"
#include "shared/settings.h"
#include "shared/text.h"

namespace zel::nuvem {
namespace {

size_t GuardaCabecalho(char* dados, size_t tamanho, size_t n, void* destino) {
    const std::string linha(dados, tamanho * n);
    auto* cabecalhos = static_cast<std::map<std::string, std::string>*>(destino);
    if (linha.rfind("HTTP/", 0) == 0) cabecalhos->clear();  // a new answer (after 100 Continue)
    const auto dois = linha.find(':');
    if (dois == std::string::npos) return tamanho * n;
    std::string valor = linha.substr(dois + 1);
    const auto inicio = valor.find_first_not_of(" \t");
    const auto fim = valor.find_last_not_of(" \t\r\n");
    (*cabecalhos)[Minusculas(linha.substr(0, dois))] =
        inicio == std::string::npos ? "" : valor.substr(inicio, fim - inicio + 1);
    return tamanho * n;
}

}  // namespace

std::string RespostaHttp::Cabecalho(const std::string& nome) const {
    const auto it = cabecalhos.find(Minusculas(nome));
    return it == cabecalhos.end() ? "" : it->second;
}

RespostaHttp ClienteHttp::Executa(const PedidoHttp& pedido) const {
    RespostaHttp resposta;
    SessaoCurl sessao;
    if (!sessao.h) {
        resposta.erro = "não foi possível iniciar a conexão.";
        return resposta;
    }
    CURL* h = sessao.h;
    sessao.ExigeTlsVerificado(ca_);
    for (const auto& c : pedido.cabecalhos) sessao.Acrescenta(c);
    sessao.Acrescenta("Expect:");
    char erro[CURL_ERROR_SIZE] = {};
    sessao.PreparaHttps(pedido.url, 30000L, limites_, static_cast<int64_t>(pedido.corpo.size()));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);
    CorpoResposta corpo(limites_.maximoResposta);
    sessao.GuardaCorpo(corpo);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, GuardaCabecalho);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &resposta.cabecalhos);
    if (pedido.metodo == "POST" || pedido.metodo == "PUT") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, pedido.corpo.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(pedido.corpo.size()));
        if (pedido.metodo == "PUT") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PUT");
    } else if (pedido.metodo != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, pedido.metodo.c_str());
    }
    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        resposta.erro = corpo.excedeu ? corpo.Erro() : erro[0] ? erro : curl_easy_strerror(rc);
        resposta.status = 0;
        return resposta;
    }
    resposta.corpo = std::move(corpo.texto);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &resposta.status);
    return resposta;
}

RespostaHttp ClienteHttp::ExecutaComRetentativas(const PedidoHttp& pedido) const {
    RespostaHttp resposta;
    for (int tentativa = 1; tentativa <= kTentativas; ++tentativa) {
        resposta = Executa(pedido);
        if (resposta.status != 0 && resposta.status != 429 && resposta.status < 500) break;
        if (tentativa == kTentativas) break;
        long segundos = 1L << (tentativa - 1);
        try {
            const std::string depois = resposta.Cabecalho("retry-after");
            if (!depois.empty()) segundos = std::clamp(std::stol(depois), 0L, 300L);
        } catch (const std::exception&) {
        }
        espera_.Dorme(std::chrono::milliseconds(segundos * 1000));
    }
    return resposta;
}

std::string EnderecoBase(const Configuracao& configuracao, const std::string& chave, const std::string& padrao) {
    std::string url = configuracao.Valor(chave, "");
    if (url.empty()) url = padrao;
    if (url.rfind("https://", 0) != 0)
        throw std::runtime_error("Endereço recusado (somente https é aceito) em " + chave + ": " + url);
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string DescreveFalha(const std::string& servico, const RespostaHttp& r) {
    if (r.status == 0) return "Falha de conexão com o " + servico + ": " + r.erro;
    std::string detalhe;
    try {
        const auto json = nlohmann::json::parse(r.corpo);
        if (json.contains("error_summary")) detalhe = json["error_summary"].get<std::string>();
        else if (json.contains("error") && json["error"].is_object() && json["error"].contains("message"))
            detalhe = json["error"]["message"].get<std::string>();
        else if (json.contains("error") && json["error"].is_string())
            detalhe = json["error"].get<std::string>();
    } catch (const std::exception&) {
    }
    if (detalhe.empty()) detalhe = UmaLinha(r.corpo.substr(0, 300));
    return "Erro do " + servico + " (HTTP " + std::to_string(r.status) + ")" + (detalhe.empty() ? "" : ": " + detalhe);
}

}  // namespace zel::nuvem
