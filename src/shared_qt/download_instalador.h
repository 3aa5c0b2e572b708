#pragma once
// The offered installer downloaded on a worker for a download window: progress and the end come back on the
// window's thread; a cancel stops the download between blocks; going away waits for the worker, then deletes the
// file. The configuration program's and the tray's download windows both use it.
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>

#include "shared/atualizacao_instalador.h"

class QLabel;
class QProgressBar;

namespace zel {

class DownloadInstalador : public QObject {
    Q_OBJECT
public:
    DownloadInstalador(OfertaAtualizacao oferta, const AjustesInstalacao& ajustes, QObject* pai = nullptr);
    ~DownloadInstalador() override;

    // Starts the download; aoProgredir and aoTerminar run on this object's thread.
    void Inicia(std::function<void(uint64_t recebidos, uint64_t total)> aoProgredir,
                std::function<void(const ResultadoDownload&)> aoTerminar);
    // Stops a running download between blocks (its end then reports the cancel).
    void Cancela() { cancelado_ = true; }
    bool Baixando() const { return baixando_; }
    InstaladorAtualizacao& Instalador() { return instalador_; }
    const InstaladorAtualizacao& Instalador() const { return instalador_; }

private:
    InstaladorAtualizacao instalador_;
    std::atomic<bool> cancelado_{false};
    bool baixando_ = false;
};

// The bar and the label of a download: the percentage, or a busy bar and the bytes received when no size is known.
void MostraProgressoDownload(QProgressBar* barra, QLabel* rotulo, uint64_t recebidos, uint64_t total);

}  // namespace zel
