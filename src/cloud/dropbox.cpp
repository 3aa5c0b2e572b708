// Dropbox v2 upload: one request for small files, an upload session for larger ones.
#include <fstream>
#include <nlohmann/json.hpp>

#include "cloud/transferencia.h"
#include "shared/caminhos.h"
#include "shared/web_api.h"

namespace zel::nuvem {
namespace {

using nlohmann::json;

constexpr const char* kServico = "Dropbox";

// The Dropbox-API-Arg header: JSON with every non-ASCII character escaped, as the API requires.
std::string Argumento(const json& valor) {
    return "Dropbox-API-Arg: " + valor.dump(-1, ' ', true, json::error_handler_t::replace);
}

// The offset the service expects, when an upload session answer says the one sent was wrong (-1 otherwise).
int64_t PosicaoCorreta(const json& j) {
    if (j.is_object()) {
        if (j.contains("correct_offset") && j["correct_offset"].is_number_integer())
            return j["correct_offset"].get<int64_t>();
        for (const auto& [chave, valor] : j.items()) {
            const int64_t p = PosicaoCorreta(valor);
            if (p >= 0) return p;
        }
    }
    return -1;
}

class EnvioDropbox {
public:
    EnvioDropbox(const ContextoNuvem& ctx, std::string token)
        : ctx_(ctx),
          token_(std::move(token)),
          api_(EnderecoBase(ctx.configuracao, "url_dropbox_api", "https://api.dropboxapi.com")),
          conteudo_(EnderecoBase(ctx.configuracao, "url_dropbox_content", "https://content.dropboxapi.com")) {}

    // An empty text when the token is accepted, else the service's error.
    std::string VerificaToken() {
        PedidoHttp pedido{"POST", api_ + "/2/users/get_current_account", {Autorizacao()}, ""};
        const RespostaHttp r = ctx_.http.ExecutaComRetentativas(pedido);
        return r.Ok() ? "" : DescreveFalha(kServico, r);
    }
    void TrocaToken(std::string token) { token_ = std::move(token); }

    RespostaHttp Posta(const std::string& caminho, const json& argumento, std::string dados) {
        PedidoHttp pedido{"POST", conteudo_ + caminho,
                          {Autorizacao(), "Content-Type: application/octet-stream", Argumento(argumento)},
                          std::move(dados)};
        return ctx_.http.ExecutaComRetentativas(pedido);
    }

private:
    std::string Autorizacao() const { return "Authorization: Bearer " + token_; }

    const ContextoNuvem& ctx_;
    std::string token_;
    std::string api_;
    std::string conteudo_;
};

// The access token the vendor service exchanges for the account's stored token (empty on failure).
std::string TokenTrocado(const ContextoNuvem& ctx, const std::string& conta, const std::string& computador,
                         const std::string& mac) {
    std::string resposta;
    try {
        HttpPost(AcessoApiDe(ctx.configuracao.Ajustes()), "dropbox/dropboxgetaccesstoken",
                 {"conta=" + conta, "computador=" + computador, "mac=" + mac, "token=" + ctx.token}, resposta,
                 ctx.espera);
        const json j = json::parse(resposta);
        const std::string erro = j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>() : "";
        if (!erro.empty() && erro != "null") return "";
        return j.contains("access_token") && j["access_token"].is_string() ? j["access_token"].get<std::string>() : "";
    } catch (const std::exception&) {
        return "";
    }
}

}  // namespace

ResultadoNuvem DropboxEnvia(const ContextoNuvem& ctx, const std::string& nome, const std::string& caminhoLocal,
                            const std::string& pasta, const std::string& conta, const std::string& computador,
                            const std::string& mac) {
    std::ifstream arquivo(caminhoLocal, std::ios::binary | std::ios::ate);
    if (!arquivo) return Falha("Não foi possível abrir o arquivo " + caminhoLocal);
    const int64_t tamanho = arquivo.tellg();
    arquivo.seekg(0);
    const std::string destino = SemBarrasDuplas("/" + ComBarra(pasta) + nome);

    // The stored token may be one the API takes directly; else the vendor service exchanges it.
    EnvioDropbox envio(ctx, ctx.token);
    std::string erroToken = envio.VerificaToken();
    if (!erroToken.empty()) {
        const std::string acesso = TokenTrocado(ctx, conta, computador, mac);
        if (acesso.empty()) return Falha("Não foi possível obter o acesso à conta do Dropbox " + conta + ": " + erroToken);
        envio.TrocaToken(acesso);
        erroToken = envio.VerificaToken();
        if (!erroToken.empty()) return Falha(erroToken);
    }

    const json commit{{"path", destino}, {"mode", "overwrite"}, {"autorename", false}, {"mute", true}};
    auto lePedaco = [&](int64_t posicao, int64_t n, std::string& dados) {
        dados.assign(static_cast<size_t>(n), '\0');
        arquivo.clear();
        arquivo.seekg(posicao);
        return n == 0 || static_cast<bool>(arquivo.read(dados.data(), n));
    };

    std::string dados;
    if (tamanho <= kTamanhoPedaco) {
        if (!lePedaco(0, tamanho, dados)) return Falha("Não foi possível ler o arquivo " + caminhoLocal);
        const RespostaHttp r = envio.Posta("/2/files/upload", commit, dados);
        if (!r.Ok()) return Falha(DescreveFalha(kServico, r));
        return Sucesso(destino);
    }

    if (!lePedaco(0, kTamanhoPedaco, dados)) return Falha("Não foi possível ler o arquivo " + caminhoLocal);
    const RespostaHttp inicio = envio.Posta("/2/files/upload_session/start", json{{"close", false}}, dados);
    if (!inicio.Ok()) return Falha(DescreveFalha(kServico, inicio));
    std::string sessao;
    try {
        sessao = json::parse(inicio.corpo).at("session_id").get<std::string>();
    } catch (const std::exception&) {
        return Falha("Resposta inesperada do Dropbox ao iniciar o envio: " + inicio.corpo.substr(0, 300));
    }

    int64_t posicao = kTamanhoPedaco;
    int correcoes = 0;
    while (true) {
        const int64_t n = std::min(kTamanhoPedaco, tamanho - posicao);
        const bool ultimo = posicao + n >= tamanho;
        if (!lePedaco(posicao, n, dados)) return Falha("Não foi possível ler o arquivo " + caminhoLocal);
        const json cursor{{"session_id", sessao}, {"offset", posicao}};
        const RespostaHttp r =
            ultimo ? envio.Posta("/2/files/upload_session/finish", json{{"cursor", cursor}, {"commit", commit}}, dados)
                   : envio.Posta("/2/files/upload_session/append_v2", json{{"cursor", cursor}, {"close", false}}, dados);
        if (r.Ok()) {
            if (ultimo) return Sucesso(destino);
            posicao += n;
            continue;
        }
        // A piece that reached the service although its answer was lost: go on from where the service stands.
        int64_t correta = -1;
        try {
            if (r.status == 409) correta = PosicaoCorreta(json::parse(r.corpo));
        } catch (const std::exception&) {
        }
        if (correta < 0 || correta > tamanho || ++correcoes > ClienteHttp::kTentativas)
            return Falha(DescreveFalha(kServico, r));
        posicao = correta;
    }
}

}  // namespace zel::nuvem
