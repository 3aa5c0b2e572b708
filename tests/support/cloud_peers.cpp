/*
 * Plays Google Drive, Dropbox and an account service on one HTTP server, with all content held in
 * memory. A test first sets tokens, folders, files and failures through the setters, then lets the
 * client call the routes, and at the end reads back the files and the recorded requests. Uploads
 * grow in a session and become visible files only when complete. Handlers run on the server's
 * threads while the test uses the setters and getters, so both take mutex_, and a handler keeps it
 * for its whole run.
 */
#include "support/cloud_peers.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>

namespace zel::teste {
namespace {

using nlohmann::json;

// Returns nothing, so a handler can refuse and stop in one statement with "return Json(...)".
void Json(httplib::Response& res, int status, const json& corpo) {
    res.status = status;
    res.set_content(corpo.dump(), "application/json");
}

// One body serves both clients: error_summary and .tag are what Dropbox sends, code and message
// what Google sends.
void NaoAutorizado(httplib::Response& res) {
    Json(res, 401, json{{"error_summary", "invalid_access_token/"},
                        {"error", {{".tag", "invalid_access_token"}, {"code", 401}, {"message", "Invalid Credentials"}}}});
}

// ASCII letters in lower case (the test paths' accented letters are already lower case).
std::string Minusculas(std::string texto) {
    // Only the bytes A to Z change; the bytes of an accented letter in UTF-8 are all 0x80 or above
    // and pass through whole.
    for (char& c : texto)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return texto;
}

}  // namespace

// The routes are registered before the server starts, so no request can arrive while the table is
// being filled.
PeerNuvem::PeerNuvem() {
    Rotas();
    peer_.Inicia();
}

// The one token that the Drive listing, session start and deletion accept; setting another makes
// the earlier one answer 401.
void PeerNuvem::DefineTokenGoogle(const std::string& token) {
    std::lock_guard l(mutex_);
    tokenGoogle_ = token;
}
void PeerNuvem::AcrescentaPasta(const PastaDrive& pasta) {
    std::lock_guard l(mutex_);
    pastas_.push_back(pasta);
}
// The file has no parents and no content; an id that already exists is replaced.
void PeerNuvem::AcrescentaArquivoDrive(const std::string& id, const std::string& nome) {
    std::lock_guard l(mutex_);
    arquivosDrive_[id] = ArquivoDrive{nome, {}, ""};
}
// Counts only PUTs that carry data. A status query with an empty body neither fails nor uses up
// one of the n failures.
void PeerNuvem::FalhaProximosEnvios(int n) {
    std::lock_guard l(mutex_);
    falhasEnvio_ = n;
}
// Returns a copy made under the lock, so the test can inspect it while requests go on changing the
// original.
std::map<std::string, PeerNuvem::ArquivoDrive> PeerNuvem::ArquivosDrive() const {
    std::lock_guard l(mutex_);
    return arquivosDrive_;
}
// Zero means no failure is pending. The next listing with a good token takes the status and clears
// it; one refused with 401 leaves it pending.
void PeerNuvem::FalhaProximaListagemDrive(int status) {
    std::lock_guard l(mutex_);
    falhaListagemDrive_ = status;
}

// Parent folders are not created with it. The path keeps its case: get_metadata looks it up
// exactly as given, while list_folder compares in lower case.
void PeerNuvem::AcrescentaPastaDropbox(const std::string& caminho) {
    std::lock_guard l(mutex_);
    pastasDropbox_.insert(caminho);
}

// The next continuation with a well-formed body answers "reset" even for a good cursor. That
// cursor is not consumed.
void PeerNuvem::FalhaProximaContinuacaoDropbox() {
    std::lock_guard l(mutex_);
    falhaContinuacao_ = true;
}

// The next deletion that names a path answers 500 and leaves the file in place, so a repeated
// request can succeed.
void PeerNuvem::FalhaProximaRemocaoDropbox() {
    std::lock_guard l(mutex_);
    falhaRemocao_ = true;
}

// Replaces the whole set; with an empty set every /2/ route answers 401.
void PeerNuvem::DefineTokensDropbox(const std::set<std::string>& aceitos) {
    std::lock_guard l(mutex_);
    tokensDropbox_ = aceitos;
}
// refresh is the token the client must present, acesso the one it gets back. A non-empty
// novoRefresh takes the place of refresh at the first successful exchange.
void PeerNuvem::DefineTroca(const std::string& refresh, const std::string& acesso, const std::string& novoRefresh) {
    std::lock_guard l(mutex_);
    refresh_ = refresh;
    acesso_ = acesso;
    novoRefresh_ = novoRefresh;
}
// The next accepted append keeps its bytes but answers 503, as when a reply is lost after the work
// was done.
void PeerNuvem::PerdeRespostaDeUmAnexo() {
    std::lock_guard l(mutex_);
    perdeAnexo_ = true;
}
std::map<std::string, std::string> PeerNuvem::ArquivosDropbox() const {
    std::lock_guard l(mutex_);
    return arquivosDropbox_;
}
void PeerNuvem::AcrescentaArquivoDropbox(const std::string& caminho, const std::string& conteudo) {
    std::lock_guard l(mutex_);
    arquivosDropbox_[caminho] = conteudo;
}
// A negative alocado stands for an account whose answer states no allocated amount.
void PeerNuvem::DefineEspacoDropbox(int64_t alocado, int64_t usado) {
    std::lock_guard l(mutex_);
    alocado_ = alocado;
    usado_ = usado;
}
void PeerNuvem::DefineRespostaCheckDropbox(const std::string& corpo) { DefineRespostaCheck("dropbox", corpo); }
std::vector<std::map<std::string, std::string>> PeerNuvem::ChecksDropbox() const { return Checks("dropbox"); }
// An empty body makes the provider's check route answer 404, as it does for a provider never set.
void PeerNuvem::DefineRespostaCheck(const std::string& provedor, const std::string& corpo) {
    std::lock_guard l(mutex_);
    respostasCheck_[provedor] = corpo;
}
// Uses find because operator[] would add an entry, which a const method cannot do; a provider
// never asked gives an empty list.
std::vector<std::map<std::string, std::string>> PeerNuvem::Checks(const std::string& provedor) const {
    std::lock_guard l(mutex_);
    const auto it = checks_.find(provedor);
    return it == checks_.end() ? std::vector<std::map<std::string, std::string>>{} : it->second;
}
std::vector<std::map<std::string, std::string>> PeerNuvem::Trocas() const {
    std::lock_guard l(mutex_);
    return trocas_;
}
std::vector<PeerNuvem::Registro> PeerNuvem::Registros() const {
    std::lock_guard l(mutex_);
    return registros_;
}

// rfind from position 0 works as "starts with". "Bearer abc" leaves "abc" to be looked up, and a
// missing header reads as empty text and is refused.
bool PeerNuvem::Autorizado(const httplib::Request& req, const std::set<std::string>& tokens) const {
    const std::string valor = req.get_header_value("Authorization");
    const std::string prefixo = "Bearer ";
    return valor.rfind(prefixo, 0) == 0 && tokens.count(valor.substr(prefixo.size())) > 0;
}

// The caller must already hold mutex_. Handlers call this before they check the token, so refused
// requests are recorded too; a header the request lacks is stored as empty text.
void PeerNuvem::Registra(const httplib::Request& req) {
    registros_.push_back(
        {req.method + " " + req.target, req.get_header_value("Authorization"), req.get_header_value("Dropbox-API-Arg")});
}

void PeerNuvem::Rotas() {
    auto& s = peer_.Servidor();
    // The library refuses larger bodies itself, so a chunk sent by a test must stay within 64 MiB.
    s.set_payload_max_length(64 * 1024 * 1024);

    // ---- Google Drive v3 ----
    s.Get("/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard l(mutex_);
        Registra(req);
        if (!Autorizado(req, {tokenGoogle_})) return NaoAutorizado(res);
        if (falhaListagemDrive_ != 0) {
            const int status = std::exchange(falhaListagemDrive_, 0);
            return Json(res, status, json{{"error", {{"code", status}, {"message", "The user does not have access."}}}});
        }
        // Just one form of query is understood, and any other answers 400, so a client that drops
        // a condition or forgets to escape a quote fails visibly. The first group captures the
        // parent id with its backslash escapes still in it.
        std::smatch m;
        const std::string q = req.get_param_value("q");
        if (!std::regex_search(q, m, std::regex("^'((?:[^'\\\\]|\\\\.)*)' in parents and mimeType = "
                                                "'application/vnd.google-apps.folder' and trashed = false$")))
            return Json(res, 400, json{{"error", {{"code", 400}, {"message", "Invalid query: " + q}}}});
        // Drops the backslash of each escape, so a\'b in the query is compared as a'b.
        const std::string pai = std::regex_replace(m[1].str(), std::regex("\\\\(.)"), "$1");
        std::vector<PastaDrive> filhas;
        for (const auto& p : pastas_)
            if (p.pai == pai) filhas.push_back(p);
        // Two per page, so callers must follow nextPageToken.
        const size_t inicio = req.has_param("pageToken") ? std::stoul(req.get_param_value("pageToken")) : 0;
        json arquivos = json::array();
        for (size_t i = inicio; i < filhas.size() && i < inicio + 2; ++i)
            arquivos.push_back(json{{"id", filhas[i].id}, {"name", filhas[i].nome}});
        json corpo{{"files", arquivos}};
        // The token is the index of the next entry. Five children come as 0-1, 2-3 and 4, with
        // tokens "2" and "4"; four children end at the second page, since 2 + 2 < 4 is false.
        if (inicio + 2 < filhas.size()) corpo["nextPageToken"] = std::to_string(inicio + 2);
        Json(res, 200, corpo);
    });
    s.Post("/upload/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard l(mutex_);
        Registra(req);
        if (!Autorizado(req, {tokenGoogle_})) return NaoAutorizado(res);
        if (req.get_param_value("uploadType") != "resumable")
            return Json(res, 400, json{{"error", {{"code", 400}, {"message", "uploadType"}}}});
        // With exceptions off, a malformed body gives a discarded value, which is answered with
        // 400 below instead of throwing.
        const json meta = json::parse(req.body, nullptr, false);
        if (meta.is_discarded() || !meta.contains("name"))
            return Json(res, 400, json{{"error", {{"code", 400}, {"message", "metadata"}}}});
        SessaoDrive sessao;
        sessao.arquivo.nome = meta["name"];
        if (meta.contains("parents")) sessao.arquivo.pais = meta["parents"].get<std::vector<std::string>>();
        // The leading "0" lets a missing header read as 0 instead of making stoll throw; "0500"
        // still reads as 500 because the base is ten.
        sessao.tamanho = std::stoll("0" + req.get_header_value("X-Upload-Content-Length"));
        // One counter numbers sessions, files and listing cursors, so a number is not used twice;
        // the prefix tells the kinds apart.
        const std::string id = "sessao" + std::to_string(proximoId_++);
        sessoesDrive_[id] = sessao;
        res.status = 200;
        // The client sends its chunks to this address, and upload_id leads the PUT route back to
        // the session.
        res.set_header("Location", Url() + "upload/drive/v3/files?uploadType=resumable&upload_id=" + id);
    });
    s.Put("/upload/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard l(mutex_);
        Registra(req);
        auto it = sessoesDrive_.find(req.get_param_value("upload_id"));
        if (it == sessoesDrive_.end()) return Json(res, 404, json{{"error", {{"code", 404}, {"message", "session"}}}});
        SessaoDrive& sessao = it->second;
        std::smatch m;
        const std::string faixa = req.get_header_value("Content-Range");
        if (!req.body.empty()) {
            // Fails before anything is stored, so a status query afterwards reports the same bytes
            // as before the chunk.
            if (falhasEnvio_ > 0) {
                --falhasEnvio_;
                return Json(res, 503, json{{"error", {{"code", 503}, {"message", "Backend Error"}}}});
            }
            if (!std::regex_match(faixa, m, std::regex("bytes (\\d+)-(\\d+)/(\\d+)")))
                return Json(res, 400, json{{"error", {{"code", 400}, {"message", "Content-Range"}}}});
            const size_t primeiro = std::stoull(m[1]), ultimo = std::stoull(m[2]);
            // A chunk may start inside what is stored but may not leave a gap: with 100 bytes
            // held, a start of 100 or 60 passes and 101 is refused. Both ends of the range count,
            // so 0-99 needs a body of 100 bytes.
            if (primeiro > sessao.arquivo.conteudo.size() || ultimo - primeiro + 1 != req.body.size() ||
                std::stoll(m[3]) != sessao.tamanho)
                return Json(res, 400, json{{"error", {{"code", 400}, {"message", "range"}}}});
            // Cutting back to the start lets a resent chunk replace the tail. With 100 bytes held,
            // range 60-159 cuts to 60 and ends at 160 instead of doubling 40 bytes.
            sessao.arquivo.conteudo.resize(primeiro);
            sessao.arquivo.conteudo += req.body;
        } else if (faixa != "bytes */" + std::to_string(sessao.tamanho)) {
            return Json(res, 400, json{{"error", {{"code", 400}, {"message", "Content-Range"}}}});
        }
        const int64_t recebidos = static_cast<int64_t>(sessao.arquivo.conteudo.size());
        if (recebidos == sessao.tamanho) {
            const std::string id = "arq" + std::to_string(proximoId_++);
            // Copied before the erase, because sessao refers to the entry that the erase destroys.
            // A later PUT to the same upload_id finds no session and answers 404.
            arquivosDrive_[id] = sessao.arquivo;
            sessoesDrive_.erase(it);
            return Json(res, 200, json{{"id", id}});
        }
        res.status = 308;
        // The last position is inclusive, so 100 bytes give "bytes=0-99". With nothing received
        // there is no valid range, and the header is left out.
        if (recebidos > 0) res.set_header("Range", "bytes=0-" + std::to_string(recebidos - 1));
    });
    s.Delete(R"(/drive/v3/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard l(mutex_);
        Registra(req);
        if (!Autorizado(req, {tokenGoogle_})) return NaoAutorizado(res);
        const std::string id = req.matches[1];
        // This id sends the client on to /coletor, so a test can see from the records whether it
        // followed and which Authorization it carried along.
        if (id == "redireciona") {
            res.status = 302;
            res.set_header("Location", Url() + "coletor");
            return;
        }
        // erase returns how many entries went, so deleting the same id a second time answers 404.
        if (arquivosDrive_.erase(id) == 0)
            return Json(res, 404, json{{"error", {{"code", 404}, {"message", "File not found: " + id}}}});
        res.status = 204;
    });
    // Accepts without looking at the token, since its purpose is to record the headers that arrive
    // after the redirect.
    s.Delete("/coletor", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard l(mutex_);
        Registra(req);
        res.status = 204;
    });

    // ---- Dropbox v2 ----
    s.Post("/2/users/get_current_account", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard l(mutex_);
        Registra(req);
        if (!Autorizado(req, tokensDropbox_)) return NaoAutorizado(res);
        Json(res, 200, json{{"email", "ana@exemplo.com.br"}});
    });
    // Registers a route whose JSON argument travels in a header and whose body is raw data. The
    // shared checks run first, so tratamento sees only parsed JSON and already holds the lock. It
    // is captured by copy because the route outlives this method.
    auto arquivoDropbox = [this](const std::string& rota, auto tratamento) {
        peer_.Servidor().Post(rota, [this, tratamento](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard l(mutex_);
            Registra(req);
            if (!Autorizado(req, tokensDropbox_)) return NaoAutorizado(res);
            if (req.get_header_value("Content-Type") != "application/octet-stream")
                return Json(res, 400, json{{"error_summary", "bad content type"}});
            const std::string argumento = req.get_header_value("Dropbox-API-Arg");
            for (unsigned char c : argumento)
                if (c >= 0x80) return Json(res, 400, json{{"error_summary", "Dropbox-API-Arg must be ASCII"}});
            const json arg = json::parse(argumento, nullptr, false);
            if (arg.is_discarded()) return Json(res, 400, json{{"error_summary", "bad Dropbox-API-Arg"}});
            tratamento(arg, req, res);
        });
    };
    arquivoDropbox("/2/files/upload", [this](const json& arg, const httplib::Request& req, httplib::Response& res) {
        arquivosDropbox_[arg.at("path")] = req.body;
        Json(res, 200, json{{"path_display", arg.at("path")}, {"size", req.body.size()}});
    });
    arquivoDropbox("/2/files/upload_session/start",
                   [this](const json&, const httplib::Request& req, httplib::Response& res) {
                       // The body of the start request already counts as data: after a start with
                       // 10 bytes, the next offset must be 10.
                       const std::string id = "dbx" + std::to_string(proximoId_++);
                       sessoesDropbox_[id] = req.body;
                       Json(res, 200, json{{"session_id", id}});
                   });
    // Returns the session's bytes, or nullptr after writing the 409 answer itself, so the caller
    // must not go on. The pointer leads into sessoesDropbox_ and is good only while the lock is
    // held.
    auto confereCursor = [this](const json& cursor, httplib::Response& res) -> std::string* {
        auto it = sessoesDropbox_.find(cursor.at("session_id").get<std::string>());
        if (it == sessoesDropbox_.end()) {
            Json(res, 409, json{{"error_summary", "not_found/"}, {"error", {{".tag", "not_found"}}}});
            return nullptr;
        }
        // The offset must match exactly: a repeated chunk is refused like a skipped one, and
        // correct_offset tells the client where to resume.
        if (cursor.at("offset").get<size_t>() != it->second.size()) {
            Json(res, 409, json{{"error_summary", "incorrect_offset/"},
                                {"error", {{".tag", "incorrect_offset"}, {"correct_offset", it->second.size()}}}});
            return nullptr;
        }
        return &it->second;
    };
    arquivoDropbox("/2/files/upload_session/append_v2",
                   [this, confereCursor](const json& arg, const httplib::Request& req, httplib::Response& res) {
                       std::string* dados = confereCursor(arg.at("cursor"), res);
                       if (!dados) return;
                       *dados += req.body;
                       // Comes after the bytes were added. With 100 held and 50 appended the
                       // session has 150; a client that repeats offset 100 gets incorrect_offset
                       // with 150 and can go on from there.
                       if (perdeAnexo_) {
                           perdeAnexo_ = false;
                           return Json(res, 503, json{{"error_summary", "internal_error/"}});
                       }
                       res.status = 200;
                       res.set_content("null", "application/json");
                   });
    arquivoDropbox("/2/files/upload_session/finish",
                   [this, confereCursor](const json& arg, const httplib::Request& req, httplib::Response& res) {
                       std::string* dados = confereCursor(arg.at("cursor"), res);
                       if (!dados) {
                           // finish wraps the cursor error in lookup_failed
                           json erro = json::parse(res.body);
                           // The error that confereCursor wrote is read back and nested, giving
                           // for example "lookup_failed/incorrect_offset/", with correct_offset
                           // still inside; the new body replaces the old one.
                           return Json(res, 409, json{{"error_summary", "lookup_failed/" + erro["error_summary"].get<std::string>()},
                                                      {"error", {{".tag", "lookup_failed"}, {"lookup_failed", erro["error"]}}}});
                       }
                       // The file appears under its path only now, with the bytes of the finish
                       // request as its last piece.
                       arquivosDropbox_[arg.at("commit").at("path")] = *dados + req.body;
                       Json(res, 200, json{{"path_display", arg.at("commit").at("path")}});
                   });

    // Registers a route whose argument is the JSON body. An empty body arrives as null and a
    // malformed one as a discarded value; neither is an object, so the handlers that need an
    // argument refuse both with is_object.
    auto rpcDropbox = [this](const std::string& rota, auto tratamento) {
        peer_.Servidor().Post(rota, [this, tratamento](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard l(mutex_);
            Registra(req);
            if (!Autorizado(req, tokensDropbox_)) return NaoAutorizado(res);
            tratamento(req.body.empty() ? json() : json::parse(req.body, nullptr, false), res);
        });
    };
    rpcDropbox("/2/users/get_space_usage", [this](const json&, httplib::Response& res) {
        json corpo{{"used", usado_}};
        // The allocated field is left out, not sent as zero, when the amount is negative, so a
        // client must cope with its absence.
        corpo["allocation"] = alocado_ < 0 ? json{{".tag", "individual"}}
                                           : json{{".tag", "individual"}, {"allocated", alocado_}};
        Json(res, 200, corpo);
    });
    auto naoEncontrado = [](httplib::Response& res) {
        Json(res, 409, json{{"error_summary", "path_lookup/not_found/"},
                            {"error", {{".tag", "path_lookup"}, {"path_lookup", {{".tag", "not_found"}}}}}});
    };
    rpcDropbox("/2/files/get_metadata", [this, naoEncontrado](const json& arg, httplib::Response& res) {
        if (!arg.is_object() || !arg.contains("path")) return Json(res, 400, json{{"error_summary", "bad body"}});
        const std::string caminho = arg["path"].get<std::string>();
        // A folder's metadata has no size.
        if (pastasDropbox_.count(caminho))
            return Json(res, 200, json{{".tag", "folder"}, {"path_display", caminho}, {"id", "id:pasta"}});
        // Looked up only after the folders, so a path present in both is reported as a folder.
        const auto it = arquivosDropbox_.find(caminho);
        if (it == arquivosDropbox_.end()) return naoEncontrado(res);
        Json(res, 200, json{{".tag", "file"}, {"path_display", it->first}, {"size", it->second.size()}});
    });
    // Folders and files directly inside a folder, two per page; paths compared in lower case, as Dropbox does.
    const auto paginaDropbox = [this](const std::string& pasta, size_t inicio, httplib::Response& res) {
        // pasta must come in lower case, with empty text for the root. inicio counts through the
        // folders first and then the files, and the list is built anew for each page.
        std::vector<json> entradas;
        // Compares all before the last slash: "/Docs/a.txt" gives "/docs" and is inside it,
        // "/docs/sub/a.txt" gives "/docs/sub" and is not, and "/a.txt" gives empty text, the root.
        const auto dentro = [&pasta](const std::string& caminho) {
            const std::string minusculo = Minusculas(caminho);
            const size_t barra = minusculo.rfind('/');
            return barra != std::string::npos && minusculo.substr(0, barra) == pasta;
        };
        for (const std::string& caminho : pastasDropbox_)
            if (dentro(caminho))
                entradas.push_back(json{{".tag", "folder"},
                                        {"name", caminho.substr(caminho.rfind('/') + 1)},
                                        {"path_lower", Minusculas(caminho)},
                                        {"path_display", caminho}});
        for (const auto& [caminho, conteudo] : arquivosDropbox_)
            if (dentro(caminho))
                entradas.push_back(json{{".tag", "file"},
                                        {"name", caminho.substr(caminho.rfind('/') + 1)},
                                        {"path_lower", Minusculas(caminho)},
                                        {"path_display", caminho},
                                        {"size", conteudo.size()}});
        json pagina = json::array();
        for (size_t i = inicio; i < entradas.size() && i < inicio + 2; ++i) pagina.push_back(entradas[i]);
        const bool mais = inicio + 2 < entradas.size();
        const std::string cursor = "cursor-" + std::to_string(proximoId_++);
        // The answer carries a cursor even on the last page, but it is stored only when more
        // follows; continuing from the last one answers "reset".
        if (mais) cursoresDropbox_[cursor] = {pasta, inicio + 2};
        Json(res, 200, json{{"entries", pagina}, {"cursor", cursor}, {"has_more", mais}});
    };
    rpcDropbox("/2/files/list_folder", [this, paginaDropbox](const json& arg, httplib::Response& res) {
        if (!arg.is_object() || !arg.contains("path") || !arg["path"].is_string())
            return Json(res, 400, json{{"error_summary", "bad body"}});
        const std::string pasta = Minusculas(arg["path"].get<std::string>());
        if (pasta == "/") return Json(res, 400, json{{"error_summary", "path: the root folder is \"\""}});
        // The root always exists; any other folder must have been added by itself, as a file's
        // path does not bring its folder into being.
        const bool existe = pasta.empty() || std::any_of(pastasDropbox_.begin(), pastasDropbox_.end(),
                                                         [&pasta](const std::string& p) { return Minusculas(p) == pasta; });
        if (!existe)
            return Json(res, 409, json{{"error_summary", "path/not_found/"},
                                       {"error", {{".tag", "path"}, {"path", {{".tag", "not_found"}}}}}});
        paginaDropbox(pasta, 0, res);
    });
    rpcDropbox("/2/files/list_folder/continue", [this, paginaDropbox](const json& arg, httplib::Response& res) {
        if (!arg.is_object() || !arg.contains("cursor") || !arg["cursor"].is_string())
            return Json(res, 400, json{{"error_summary", "bad body"}});
        const auto it = cursoresDropbox_.find(arg["cursor"].get<std::string>());
        // A cursor that is unknown or already used gets the same answer as the forced failure.
        if (falhaContinuacao_ || it == cursoresDropbox_.end()) {
            falhaContinuacao_ = false;
            return Json(res, 409, json{{"error_summary", "reset/"}, {"error", {{".tag", "reset"}}}});
        }
        // Copied before the erase invalidates the iterator. Each cursor works once, and
        // paginaDropbox stores a new one if entries remain.
        const CursorDropbox cursor = it->second;
        cursoresDropbox_.erase(it);
        paginaDropbox(cursor.pasta, cursor.inicio, res);
    });
    rpcDropbox("/2/files/delete_v2", [this, naoEncontrado](const json& arg, httplib::Response& res) {
        if (!arg.is_object() || !arg.contains("path")) return Json(res, 400, json{{"error_summary", "bad body"}});
        // exchange clears the flag as it reads it, and a request with a bad body was turned away
        // above without using it up.
        if (std::exchange(falhaRemocao_, false)) return Json(res, 500, json{{"error_summary", "internal_error/"}});
        const auto it = arquivosDropbox_.find(arg["path"].get<std::string>());
        if (it == arquivosDropbox_.end()) return naoEncontrado(res);
        // Size and path are copied first because the answer describes the file after its entry is
        // gone.
        const size_t tamanho = it->second.size();
        const std::string caminho = it->first;
        arquivosDropbox_.erase(it);
        Json(res, 200, json{{"metadata", {{".tag", "file"}, {"path_display", caminho}, {"size", tamanho}}}});
    });

    // ---- the vendor service's account list and exchange ----
    for (const std::string provedor : {"dropbox", "gdrive", "onedrive"}) {
        // provedor is captured by copy, since the loop variable is gone by the time a request
        // arrives.
        s.Post("/" + provedor + "/check", [this, provedor](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard l(mutex_);
            Registra(req);
            std::map<std::string, std::string> campos;
            // A field the client did not send is recorded as empty text, so a test sees the
            // omission.
            for (const char* nome : {"computador", "email", "chave", "mac"}) campos[nome] = req.get_param_value(nome);
            checks_[provedor].push_back(campos);
            // operator[] creates an empty entry for a provider without a set answer, which then
            // takes the 404 path.
            const std::string& resposta = respostasCheck_[provedor];
            if (resposta.empty()) {
                res.status = 404;
                return;
            }
            // Sent exactly as the test gave it, without parsing, so it may also be a body that is
            // not valid JSON.
            res.set_content(resposta, "application/json");
        });
    }
    s.Post("/dropbox/dropboxgetaccesstoken", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard l(mutex_);
        Registra(req);
        std::map<std::string, std::string> campos;
        for (const char* nome : {"conta", "computador", "mac", "token"}) campos[nome] = req.get_param_value(nome);
        trocas_.push_back(campos);
        // Without a configured token even an empty one is refused. A refusal is still HTTP 200,
        // and success is the text "false", not a JSON boolean, so the client must read the body.
        if (refresh_.empty() || campos["token"] != refresh_)
            return Json(res, 200, json{{"success", "false"}, {"error", "Token inválido."}});
        // Rotates once: if the first exchange presents r1 and r2 is waiting, the answer carries
        // r2, r1 is refused from then on, and later exchanges with r2 return r2 again.
        if (!novoRefresh_.empty()) refresh_ = std::exchange(novoRefresh_, "");
        Json(res, 200, json{{"success", "true"}, {"error", nullptr}, {"access_token", acesso_}, {"refresh_token", refresh_}});
    });
}

}  // namespace zel::teste
