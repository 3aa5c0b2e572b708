#pragma once
// A local peer of the Microsoft Graph drive API (upload sessions with Content-Range and nextExpectedRanges, deletes
// by path) plus the vendor service's OneDrive token exchange, on one HTTPS server with the test CA. Faults: 503
// answers to chunks, and chunks stored whose answer is cut off.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/peer_https.h"

namespace zel::teste {

class PeerGraph {
public:
    PeerGraph();

    std::string Url() const { return peer_.Url(); }

    // The exchange turns refresh into acesso; Graph takes acesso only. With novoRefresh, the exchange hands back
    // that refresh token instead, and only it is accepted from then on (a rotated token).
    void DefineTroca(const std::string& refresh, const std::string& acesso, const std::string& novoRefresh = "");
    // The next n chunk PUTs answer 503 without storing anything.
    void Falha503(int n);
    // The next n chunk PUTs are stored but get no reply (the connection is cut).
    void SemResposta(int n);

    std::map<std::string, std::string> Arquivos() const;  // path (decoded) -> content
    // Items of the children listings (root/children, items/{id}/children): a folder or a file inside the item
    // `pai` ("" = the root). Listings answer two items per page with an @odata.nextLink.
    void AcrescentaItem(const std::string& id, const std::string& nome, const std::string& pai, bool pasta);
    // The next listing page answers this status with a Graph error (0: none).
    void FalhaProximaPagina(int status);
    // The next pages' @odata.nextLink points at this address instead of the peer's (empty: the peer's own).
    void DefineProximaPaginaEm(const std::string& url);
    void AcrescentaArquivo(const std::string& caminho, const std::string& conteudo);
    // Every request: "METHOD target" with the target as sent (still percent-encoded); Content-Range of PUTs.
    std::vector<std::string> Registros() const;
    std::vector<std::string> Faixas() const;

private:
    PeerHttps peer_;
    mutable std::mutex mutex_;
    std::string refresh_, acesso_, novoRefresh_;
    int falhas503_ = 0;
    int semResposta_ = 0;
    int proximo_ = 1;
    struct Sessao {
        std::string caminho;
        std::string dados;
    };
    std::map<std::string, Sessao> sessoes_;
    std::map<std::string, std::string> arquivos_;
    std::vector<std::string> registros_;
    std::vector<std::string> faixas_;
    struct Item {
        std::string id, nome, pai;
        bool pasta = true;
    };
    std::vector<Item> itens_;
    int falhaPagina_ = 0;
    std::string proximaPaginaEm_;
};

}  // namespace zel::teste
