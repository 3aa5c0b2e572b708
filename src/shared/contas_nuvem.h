#pragma once
// Cloud token exchange through the vendor service and the Dropbox calls the programs make themselves.
#include <functional>
#include <string>
#include <vector>

#include "shared/settings.h"
#include "shared/task_model.h"
#include "shared/web_api.h"

namespace zel {

class Conexao;
class Espera;

// One bearer-authenticated JSON POST over HTTPS (TLS 1.2+, verified against the settings' CA bundle or the system's
// roots; redirects never followed, so the token never reaches another address), under the settings' limits.
struct RespostaBearer {
    bool respondeu = false;
    long status = 0;
    std::string linhaStatus;
    std::string corpo;
    std::string erro;  // transport failure
};
RespostaBearer PostBearer(const std::string& url, const std::string& token, const std::string& corpoJson,
                          const AjustesInstalacao& ajustes);

// Stores a token the exchange handed back in place of the account's stored one.
using GravaToken = std::function<void(const std::string& novoToken)>;

// Exchanges the stored token (dropbox/dropboxgetaccesstoken). acesso is empty on failure; refresh is the token to
// keep using (a new one, then saved through grava, or the stored one).
void DropboxGetAccessToken(const AcessoApi& api, Espera& espera, const std::string& conta, const std::string& token,
                           std::string& refresh, std::string& acesso, const GravaToken& grava);
// The same on onedrive/onedrivegetaccesstoken; a returned refresh token is saved through grava.
void OneDriveGetAccessToken(const AcessoApi& api, Espera& espera, const std::string& conta, const std::string& token,
                            std::string& acesso, const GravaToken& grava);
// The account's e-mail for a token; empty (and erro set) when the check failed.
void DropboxGetCurrentAccount(const AjustesInstalacao& ajustes, const std::string& token, std::string& erro,
                              std::string& email);
// Brings this computer's account rows of a site-linked cloud (Dropbox, Google Drive, OneDrive; in the main
// database file, opened with senhaBanco) in line with the accounts the vendor site lists (dropbox/check,
// gdrive/check, onedrive/check); returns the result text for the user. Dropbox tokens are checked with the
// Dropbox API before an account is kept. An account the site no longer lists is deleted, unless a task's
// destination uses it: that row stays, unlinked (empty token), so the run reports it instead of skipping it.
// A reply without the list changes nothing; a site out of reach changes nothing and gives HttpPost's failure text.
std::string SincronizaContas(Nuvem nuvem, const AjustesInstalacao& ajustes, Espera& espera,
                             const std::string& arquivoBanco, const std::string& senhaBanco,
                             const std::string& idComputador);
// The same on a connection already open. Every call to the services comes before the first row changes;
// antesDeMudar, when given, is asked right then, and when it refuses (the program is ending) nothing changes and
// the text is empty.
std::string SincronizaContas(Nuvem nuvem, const AjustesInstalacao& ajustes, Espera& espera, Conexao& banco,
                             const std::string& idComputador, const std::function<bool()>& antesDeMudar = {});
// The result when the database cannot be opened.
std::string TextoSemConexao(Nuvem nuvem);
inline std::string DropboxSincroniza(const AjustesInstalacao& ajustes, Espera& espera, const std::string& arquivoBanco,
                                     const std::string& senhaBanco, const std::string& idComputador) {
    return SincronizaContas(Nuvem::Dropbox, ajustes, espera, arquivoBanco, senhaBanco, idComputador);
}
// One stored account of this computer: its key, its name (the e-mail, or the bucket of an S3 account) and whether
// the site still lists it (an S3 account is always linked).
struct ContaLocal {
    int id = 0;
    std::string nome;
    bool vinculada = true;
    std::string regiao;  // S3 only
};
// This computer's accounts of a kind, in key order.
std::vector<ContaLocal> ContasDoComputador(Conexao& banco, Nuvem nuvem, const std::string& idComputador);

// The statement that stores a token a provider's exchange renewed in its account's row (bound: the token, the
// computer id, the account name); null for a provider whose token is never renewed.
const char* SqlTokenRenovado(Nuvem nuvem);

// The text a reply without the account list gives.
inline constexpr const char* kRespostaSemListaDeContas = "O site não enviou a lista de contas; nada foi alterado.";
// Deletes one Dropbox path; true when a file was deleted.
bool DropboxDelete(const AjustesInstalacao& ajustes, const std::string& caminho, const std::string& token,
                   std::string& erro);

}  // namespace zel
