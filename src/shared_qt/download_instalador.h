#pragma once
// The base of the download windows of the configuration program and the tray: the offered installer downloaded
// on a worker from the first show, its progress on the window's bar and label, the end handed to the window. A
// close while the download runs is the window's close button (it cancels between blocks); going away waits for
// the worker, then deletes the file unless it was handed to the installer.
#include <QDialog>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "shared/atualizacao_instalador.h"

class QLabel;
class QProgressBar;

namespace zel {

// Whether a process of the program runs, by its Windows name ("ZelBackupTask.exe"); the programs pass
// ProcessExists, tests their own list.
using ProcessoExiste = std::function<bool(const std::string& programa)>;

class JanelaDownloadInstalador : public QDialog {
    Q_OBJECT
public:
    ~JanelaDownloadInstalador() override;

    bool Baixando() const { return baixando_; }
    const InstaladorAtualizacao& Instalador() const { return instalador_; }
    virtual void ImageFecharClick() = 0;

    // Ends the program once the installer has started (QCoreApplication::quit unless set).
    std::function<void()> encerraAplicacao;

protected:
    JanelaDownloadInstalador(OfertaAtualizacao oferta, const AjustesInstalacao& ajustes, ProcessoExiste processoExiste,
                             QWidget* pai);

    // The window's bar and label, set by the subclass once its form is built.
    void MostraProgressoEm(QProgressBar* barra, QLabel* rotulo);
    // The download has ended (ok, failed or cancelled); runs on the window's thread.
    virtual void FimDownload(const ResultadoDownload& r) = 0;
    // Stops a running download between blocks; its end then reports the cancel.
    void Cancela() { cancelado_ = true; }
    InstaladorAtualizacao& InstaladorEditavel() { return instalador_; }
    // Checks the file once more and starts the installer; on success the program ends. Empty when started.
    std::string IniciaInstalador(LancadorProcessos& lancador);

    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    void reject() override { ImageFecharClick(); }

    // The process check the window was given.
    const ProcessoExiste processoExiste;

private:
    void Baixa();

    InstaladorAtualizacao instalador_;
    std::atomic<bool> cancelado_{false};
    bool baixando_ = false;
    bool mostrado_ = false;
    QProgressBar* barra_ = nullptr;
    QLabel* rotulo_ = nullptr;
};

}  // namespace zel
