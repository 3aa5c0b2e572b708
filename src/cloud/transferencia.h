#pragma once
// The operations of the cloud transfer program: Google Drive (list folders, upload, delete) and Dropbox (upload).
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/http_nuvem.h"
#include "shared/settings.h"

namespace zel::nuvem {

// Environment variable that carries the account's token to the program (never its command line).
inline constexpr const char* kVariavelToken = "ZELBACKUPCLOUD_TOKEN";

struct ContextoNuvem {
    const Configuracao& configuracao;
    const ClienteHttp& http;
    Espera& espera;
    std::string token;
};

struct ResultadoNuvem {
    bool sucesso = false;
    std::string erro;
    nlohmann::json info = "";
};

// Uploads go in pieces of this size (a multiple of 256 KiB, as Google Drive requires).
inline constexpr int64_t kTamanhoPedaco = 8 * 1024 * 1024;

ResultadoNuvem GDriveListaPastas(const ContextoNuvem& ctx, const std::string& idPasta);
ResultadoNuvem GDriveEnvia(const ContextoNuvem& ctx, const std::string& nome, const std::string& caminhoLocal,
                           const std::string& idPasta);
ResultadoNuvem GDriveRemove(const ContextoNuvem& ctx, const std::string& idArquivo);
ResultadoNuvem DropboxEnvia(const ContextoNuvem& ctx, const std::string& nome, const std::string& caminhoLocal,
                            const std::string& pasta, const std::string& conta, const std::string& computador,
                            const std::string& mac);

}  // namespace zel::nuvem
