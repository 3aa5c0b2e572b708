#pragma once
// OneDrive over Microsoft Graph: folder listing with every next page, upload sessions in 5 MiB chunks with
// resumption, deletes by path. Every request goes over verified TLS and follows no redirect.
#include <cstdint>
#include <string>

#include "cloud/provedor_nuvem.h"
#include "platform/seams.h"
#include "shared/settings.h"

namespace zel {

inline constexpr int64_t kPedacoOneDrive = 5242880;
inline constexpr int kFalhasOneDrive = 10;          // consecutive failed chunks
inline constexpr int kEsperaFalhaOneDriveMs = 30000;

// The folders inside the item (empty id: the drive's root), following every @odata.nextLink. A next link that
// leaves the Graph address is refused: the bearer token goes nowhere else.
ListagemPastas OneDriveListaPastas(const AjustesInstalacao& ajustes, const std::string& token,
                                   const std::string& idPasta);
// Uploads the local file into the OneDrive folder; empty when it is there, else the failure text. Each chunk's PUT
// reports to the progress, which also follows the chunk counters (a file of n bytes counts n / 5 MiB + 1 chunks).
std::string OneDriveSessionUpload(const AjustesInstalacao& ajustes, Espera& espera, const std::string& arquivo,
                                  const std::string& pasta, const std::string& token,
                                  const ProgressoEnvio* progresso = nullptr);
// Deletes the OneDrive path (a path already gone counts as deleted).
bool OneDriveDeleteFile(const AjustesInstalacao& ajustes, const std::string& token, const std::string& caminho,
                        std::string& erro);
// "/me/drive/root:" + the path with each segment percent-encoded (doubled "/" collapsed).
std::string CaminhoGraph(const std::string& caminho);

}  // namespace zel
