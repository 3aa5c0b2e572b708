/*
 * Answers upload, delete, listing and token-exchange requests from state held in memory, so a
 * client can be taken through its error paths. The constructor registers the routes and starts the
 * server; tests then steer it with the setters and read back what arrived. An upload goes from a
 * session, named by the id in its URL, through chunk PUTs into the file map. Handlers and methods
 * that touch this state hold mutex_, because requests can arrive while the test is calling.
 */
#include "support/graph_peer.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>

namespace zel::teste {

namespace {

using nlohmann::json;

void Json(httplib::Response& res, int status, const json& corpo) {
    res.status = status;
    res.set_content(corpo.dump(), "application/json");
}

}  // namespace

PeerGraph::PeerGraph() {
    auto& s = peer_.Servidor();
    // Reads acesso_ without locking, so the caller must hold mutex_. While acesso_ is empty every
    // request is refused, even one that sends a bare "Bearer ". The handlers capture this lambda
    // by value, since they outlive the constructor.
    const auto autorizado = [this](const httplib::Request& req) {
        return !acesso_.empty() && req.get_header_value("Authorization") == "Bearer " + acesso_;
    };
    s.Post(R"(/me/drive/root:(.*):/createUploadSession)",
           [this, autorizado](const httplib::Request& req, httplib::Response& res) {
               std::lock_guard l(mutex_);
               registros_.push_back(req.method + " " + req.target);
               if (!autorizado(req)) return Json(res, 401, json{{"error", {{"code", "InvalidAuthenticationToken"}}}});
               const std::string id = "s" + std::to_string(proximo_++);
               // The path is stored decoded (false keeps a plus sign as it is), so that it can
               // serve as the key in arquivos_.
               sessoes_[id] = {httplib::detail::decode_url(req.matches[1].str(), false), ""};
               Json(res, 200, json{{"uploadUrl", Url() + "upload/" + id}, {"nextExpectedRanges", {"0-"}}});
           });
    s.Put(R"(/upload/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard l(mutex_);
        registros_.push_back(req.method + " " + req.target);
        // The upload URL carries its own authorisation: a bearer token here would be a leak.
        if (req.has_header("Authorization")) return Json(res, 400, json{{"error", "unexpected Authorization"}});
        auto it = sessoes_.find(req.matches[1].str());
        if (it == sessoes_.end()) return Json(res, 404, json{{"error", {{"code", "itemNotFound"}}}});
        // Kept in a named string because the match results point into it. It is recorded before it
        // is parsed, so malformed, refused and repeated ranges show up in Faixas() too.
        const std::string faixa = req.get_header_value("Content-Range");
        faixas_.push_back(faixa);
        std::smatch m;
        if (!std::regex_match(faixa, m, std::regex(R"(bytes (\d+)-(\d+)/(\d+))")))
            return Json(res, 400, json{{"error", "bad Content-Range"}});
        const size_t inicio = std::stoull(m[1]), fim = std::stoull(m[2]), total = std::stoull(m[3]);
        if (falhas503_ > 0) {
            --falhas503_;
            return Json(res, 503, json{{"error", {{"code", "serviceNotAvailable"}}}});
        }
        // Chunks must follow on without gap or overlap, and the end of a range is inclusive. With
        // 10 bytes stored, "bytes 10-14/20" needs a body of 14 + 1 - 10 = 5 bytes; sending it
        // again once 15 are stored gets 416.
        if (inicio != it->second.dados.size() || fim + 1 - inicio != req.body.size())
            return Json(res, 416, json{{"error", {{"code", "invalidRange"}}}});
        it->second.dados += req.body;
        const bool completo = it->second.dados.size() == total;
        // The file appears before the cut-off fault is considered, so a last chunk without a reply
        // still counts as delivered. Its session stays open in that case, and a GET on it reports
        // the total size as the next offset.
        if (completo) arquivos_[it->second.caminho] = it->second.dados;
        if (semResposta_ > 0) {
            --semResposta_;
            // Headers go out, the body never does: the client sees a cut connection.
            res.set_content_provider(100, "application/json",
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        if (completo) {
            sessoes_.erase(it);
            return Json(res, 201, json{{"id", "item"}, {"size", total}});
        }
        Json(res, 202, json{{"nextExpectedRanges", {std::to_string(it->second.dados.size()) + "-"}}});
    });
    // Tells a client whose reply was lost where to go on: with 15 bytes stored the answer is
    // "15-". Like the PUT, it asks for no bearer token.
    s.Get(R"(/upload/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard l(mutex_);
        registros_.push_back(req.method + " " + req.target);
        auto it = sessoes_.find(req.matches[1].str());
        if (it == sessoes_.end()) return Json(res, 404, json{{"error", {{"code", "itemNotFound"}}}});
        Json(res, 200, json{{"nextExpectedRanges", {std::to_string(it->second.dados.size()) + "-"}}});
    });
    s.Delete(R"(/me/drive/root:(.*))", [this, autorizado](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard l(mutex_);
        registros_.push_back(req.method + " " + req.target);
        if (!autorizado(req)) return Json(res, 401, json{{"error", {{"code", "InvalidAuthenticationToken"}}}});
        if (arquivos_.erase(httplib::detail::decode_url(req.matches[1].str(), false)) == 0)
            return Json(res, 404, json{{"error", {{"code", "itemNotFound"}}}});
        res.status = 204;
    });
    // Shared by both listing routes. It does not lock, since mutex_ is not recursive and both
    // callers already hold it.
    const auto filhos = [this, autorizado](const std::string& pai, const httplib::Request& req,
                                           httplib::Response& res) {
        registros_.push_back(req.method + " " + req.target);
        if (!autorizado(req)) return Json(res, 401, json{{"error", {{"code", "InvalidAuthenticationToken"}}}});
        if (falhaPagina_ != 0) {
            // Resets the fault as it is read, so one page fails and a retry goes through. A
            // request refused with 401 does not use it up.
            const int status = std::exchange(falhaPagina_, 0);
            return Json(res, status, json{{"error", {{"code", "generalException"}, {"message", "Falha da página."}}}});
        }
        if (!pai.empty() && std::none_of(itens_.begin(), itens_.end(),
                                         [&pai](const Item& i) { return i.id == pai && i.pasta; }))
            return Json(res, 404, json{{"error", {{"code", "itemNotFound"}, {"message", "Item não encontrado."}}}});
        std::vector<json> todos;
        for (const Item& i : itens_)
            if (i.pai == pai) {
                json item{{"id", i.id}, {"name", i.nome}};
                item[i.pasta ? "folder" : "file"] = i.pasta ? json{{"childCount", 0}} : json::object();
                todos.push_back(item);
            }
        // The token is the index of the first item to send. Five children give pages from 0, 2 and
        // 4; the last holds one item and no link, since 4 + 2 is not below 5.
        const size_t inicio = req.has_param("$skiptoken") ? std::stoul(req.get_param_value("$skiptoken")) : 0;
        json valor = json::array();
        for (size_t i = inicio; i < todos.size() && i < inicio + 2; ++i) valor.push_back(todos[i]);
        json corpo{{"value", valor}};
        if (inicio + 2 < todos.size()) {
            // The path is appended directly, so a replacement address must end in a slash.
            const std::string base = proximaPaginaEm_.empty() ? Url() : proximaPaginaEm_;
            const std::string caminho = pai.empty() ? std::string("me/drive/root/children")
                                                    : "me/drive/items/" + httplib::detail::encode_query_param(pai) + "/children";
            corpo["@odata.nextLink"] = base + caminho + "?$skiptoken=" + std::to_string(inicio + 2);
        }
        Json(res, 200, corpo);
    };
    s.Get("/me/drive/root/children", [this, filhos](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard l(mutex_);
        filhos("", req, res);
    });
    s.Get(R"(/me/drive/items/([^/]+)/children)", [this, filhos](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard l(mutex_);
        filhos(httplib::detail::decode_url(req.matches[1].str(), false), req, res);
    });
    s.Post("/onedrive/onedrivegetaccesstoken", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard l(mutex_);
        registros_.push_back(req.method + " " + req.target);
        // A refusal also has status 200: the client has to look at success, which is text and not
        // a boolean.
        if (refresh_.empty() || req.get_param_value("token") != refresh_)
            return Json(res, 200, json{{"success", "false"}, {"error", "Token inválido."}});
        // Emptying novoRefresh_ makes the rotation happen once; later exchanges hand back the same
        // token.
        if (!novoRefresh_.empty()) refresh_ = std::exchange(novoRefresh_, "");
        Json(res, 200, json{{"success", "true"}, {"error", nullptr}, {"access_token", acesso_}, {"refresh_token", refresh_}});
    });
    peer_.Inicia();
}

// Replaces all three under one lock, so no request sees a mixed set; leaving out novoRefresh drops
// a pending rotation.
void PeerGraph::DefineTroca(const std::string& refresh, const std::string& acesso, const std::string& novoRefresh) {
    std::lock_guard l(mutex_);
    refresh_ = refresh;
    acesso_ = acesso;
    novoRefresh_ = novoRefresh;
}
void PeerGraph::Falha503(int n) {
    std::lock_guard l(mutex_);
    falhas503_ = n;
}
void PeerGraph::SemResposta(int n) {
    std::lock_guard l(mutex_);
    semResposta_ = n;
}
void PeerGraph::AcrescentaItem(const std::string& id, const std::string& nome, const std::string& pai, bool pasta) {
    std::lock_guard l(mutex_);
    itens_.push_back({id, nome, pai, pasta});
}
void PeerGraph::FalhaProximaPagina(int status) {
    std::lock_guard l(mutex_);
    falhaPagina_ = status;
}
void PeerGraph::DefineProximaPaginaEm(const std::string& url) {
    std::lock_guard l(mutex_);
    proximaPaginaEm_ = url;
}
// Returns a copy, so the test can look through it while the server goes on storing.
std::map<std::string, std::string> PeerGraph::Arquivos() const {
    std::lock_guard l(mutex_);
    return arquivos_;
}
void PeerGraph::AcrescentaArquivo(const std::string& caminho, const std::string& conteudo) {
    std::lock_guard l(mutex_);
    arquivos_[caminho] = conteudo;
}
std::vector<std::string> PeerGraph::Registros() const {
    std::lock_guard l(mutex_);
    return registros_;
}
std::vector<std::string> PeerGraph::Faixas() const {
    std::lock_guard l(mutex_);
    return faixas_;
}

}  // namespace zel::teste
