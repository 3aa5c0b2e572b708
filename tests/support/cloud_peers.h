#pragma once
// Local peers of the Google Drive v3 and Dropbox v2 HTTP APIs (the requests and replies their documentation gives),
// plus the vendor service's account lists (Dropbox, Google Drive, OneDrive) and token exchange, all on one HTTPS server with the test CA. Every API call checks
// its bearer token. Faults can be injected: 503 answers and a Dropbox append whose answer is lost.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/peer_https.h"

namespace zel::teste {

struct PastaDrive {
    std::string id;
    std::string nome;
    std::string pai;
};

class PeerNuvem {
public:
    PeerNuvem();

    std::string Url() const { return peer_.Url(); }

    // Google Drive: the token it accepts, its folders, and the files uploaded so far (id -> name, content).
    void DefineTokenGoogle(const std::string& token);
    void AcrescentaPasta(const PastaDrive& pasta);
    void AcrescentaArquivoDrive(const std::string& id, const std::string& nome);
    // The next n upload PUTs with data answer 503 without storing anything.
    void FalhaProximosEnvios(int n);
    // The next folder listing answers this HTTP status (an error the program does not retry, such as 403).
    void FalhaProximaListagemDrive(int status);
    struct ArquivoDrive {
        std::string nome;
        std::vector<std::string> pais;
        std::string conteudo;
    };
    std::map<std::string, ArquivoDrive> ArquivosDrive() const;

    // Dropbox: the access tokens it accepts; the vendor service's exchange turns `refresh` into `acesso`.
    void DefineTokensDropbox(const std::set<std::string>& aceitos);
    // With novoRefresh, the exchange hands back that refresh token instead, and only it is accepted from then on.
    void DefineTroca(const std::string& refresh, const std::string& acesso, const std::string& novoRefresh = "");
    // The next upload_session/append_v2 stores its data but its answer is lost (the connection is cut with a 503).
    void PerdeRespostaDeUmAnexo();
    std::map<std::string, std::string> ArquivosDropbox() const;  // path -> content
    // A Dropbox folder (its display path, "/A/b.2020"). list_folder answers two entries (folders and files) per
    // page and list_folder/continue the rest, by cursor.
    void AcrescentaPastaDropbox(const std::string& caminho);
    // The next list_folder/continue answers 409 reset (the cursor is no longer valid).
    void FalhaProximaContinuacaoDropbox();
    // The next delete_v2 answers 500 and deletes nothing.
    void FalhaProximaRemocaoDropbox();
    void AcrescentaArquivoDropbox(const std::string& caminho, const std::string& conteudo);
    // What get_space_usage answers: allocated and used bytes; alocado < 0 leaves the allocation out.
    void DefineEspacoDropbox(int64_t alocado, int64_t usado);
    // The vendor service's account list: what dropbox/check answers (empty: no such route, 404), and the fields
    // of every check request, in order.
    void DefineRespostaCheckDropbox(const std::string& corpo);
    std::vector<std::map<std::string, std::string>> ChecksDropbox() const;
    // The same for any of the site's account lists: "dropbox", "gdrive", "onedrive" (a test changes it while a
    // window runs, as a user linking an account in the browser).
    void DefineRespostaCheck(const std::string& provedor, const std::string& corpo);
    std::vector<std::map<std::string, std::string>> Checks(const std::string& provedor) const;
    // The fields of every exchange request, in order.
    std::vector<std::map<std::string, std::string>> Trocas() const;

    // Every request: "METHOD target" (target as sent, still percent-encoded), plus whether it carried a bearer.
    struct Registro {
        std::string linha;
        std::string autorizacao;
        std::string argumentoDropbox;  // Dropbox-API-Arg as received
    };
    std::vector<Registro> Registros() const;

private:
    void Rotas();
    bool Autorizado(const httplib::Request& req, const std::set<std::string>& tokens) const;
    void Registra(const httplib::Request& req);

    PeerHttps peer_;
    mutable std::mutex mutex_;
    std::string tokenGoogle_;
    std::vector<PastaDrive> pastas_;
    std::map<std::string, ArquivoDrive> arquivosDrive_;
    struct SessaoDrive {
        ArquivoDrive arquivo;
        int64_t tamanho = 0;
    };
    std::map<std::string, SessaoDrive> sessoesDrive_;
    int falhasEnvio_ = 0;
    int falhaListagemDrive_ = 0;
    std::set<std::string> pastasDropbox_;
    struct CursorDropbox {
        std::string pasta;  // lower case, "" for the root
        size_t inicio = 0;
    };
    std::map<std::string, CursorDropbox> cursoresDropbox_;
    bool falhaContinuacao_ = false;
    bool falhaRemocao_ = false;
    int proximoId_ = 1;
    std::set<std::string> tokensDropbox_;
    std::string refresh_, acesso_, novoRefresh_;
    bool perdeAnexo_ = false;
    std::map<std::string, std::string> sessoesDropbox_;
    std::map<std::string, std::string> arquivosDropbox_;
    int64_t alocado_ = int64_t(2) * 1024 * 1024 * 1024;
    int64_t usado_ = 0;
    std::vector<std::map<std::string, std::string>> trocas_;
    std::map<std::string, std::string> respostasCheck_;
    std::map<std::string, std::vector<std::map<std::string, std::string>>> checks_;
    std::vector<Registro> registros_;
};

}  // namespace zel::teste
