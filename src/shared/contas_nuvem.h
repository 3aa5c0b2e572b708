#pragma once
// Cloud token exchange through the vendor service and the Dropbox calls the programs make themselves.
#include <functional>
#include <string>

#include "shared/settings.h"
#include "shared/web_api.h"

namespace zel {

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
// Brings this computer's Dropbox account rows (in the main database file, opened with senhaBanco) in line with
// the accounts the vendor site lists (dropbox/check); returns the result text for the user.
std::string DropboxSincroniza(const AjustesInstalacao& ajustes, Espera& espera, const std::string& arquivoBanco,
                              const std::string& senhaBanco, const std::string& idComputador);
// Deletes one Dropbox path; true when a file was deleted.
bool DropboxDelete(const AjustesInstalacao& ajustes, const std::string& caminho, const std::string& token,
                   std::string& erro);

}  // namespace zel
