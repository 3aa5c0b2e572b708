#pragma once
// OneDrive over Microsoft Graph: upload sessions in 5 MiB chunks with resumption, deletes by path.
#include <cstdint>
#include <string>

#include "shared/task_model.h"
#include "task_runner/destino.h"

namespace zel {

inline constexpr int64_t kPedacoOneDrive = 5242880;
inline constexpr int kFalhasOneDrive = 10;          // consecutive failed chunks
inline constexpr int kEsperaFalhaOneDriveMs = 30000;

// Uploads the local file into the OneDrive folder; empty when it is there, else the failure text.
std::string OneDriveSessionUpload(ContextoExecucao& contexto, const std::string& arquivo, const std::string& pasta,
                                  const std::string& token);
// Deletes the OneDrive path (a path already gone counts as deleted).
bool OneDriveDeleteFile(const AjustesInstalacao& ajustes, const std::string& token, const std::string& caminho,
                        std::string& erro);
// "/me/drive/root:" + the path with each segment percent-encoded (doubled "/" collapsed).
std::string CaminhoGraph(const std::string& caminho);

class DestinoOneDrive : public Destino {
public:
    explicit DestinoOneDrive(const LinhaDestinoNuvem& linha) : linha_(linha) {}

    ChaveDestino Chave() const override;
    std::string NomeLog() const override { return linha_.onedrive_conta + linha_.destino; }
    std::string CopiaLog(const std::string& nome) const override { return nome; }
    bool Envia(ContextoExecucao& contexto, const std::string& arquivo) override;
    Remocao Remove(const std::string& nome) override;
    std::string LinhaRemovida(const std::string& nome) const override;
    std::string LinhaNaoRemovida(const std::string& nome) const override;
    // OneDrive removes no archives of earlier cycles.
    bool RemoveCiclosAnteriores() const override { return false; }

private:
    std::string Token();

    LinhaDestinoNuvem linha_;
    ContextoExecucao* contexto_ = nullptr;
    std::string erroRemocao_;
};

}  // namespace zel
