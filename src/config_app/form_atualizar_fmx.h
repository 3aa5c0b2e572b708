#pragma once
// "Zel Backup - Atualização": downloads the offered installer on a worker with its progress, checks its signature
// and, on "Atualizar", starts it (pkexec apt-get install) only when the signature is still valid, then ends the
// program. The close button stops a download and deletes the file.
#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/process.h"
#include "shared/atualizacao_instalador.h"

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
    bool Baixando() const { return baixando_; }
    const InstaladorAtualizacao& Instalador() const { return instalador_; }

    std::function<bool()> runnerEmExecucao;
    std::function<void()> encerraAplicacao;

protected:
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    void reject() override;

private:
    void Baixa();
    void Progresso(uint64_t recebidos, uint64_t total);
    void FimDownload(const ResultadoDownload& r);

    std::unique_ptr<Ui::TFormAtualizarFMX> ui_;
    InstaladorAtualizacao instalador_;
    LancadorProcessos& lancador_;
    std::atomic<bool> cancelado_{false};
    bool baixando_ = false;
    bool fecharAoTerminar_ = false;
    bool mostrado_ = false;
};

}  // namespace zel
