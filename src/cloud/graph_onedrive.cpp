#include "cloud/graph_onedrive.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <nlohmann/json.hpp>
#include <vector>

#include "cloud/provedores.h"
#include "cloud/sigv4.h"
#include "shared/json.h"
#include "shared/cliente_https.h"
#include "shared/text.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

// One request to Graph or to an upload URL through the HTTPS client (https only, TLS verified, no redirect followed),
// under the settings' limits and the call's own time-out.
RespostaHttp Pedido(const AjustesInstalacao& ajustes, const std::string& metodo, const std::string& url,
                    const std::vector<std::string>& cabecalhos, const std::string& corpo, long tempoMs,
                    const ProgressoTransferencia* progresso = nullptr) {
    OpcoesHttp opcoes{ajustes.caCertificados, "", ajustes.limites, tempoMs, std::max(1L, tempoMs / 1000)};
    opcoes.progresso = progresso;
    return ExecutaHttp({metodo, url, cabecalhos, corpo}, opcoes);
}

// The chunk counters of an upload (OneDriveParteAtual, OneDriveTotalPartes) as its progress reports them: (0, 0)
// at the start, and again when the upload ends, whichever way.
class PartesOneDrive {
public:
    explicit PartesOneDrive(const ProgressoEnvio* progresso) : progresso_(progresso) { Informa(); }
    ~PartesOneDrive() { Define(0, 0); }
    PartesOneDrive(const PartesOneDrive&) = delete;
    PartesOneDrive& operator=(const PartesOneDrive&) = delete;

    void Define(int parteAtual, int totalPartes) {
        OneDriveParteAtual = parteAtual;
        OneDriveTotalPartes = totalPartes;
        Informa();
    }

    int OneDriveParteAtual = 0;
    int OneDriveTotalPartes = 0;

private:
    void Informa() noexcept {
        try {
            if (progresso_ && progresso_->partes) progresso_->partes(OneDriveParteAtual, OneDriveTotalPartes);
        } catch (...) {
        }
    }

    const ProgressoEnvio* progresso_;
};

std::string Codifica(const std::string& segmento) { return nuvem::CodificaUri(segmento, false); }

// The start of the first of nextExpectedRanges; -1 when there is none.
int64_t ProximoInicio(const std::string& corpo) {
    const nlohmann::json j = nlohmann::json::parse(corpo, nullptr, false);
    if (!j.is_object() || !j.contains("nextExpectedRanges") || !j["nextExpectedRanges"].is_array() ||
        j["nextExpectedRanges"].empty() || !j["nextExpectedRanges"][0].is_string())
        return -1;
    const std::string faixa = j["nextExpectedRanges"][0].get<std::string>();
    const std::size_t hifen = faixa.find('-');
    const std::string inicio = faixa.substr(0, hifen);
    if (inicio.empty() || inicio.size() > 18 || inicio.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoll(inicio);
}

}  // namespace

ListagemPastas OneDriveListaPastas(const AjustesInstalacao& ajustes, const std::string& token,
                                   const std::string& idPasta) {
    ListagemPastas listagem;
    const std::string base = ajustes.nuvem.graph;
    std::string url = base + (idPasta.empty() ? std::string("/me/drive/root/children")
                                              : "/me/drive/items/" + Codifica(idPasta) + "/children");
    std::set<std::string> visitadas;
    while (!url.empty()) {
        if (!visitadas.insert(url).second)
            return ListagemFalha(listagem, "O OneDrive repetiu uma página da listagem.");
        const RespostaHttp r = Pedido(ajustes, "GET", url, {"Authorization: Bearer " + token}, "", 300000);
        if (!r.Respondeu()) return ListagemFalha(listagem, TrocaQuebrasPorEspaco(r.erro));
        const nlohmann::json j = nlohmann::json::parse(r.corpo, nullptr, false);
        if (r.status >= 400) {
            std::string mensagem;
            if (j.is_object() && j.contains("error")) mensagem = TextoJson(j["error"], "message");
            listagem.naoEncontrada = r.status == 404;
            return ListagemFalha(listagem, "HTTP " + std::to_string(r.status) + " " +
                         TrocaQuebrasPorEspaco(mensagem.empty() ? r.corpo : mensagem));
        }
        if (!j.is_object() || !j.contains("value") || !j["value"].is_array()) {
            return ListagemFalha(listagem,
                                 "Resposta inesperada do OneDrive: " + TrocaQuebrasPorEspaco(r.corpo.substr(0, 300)));
        }
        for (const nlohmann::json& item : j["value"]) {
            if (!item.is_object() || item.contains("file") || !item.contains("id") || !item["id"].is_string())
                continue;
            listagem.pastas.push_back({TextoJson(item, "name"), item["id"].get<std::string>()});
        }
        url.clear();
        if (j.contains("@odata.nextLink") && j["@odata.nextLink"].is_string()) {
            url = j["@odata.nextLink"].get<std::string>();
            // The token is only ever sent to the Graph address itself.
            if (url.rfind(base + "/", 0) != 0) {
                return ListagemFalha(listagem, "O OneDrive indicou a próxima página em outro endereço: " + url);
            }
        }
    }
    listagem.ok = true;
    return listagem;
}

std::string CaminhoGraph(const std::string& caminho) {
    std::string saida = "/me/drive/root:";
    std::vector<std::string> partes;
    Split('/', caminho, partes);
    for (const std::string& parte : partes)
        if (!parte.empty()) saida += "/" + Codifica(parte);
    return saida;
}

std::string OneDriveSessionUpload(const AjustesInstalacao& ajustes, Espera& espera, const std::string& arquivo,
                                  const std::string& pasta, const std::string& token,
                                  const ProgressoEnvio* progresso) {
    PartesOneDrive partes(progresso);
    if (!fs::is_regular_file(arquivo)) return "Arquivo não encontrado.";

    // The session.
    const std::string nome = fs::path(arquivo).filename().string();
    const RespostaHttp sessao =
        Pedido(ajustes, "POST", ajustes.nuvem.graph + CaminhoGraph(pasta + "/" + nome) + ":/createUploadSession",
               {"Authorization: Bearer " + token, "Content-Type: application/json"}, "", 300000);
    std::string url;
    if (sessao.Respondeu()) GetJSONValue(sessao.corpo, "uploadUrl", url);
    if (VazioOuNulo(url) || url.rfind("https://", 0) != 0)
        return "Erro ao obter a URL de upload do OneDrive " +
               Aspas(TrocaQuebrasPorEspaco(sessao.Respondeu() ? sessao.corpo : sessao.erro));

    std::ifstream entrada(arquivo, std::ios::binary);
    if (!entrada) throw std::runtime_error("Não foi possível ler o arquivo " + arquivo);
    std::error_code falhaTamanho;
    const int64_t tamanho = static_cast<int64_t>(fs::file_size(arquivo, falhaTamanho));
    if (falhaTamanho) throw std::runtime_error("Não foi possível ler o arquivo " + arquivo);
    int64_t p = 0;
    int falhas = 0;
    long status = 0;
    std::string ultimo;
    std::vector<char> pedaco;
    partes.Define(1, static_cast<int>(tamanho / kPedacoOneDrive + 1));
    while (status != 201 && falhas < kFalhasOneDrive) {
        const int64_t n = std::min<int64_t>(kPedacoOneDrive, tamanho - p);
        if (n <= 0) break;
        // The next chunk after an accepted one.
        if (status == 202) partes.Define(partes.OneDriveParteAtual + 1, partes.OneDriveTotalPartes);
        pedaco.resize(static_cast<std::size_t>(n));
        entrada.clear();
        entrada.seekg(p);
        if (!entrada.read(pedaco.data(), n)) throw std::runtime_error("Erro de leitura do arquivo " + arquivo);
        const RespostaHttp r = Pedido(
            ajustes, "PUT", url,
            {"Content-Range: bytes " + std::to_string(p) + "-" + std::to_string(p + n - 1) + "/" +
                 std::to_string(tamanho),
             "Content-Type: application/octet-stream"},
            std::string(pedaco.data(), pedaco.size()), 15000, progresso ? &progresso->http : nullptr);
        status = r.Respondeu() ? r.status : 0;
        if (status == 201) {
            ultimo.clear();
            break;
        }
        if (status == 200 || status == 202) {
            int64_t proximo = status == 202 ? ProximoInicio(r.corpo) : -1;
            if (proximo < 0) {
                const RespostaHttp estado = Pedido(ajustes, "GET", url, {}, "", 15000);
                if (estado.Respondeu() && estado.status < 400) proximo = ProximoInicio(estado.corpo);
            }
            p = proximo >= 0 ? proximo : p + n;
            falhas = 0;
            // A 200 without any range left: the item is complete.
            if (status == 200 && p >= tamanho) {
                status = 201;
                ultimo.clear();
            }
            continue;
        }
        // A failed chunk, also one that got no reply at all: wait, and go on from where the session says.
        ultimo = r.Respondeu() ? r.corpo : r.erro;
        if (ultimo.empty()) ultimo = "HTTP " + std::to_string(status);
        espera.Dorme(std::chrono::milliseconds(kEsperaFalhaOneDriveMs));
        const RespostaHttp estado = Pedido(ajustes, "GET", url, {}, "", 15000);
        const int64_t proximo = estado.Respondeu() && estado.status < 400 ? ProximoInicio(estado.corpo) : -1;
        if (proximo < 0) {
            falhas = kFalhasOneDrive;
            break;
        }
        p = proximo;
        ++falhas;
    }
    if (status != 201 && ultimo.empty()) ultimo = "Envio interrompido após " + std::to_string(falhas) + " falhas.";
    return status == 201 ? std::string() : TrocaQuebrasPorEspaco(ultimo);
}

bool OneDriveDeleteFile(const AjustesInstalacao& ajustes, const std::string& token, const std::string& caminho,
                        std::string& erro) {
    const RespostaHttp r = Pedido(ajustes, "DELETE", ajustes.nuvem.graph + CaminhoGraph(caminho),
                                   {"Authorization: Bearer " + token}, "", 300000);
    if (!r.Respondeu()) {
        erro = "Unknown Exception: " + TrocaQuebrasPorEspaco(r.erro);
        return false;
    }
    if (r.status == 204 || r.status == 404) return true;
    if (r.status >= 400) {
        erro = "Protocol Exception: HTTP " + std::to_string(r.status) + " " + TrocaQuebrasPorEspaco(r.corpo);
        return false;
    }
    return false;
}

}  // namespace zel
