#pragma once
// "Zel Backup - Atualização": downloads the offered installer on a worker with its progress, checks its signature
// and, on "Atualizar", starts it (pkexec apt-get install) only when the signature is still valid, then ends the
// program. The close button stops a download and deletes the file.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "platform/process.h"
#include "shared/atualizacao_instalador.h"
#include "shared_qt/download_instalador.h"

namespace Ui {
class TFormAtualizarFMX;
}

namespace zel {

class TFormAtualizarFMX : public QDialog {
    Q_OBJECT
public:
    // lancador starts the installer; the seams default to ProcessExists("ZelBackupTask.exe") and to quitting the
    // application.
    TFormAtualizarFMX(OfertaAtualizacao oferta, const AjustesInstalacao& ajustes, LancadorProcessos& lancador,
                      QWidget* pai = nullptr);
    ~TFormAtualizarFMX() override;
    Ui::TFormAtualizarFMX* ui() const { return ui_.get(); }

    void BitBtnAtualizarClick();
    void ImageFecharClick();
    bool Baixando() const { return download_->Baixando(); }
    const InstaladorAtualizacao& Instalador() const { return download_->Instalador(); }

    std::function<bool()> runnerEmExecucao;
    std::function<void()> encerraAplicacao;

protected:
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    void reject() override;

private:
    void Baixa();
    void FimDownload(const ResultadoDownload& r);

    std::unique_ptr<Ui::TFormAtualizarFMX> ui_;
    DownloadInstalador* download_;
    LancadorProcessos& lancador_;
    bool fecharAoTerminar_ = false;
    bool mostrado_ = false;
};

}  // namespace zel
