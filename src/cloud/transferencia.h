#pragma once
// The operations of the cloud transfer program: Google Drive (list folders, upload, delete) and Dropbox (upload).
#include <string>

#include "cloud/http_nuvem.h"
#include "cloud/provedor_nuvem.h"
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

// A done operation; info: the new file's id (Google Drive) or the path it was stored at (Dropbox).
inline ResultadoNuvem Sucesso(const std::string& info = "") { return ResultadoNuvem{true, FalhaNuvem::Nenhuma, "", info}; }
// An operation the service refused or broke off, and why.
inline ResultadoNuvem Falha(const std::string& erro) { return ResultadoNuvem{false, FalhaNuvem::Operacao, erro, ""}; }

// Uploads go in pieces of this size (a multiple of 256 KiB, as Google Drive requires).
inline constexpr int64_t kTamanhoPedaco = 8 * 1024 * 1024;

ListagemPastas GDriveListaPastas(const ContextoNuvem& ctx, const std::string& idPasta);
ResultadoNuvem GDriveEnvia(const ContextoNuvem& ctx, const std::string& nome, const std::string& caminhoLocal,
                           const std::string& idPasta);
ResultadoNuvem GDriveRemove(const ContextoNuvem& ctx, const std::string& idArquivo);
ResultadoNuvem DropboxEnvia(const ContextoNuvem& ctx, const std::string& nome, const std::string& caminhoLocal,
                            const std::string& pasta, const std::string& conta, const std::string& computador,
                            const std::string& mac);

}  // namespace zel::nuvem
