#pragma once
// The tray's download window "Zel Backup - Atualização" (TFormAtualizar of the tray): downloads the offered
// installer on a worker with its progress and checks its signature. By hand it waits until the configuration
// program and every runner have ended, then "Atualizar" starts the installer; in automatic mode it starts the
// installer at once (asking first while a backup runs). The installer starts only while its signature holds, and
// then the tray ends. Fechar cancels a download; a second click closes the window.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "platform/process.h"
#include "shared/atualizacao_instalador.h"

class QTimer;

namespace Ui {
class TFormAtualizarTray;
}

namespace zel {

class DownloadInstalador;

class TFormAtualizarTray : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTimerPesquisa = 3000;

    // automatico: start the installer as soon as it is downloaded. The seams default to ProcessExists and to
    // quitting the application.
    TFormAtualizarTray(OfertaAtualizacao oferta, const AjustesInstalacao& ajustes, LancadorProcessos& lancador,
                       bool automatico, QWidget* pai = nullptr);
    ~TFormAtualizarTray() override;
    Ui::TFormAtualizarTray* ui() const { return ui_.get(); }

    const std::string url;
    const bool automatizado;
    bool DownloadCancelado = false;
    QTimer* TimerPesquisa = nullptr;

    void BitBtnAtualizarClick();
    void ImageFecharClick();
    void TimerPesquisaTimer();
    bool Baixando() const;
    const InstaladorAtualizacao& Instalador() const;

    // A process of that program (its Windows name, "ZelBackupTask.exe") runs.
    std::function<bool(const std::string& programa)> processoExiste;
    std::function<void()> encerraAplicacao;

protected:
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    void reject() override;

private:
    void BaixaAtualizacao();
    void FimDownload(const ResultadoDownload& r);
    void IniciaInstalador();

    std::unique_ptr<Ui::TFormAtualizarTray> ui_;
    DownloadInstalador* download_;
    LancadorProcessos& lancador_;
    bool mostrado_ = false;
};

}  // namespace zel
