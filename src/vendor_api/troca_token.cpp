/*
 * Trades a refresh token for an access token by posting a form to the provider and reading its
 * JSON answer. TrocaToken does not throw for a refusal or a failed connection: it fills erro,
 * which callers must test first.
 */
#include "vendor_api/troca_token.h"

#include <nlohmann/json.hpp>

#include "shared/web_api.h"

namespace zel {
namespace {

// Absent and null members, and answers that are not objects, give an empty text; other types give
// their JSON text, so an error of 400 reads "400".
std::string Texto(const nlohmann::json& j, const char* membro) {
    if (!j.is_object() || !j.contains(membro)) return "";
    const auto& v = j[membro];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return "";
    return v.dump();
}

}  // namespace

ResultadoTroca TrocaToken(const ProvedorToken& provedor, const std::string& refreshToken,
                          const std::string& caCertificados) {
    ResultadoTroca r;
    std::vector<std::string> campos{"grant_type=refresh_token", "refresh_token=" + refreshToken,
                                    "client_id=" + provedor.clientId, "client_secret=" + provedor.clientSecret};
    if (!provedor.escopo.empty()) campos.push_back("scope=" + provedor.escopo);
    const ResultadoPost post = PostFormulario(provedor.urlToken, campos, {caCertificados, "zelbackup_api", {}});
    if (!post.respondeu) {
        r.erro = "Erro de conexão com o provedor: " + post.erro;
        return r;
    }
    // Parsing without exceptions turns a non-JSON body into a discarded value, which Texto reads
    // as empty.
    const auto j = nlohmann::json::parse(post.corpo, nullptr, false);
    const std::string erro = Texto(j, "error");
    if (post.status >= 400 || !erro.empty()) {
        r.erro = "O provedor recusou o token: " + (erro.empty() ? post.linhaStatus : erro);
        const std::string descricao = Texto(j, "error_description");
        if (!descricao.empty()) r.erro += " - " + descricao;
        return r;
    }
    r.accessToken = Texto(j, "access_token");
    if (r.accessToken.empty()) {
        r.erro = "A resposta do provedor não trouxe o token de acesso.";
        return r;
    }
    r.refreshToken = Texto(j, "refresh_token");
    // Keeps the given token when no new one came, so a success always carries one.
    if (r.refreshToken.empty()) r.refreshToken = refreshToken;
    return r;
}

}  // namespace zel
