#include "shared_qt/download_instalador.h"

#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <memory>

#include "shared_qt/qt_text.h"

namespace zel {

DownloadInstalador::DownloadInstalador(OfertaAtualizacao oferta, const AjustesInstalacao& ajustes, QObject* pai)
    : QObject(pai), instalador_(std::move(oferta), ajustes) {}

DownloadInstalador::~DownloadInstalador() {
    // A download still under way stops at the cancel flag and is joined before the file goes.
    cancelado_ = true;
    for (QThread* t : findChildren<QThread*>()) t->wait();
    instalador_.Apaga();
}

void DownloadInstalador::Inicia(std::function<void(uint64_t, uint64_t)> aoProgredir,
                                std::function<void(const ResultadoDownload&)> aoTerminar) {
    if (baixando_) return;
    baixando_ = true;
    cancelado_ = false;
    auto resultado = std::make_shared<ResultadoDownload>();
    QThread* trabalho = QThread::create([this, resultado, aoProgredir] {
        *resultado = instalador_.Baixa(
            [this, aoProgredir](uint64_t recebidos, uint64_t total) {
                QMetaObject::invokeMethod(this, [aoProgredir, recebidos, total] { aoProgredir(recebidos, total); },
                                          Qt::QueuedConnection);
            },
            &cancelado_);
    });
    trabalho->setParent(this);
    connect(trabalho, &QThread::finished, this, [this, trabalho, resultado, aoTerminar] {
        trabalho->wait();
        trabalho->deleteLater();
        baixando_ = false;
        aoTerminar(*resultado);
    });
    trabalho->start();
}

void MostraProgressoDownload(QProgressBar* barra, QLabel* rotulo, uint64_t recebidos, uint64_t total) {
    if (total > 0) {
        barra->setRange(0, 100);
        barra->setValue(static_cast<int>(recebidos * 100 / total));
    } else {
        barra->setRange(0, 0);  // no size announced: a busy bar
    }
    rotulo->setText(ParaQString("Baixando atualização (" + TextoProgresso(recebidos, total) + ")"));
}

}  // namespace zel
