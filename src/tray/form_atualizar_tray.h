#pragma once
// The tray's download window "Zel Backup - Atualização" (TFormAtualizar of the tray): downloads the offered
// installer on a worker with its progress and checks its signature. By hand it waits until the configuration
// program and every runner have ended, then "Atualizar" starts the installer; in automatic mode it starts the
// installer at once (asking first while a backup runs). The installer starts only while its signature holds, and
// then the tray ends. Fechar cancels a download; a second click closes the window. Released once closed.
#include <functional>
#include <memory>
#include <string>

#include "platform/process.h"
#include "shared_qt/download_instalador.h"

class QTimer;

namespace Ui {
class TFormAtualizarTray;
}

namespace zel {

class TFormAtualizarTray : public JanelaDownloadInstalador {
    Q_OBJECT
public:
    static constexpr int kTimerPesquisa = 3000;

    // automatico: start the installer as soon as it is downloaded. processoExiste tells which of the programs to
    // close still run.
    TFormAtualizarTray(OfertaAtualizacao oferta, const AjustesInstalacao& ajustes, LancadorProcessos& lancador,
                       ProcessoExiste processoExiste, bool automatico, QWidget* pai = nullptr);
    ~TFormAtualizarTray() override;
    Ui::TFormAtualizarTray* ui() const { return ui_.get(); }

    const std::string url;
    const bool automatizado;
    bool DownloadCancelado = false;
    QTimer* TimerPesquisa = nullptr;

    void BitBtnAtualizarClick();
    void ImageFecharClick() override;
    void TimerPesquisaTimer();

protected:
    void FimDownload(const ResultadoDownload& r) override;

private:
    void Instala();

    std::unique_ptr<Ui::TFormAtualizarTray> ui_;
    LancadorProcessos& lancador_;
};

}  // namespace zel
