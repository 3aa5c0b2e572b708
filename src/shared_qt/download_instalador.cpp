/*
 * Downloads an installer on a worker thread while the window shows progress, then starts it on
 * request. The first show begins the download; the worker queues its progress to the window's
 * thread, and the thread's end leads to FimDownload there. The two threads share the atomic cancel
 * flag and the result object, which the window reads once the worker is done. The subclass must
 * call MostraProgressoEm before the first show, because the bar and label are used unchecked.
 */
#include "shared_qt/download_instalador.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <memory>

#include "shared_qt/qt_text.h"

namespace zel {

JanelaDownloadInstalador::JanelaDownloadInstalador(OfertaAtualizacao oferta, const AjustesInstalacao& ajustes,
                                                   ProcessoExiste processos, QWidget* pai)
    : QDialog(pai), processoExiste(std::move(processos)), instalador_(std::move(oferta), ajustes) {
    encerraAplicacao = [] { QCoreApplication::quit(); };
}

JanelaDownloadInstalador::~JanelaDownloadInstalador() {
    // A download still under way stops at the cancel flag and is joined before the file goes.
    cancelado_ = true;
    // The worker uses instalador_ and cancelado_, so both must outlive it.
    for (QThread* t : findChildren<QThread*>()) t->wait();
    instalador_.Apaga();
}

void JanelaDownloadInstalador::MostraProgressoEm(QProgressBar* barra, QLabel* rotulo) {
    barra_ = barra;
    rotulo_ = rotulo;
}

void JanelaDownloadInstalador::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // A window hidden and shown again does not start a second download.
    if (mostrado_) return;
    mostrado_ = true;
    Baixa();
}

void JanelaDownloadInstalador::Baixa() {
    baixando_ = true;
    cancelado_ = false;
    barra_->setVisible(true);
    barra_->setRange(0, 100);
    barra_->setValue(0);
    rotulo_->setText("Baixando atualização (0%)");
    // Shared by the worker, which fills it, and the end handler, which reads it after the wait.
    auto resultado = std::make_shared<ResultadoDownload>();
    QThread* trabalho = QThread::create([this, resultado] {
        *resultado = instalador_.Baixa(
            [this](uint64_t recebidos, uint64_t total) {
                QMetaObject::invokeMethod(this, [this, recebidos, total] {
                    // A progress step arriving after the end is dropped, so it cannot overwrite
                    // what FimDownload showed.
                    if (!baixando_) return;
                    if (total > 0) {
                        barra_->setRange(0, 100);
                        // 30 of 120 bytes gives 25.
                        barra_->setValue(static_cast<int>(recebidos * 100 / total));
                    } else {
                        barra_->setRange(0, 0);  // no size announced: a busy bar
                    }
                    rotulo_->setText(ParaQString("Baixando atualização (" + TextoProgresso(recebidos, total) + ")"));
                }, Qt::QueuedConnection);
            },
            &cancelado_);
    });
    trabalho->setParent(this);
    connect(trabalho, &QThread::finished, this, [this, trabalho, resultado] {
        trabalho->wait();
        trabalho->deleteLater();
        // Cleared before FimDownload, so that the subclass can close the window from there without
        // closeEvent refusing.
        baixando_ = false;
        FimDownload(*resultado);
    });
    trabalho->start();
}

std::string JanelaDownloadInstalador::IniciaInstalador(LancadorProcessos& lancador) {
    const std::string erro = instalador_.Inicia(lancador);
    // The installer replaces the programs: this one ends.
    if (erro.empty() && encerraAplicacao) encerraAplicacao();
    return erro;
}

void JanelaDownloadInstalador::closeEvent(QCloseEvent* evento) {
    if (baixando_) {
        evento->ignore();
        ImageFecharClick();
        return;
    }
    QDialog::closeEvent(evento);
}

}  // namespace zel
