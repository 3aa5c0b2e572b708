#pragma once
// "Zel Backup - Atualização": downloads the offered installer on a worker with its progress, checks its signature
// and, on "Atualizar", starts it (pkexec apt-get install) only when the signature is still valid, then ends the
// program. The close button stops a download and deletes the file.
#include <functional>
#include <memory>
#include <string>

#include "platform/process.h"
#include "shared_qt/download_instalador.h"

namespace Ui {
class TFormAtualizarFMX;
}

namespace zel {

class TFormAtualizarFMX : public JanelaDownloadInstalador {
    Q_OBJECT
public:
    // lancador starts the installer; processoExiste tells whether a runner ("ZelBackupTask.exe") runs.
    TFormAtualizarFMX(OfertaAtualizacao oferta, const AjustesInstalacao& ajustes, LancadorProcessos& lancador,
                      ProcessoExiste processoExiste, QWidget* pai = nullptr);
    ~TFormAtualizarFMX() override;
    Ui::TFormAtualizarFMX* ui() const { return ui_.get(); }

    void BitBtnAtualizarClick();
    void ImageFecharClick() override;

protected:
    void FimDownload(const ResultadoDownload& r) override;

private:
    std::unique_ptr<Ui::TFormAtualizarFMX> ui_;
    LancadorProcessos& lancador_;
    bool fecharAoTerminar_ = false;
};

}  // namespace zel
