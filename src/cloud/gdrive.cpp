// Google Drive v3: folder listing, resumable upload, delete.
#include <fstream>
#include <nlohmann/json.hpp>

#include "cloud/provedores.h"
#include "cloud/sigv4.h"
#include "cloud/transferencia.h"

namespace zel::nuvem {
namespace {

using nlohmann::json;

constexpr const char* kServico = "Google Drive";

std::string Base(const ContextoNuvem& ctx) {
    return EnderecoBase(ctx.configuracao, "url_google", "https://www.googleapis.com");
}

std::string Autorizacao(const ContextoNuvem& ctx) { return "Authorization: Bearer " + ctx.token; }

// The id of a finished upload's reply.
ResultadoNuvem Concluido(const RespostaHttp& r) {
    try {
        const json j = json::parse(r.corpo);
        if (j.contains("id") && j["id"].is_string()) return Sucesso(j["id"].get<std::string>());
    } catch (const std::exception&) {
    }
    return Falha("Resposta inesperada do Google Drive ao concluir o envio: " + r.corpo.substr(0, 300));
}

// The next byte the service expects, from a 308 answer's Range header ("bytes=0-N"); 0 without it.
int64_t ProximoByte(const RespostaHttp& r) {
    const std::string faixa = r.Cabecalho("range");
    const auto traco = faixa.rfind('-');
    if (traco == std::string::npos) return 0;
    try {
        return std::stoll(faixa.substr(traco + 1)) + 1;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

ListagemPastas GDriveListaPastas(const ContextoNuvem& ctx, const std::string& idPasta) {
    ListagemPastas listagem;
    std::string consulta = "'";
    for (char c : idPasta) {
        if (c == '\'' || c == '\\') consulta += '\\';
        consulta += c;
    }
    consulta += "' in parents and mimeType = 'application/vnd.google-apps.folder' and trashed = false";
    std::string pagina;
    do {
        PedidoHttp pedido;
        pedido.url = Base(ctx) + "/drive/v3/files?q=" + CodificaUri(consulta, false) +
                     "&fields=" + CodificaUri("nextPageToken,files(id,name)", false) + "&pageSize=1000" +
                     (pagina.empty() ? "" : "&pageToken=" + CodificaUri(pagina, false));
        pedido.cabecalhos = {Autorizacao(ctx)};
        const RespostaHttp r = ctx.http.ExecutaComRetentativas(pedido);
        if (!r.Ok()) return ListagemFalha(listagem, DescreveFalha(kServico, r));
        try {
            const json j = json::parse(r.corpo);
            for (const json& f : j.value("files", json::array()))
                listagem.pastas.push_back({f.value("name", ""), f.value("id", "")});
            pagina = j.value("nextPageToken", "");
        } catch (const std::exception&) {
            return ListagemFalha(listagem, "Resposta inesperada do Google Drive: " + r.corpo.substr(0, 300));
        }
    } while (!pagina.empty());
    listagem.ok = true;
    return listagem;
}

ResultadoNuvem GDriveEnvia(const ContextoNuvem& ctx, const std::string& nome, const std::string& caminhoLocal,
                           const std::string& idPasta) {
    std::ifstream arquivo(caminhoLocal, std::ios::binary | std::ios::ate);
    if (!arquivo) return Falha("Não foi possível abrir o arquivo " + caminhoLocal);
    const int64_t tamanho = arquivo.tellg();
    arquivo.seekg(0);

    PedidoHttp inicio;
    inicio.metodo = "POST";
    inicio.url = Base(ctx) + "/upload/drive/v3/files?uploadType=resumable&fields=id";
    inicio.cabecalhos = {Autorizacao(ctx), "Content-Type: application/json; charset=UTF-8",
                         "X-Upload-Content-Type: application/octet-stream",
                         "X-Upload-Content-Length: " + std::to_string(tamanho)};
    inicio.corpo = json{{"name", nome}, {"parents", json::array({idPasta})}}.dump();
    const RespostaHttp sessao = ctx.http.ExecutaComRetentativas(inicio);
    if (!sessao.Ok()) return Falha(DescreveFalha(kServico, sessao));
    const std::string url = sessao.Cabecalho("location");
    if (url.empty()) return Falha("O Google Drive não informou o endereço do envio.");

    // The session address is its own credential: the bearer token is not sent to it.
    int64_t posicao = 0;
    int falhas = 0, semAvanco = 0;
    while (true) {
        PedidoHttp pedido;
        pedido.metodo = "PUT";
        pedido.url = url;
        const int64_t n = std::min(kTamanhoPedaco, tamanho - posicao);
        if (n > 0) {
            pedido.corpo.resize(static_cast<size_t>(n));
            arquivo.clear();
            arquivo.seekg(posicao);
            if (!arquivo.read(pedido.corpo.data(), n)) return Falha("Não foi possível ler o arquivo " + caminhoLocal);
            pedido.cabecalhos = {"Content-Type: application/octet-stream",
                                 "Content-Range: bytes " + std::to_string(posicao) + "-" +
                                     std::to_string(posicao + n - 1) + "/" + std::to_string(tamanho)};
        } else {
            pedido.cabecalhos = {"Content-Range: bytes */" + std::to_string(tamanho)};
        }
        RespostaHttp r = ctx.http.Executa(pedido);
        if (r.status == 0 || r.status == 429 || r.status >= 500) {
            // Ask where the service stands, then go on from there.
            if (++falhas >= ClienteHttp::kTentativas) return Falha(DescreveFalha(kServico, r));
            ctx.espera.Dorme(std::chrono::milliseconds(1000L << (falhas - 1)));
            PedidoHttp estado{"PUT", url, {"Content-Range: bytes */" + std::to_string(tamanho)}, ""};
            r = ctx.http.Executa(estado);
            if (r.status == 0 || r.status == 429 || r.status >= 500) continue;
        } else {
            falhas = 0;
        }
        if (r.status == 200 || r.status == 201) return Concluido(r);
        if (r.status != 308) return Falha(DescreveFalha(kServico, r));
        const int64_t anterior = posicao;
        posicao = ProximoByte(r);
        if (posicao > tamanho) return Falha("O Google Drive informou uma posição de envio inválida.");
        semAvanco = posicao > anterior ? 0 : semAvanco + 1;
        if (semAvanco >= ClienteHttp::kTentativas) return Falha("O envio ao Google Drive não avança.");
    }
}

ResultadoNuvem GDriveRemove(const ContextoNuvem& ctx, const std::string& idArquivo) {
    if (idArquivo.empty()) return Falha("Id do arquivo não informado.");
    PedidoHttp pedido;
    pedido.metodo = "DELETE";
    pedido.url = Base(ctx) + "/drive/v3/files/" + CodificaUri(idArquivo, false);
    pedido.cabecalhos = {Autorizacao(ctx)};
    const RespostaHttp r = ctx.http.ExecutaComRetentativas(pedido);
    if (!r.Ok()) return Falha(DescreveFalha(kServico, r));
    return Sucesso();
}

}  // namespace zel::nuvem
