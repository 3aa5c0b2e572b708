/*
 * Takes a service's base address from the settings, refusing one that is not https, and words a
 * failed answer as the sentence the user reads.
 */
#include "cloud/http_nuvem.h"

#include <nlohmann/json.hpp>

#include "shared/settings.h"
#include "shared/text.h"

namespace zel::nuvem {

std::string EnderecoBase(const Configuracao& configuracao, const std::string& chave, const std::string& padrao) {
    std::string url = configuracao.Valor(chave, "");
    // The default passes the same https check and trimming as a configured address.
    if (url.empty()) url = padrao;
    if (url.rfind("https://", 0) != 0)
        throw std::runtime_error("Endereço recusado (somente https é aceito) em " + chave + ": " + url);
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string DescreveFalha(const std::string& servico, const RespostaHttp& r) {
    // Status 0 stands for no HTTP answer at all, so there is no body to read.
    if (r.status == 0) return "Falha de conexão com o " + servico + ": " + r.erro;
    std::string detalhe;
    try {
        // Text that is not JSON throws here, and a member of an unexpected type throws in get;
        // both leave detalhe empty, so the start of the body is shown instead.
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
