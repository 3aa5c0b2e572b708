/*
 * Drives the window from download to installer start. The base class downloads and calls
 * FimDownload, which either shows the failure, installs directly in automatic mode, or offers the
 * button. From then on a timer keeps the list of programs still running, and the button is enabled
 * only while that list is empty. Both the button and the automatic path end in Instala, and
 * DownloadCancelado records a refusal so that it is not taken for an error.
 */
#include "tray/form_atualizar_tray.h"

#include <QTimer>

#include "platform/system.h"
#include "shared/text.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/qt_text.h"
#include "ui_form_atualizar_tray.h"

namespace zel {

namespace {
// The programs that must end before the installer replaces them, by their Windows names.
constexpr const char* kProgramasAEncerrar[] = {"ZelBackup.exe", "ZelBackupTask.exe"};
}  // namespace

// The offer is passed to the base without std::move because url is read from it afterwards.
TFormAtualizarTray::TFormAtualizarTray(OfertaAtualizacao oferta, const AjustesInstalacao& ajustes,
                                       LancadorProcessos& lancador, ProcessoExiste processos, bool automatico,
                                       QWidget* pai)
    : JanelaDownloadInstalador(oferta, ajustes, std::move(processos), pai), url(oferta.instalador.url),
      automatizado(automatico), ui_(std::make_unique<Ui::TFormAtualizarTray>()), lancador_(lancador) {
    ui_->setupUi(this);
    MostraProgressoEm(ui_->pbProgresso, ui_->lblStatus);
    ui_->BitBtnAtualizar->setVisible(false);
    ui_->ListBox->setVisible(false);
    TimerPesquisa = new QTimer(this);
    TimerPesquisa->setObjectName("TimerPesquisa");
    TimerPesquisa->setInterval(kTimerPesquisa);
    connect(TimerPesquisa, &QTimer::timeout, this, &TFormAtualizarTray::TimerPesquisaTimer);
    connect(ui_->BitBtnAtualizar, &QPushButton::clicked, this, &TFormAtualizarTray::BitBtnAtualizarClick);
    connect(ui_->ImageFechar, &QPushButton::clicked, this, &TFormAtualizarTray::ImageFecharClick);
    // Released once closed, never inside its own handler.
    connect(this, &QDialog::finished, this, [this] {
        // Stopped here because deleteLater frees the window only when control is back in the event
        // loop.
        TimerPesquisa->stop();
        deleteLater();
    });
}

TFormAtualizarTray::~TFormAtualizarTray() = default;

void TFormAtualizarTray::FimDownload(const ResultadoDownload& r) {
    ui_->BitBtnAtualizar->setVisible(false);
    if (!r.ok) {
        ui_->pbProgresso->setVisible(false);
        if (DownloadCancelado) {
            ui_->lblStatus->setText("Download cancelado!");
        } else if (automatizado) {
            // Nobody asked for this download, so a failure closes the window without a message.
            QDialog::reject();
        } else {
            ui_->lblStatus->setText(ParaQString("Erro ao realizar download! " + UmaLinha(r.erro)));
        }
        return;
    }
    // The click handler requires the bar to stand at its maximum, so it is set to 100 of 100 even
    // though it is then hidden.
    ui_->pbProgresso->setRange(0, 100);
    ui_->pbProgresso->setValue(100);
    ui_->pbProgresso->setVisible(false);
    raise();
    activateWindow();
    // Called once by hand, since the first tick comes only after 3000 ms and the list and button
    // state are needed now.
    TimerPesquisaTimer();
    TimerPesquisa->start();
    if (!automatizado) {
        ui_->BitBtnAtualizar->setVisible(true);
        return;
    }
    // A cancel can arrive when the last block is already in, so the download succeeds; the
    // installer must still not start by itself.
    if (DownloadCancelado) return;
    if (processoExiste("ZelBackupTask.exe") &&
        !DialogosAtuais().Pergunta(this, "Existem backups em andamento!!\n\nProsseguir com a atualização?")) {
        DownloadCancelado = true;
        // The next tick would overwrite the status text set below.
        TimerPesquisa->stop();
        ui_->lblStatus->setText("Instalação cancelada!");
        return;
    }
    Instala();
}

void TFormAtualizarTray::Instala() {
    // The signature is checked once more right before the start; a refused file stays refused.
    const std::string erro = IniciaInstalador(lancador_);
    // An empty text means the installer was started. Otherwise the timer stops, so the reason
    // stays readable, and the button goes, so it cannot be tried again from here.
    if (erro.empty()) return;
    TimerPesquisa->stop();
    ui_->BitBtnAtualizar->setVisible(false);
    ui_->lblStatus->setText(ParaQString("O instalador não foi iniciado: " + erro));
}

void TFormAtualizarTray::TimerPesquisaTimer() {
    try {
        for (const char* programa : kProgramasAEncerrar) {
            const QString nome = ParaQString(NomeArquivoPrograma(programa));
            const auto achados = ui_->ListBox->findItems(nome, Qt::MatchExactly);
            if (processoExiste(programa)) {
                if (achados.isEmpty()) ui_->ListBox->addItem(nome);
            } else {
                // Deleting a QListWidgetItem also takes it out of its list, so the count below is
                // already right.
                qDeleteAll(achados);
            }
        }
        const bool haProgramas = ui_->ListBox->count() > 0;
        ui_->BitBtnAtualizar->setEnabled(!haProgramas);
        ui_->lblStatus->setText(haProgramas ? "Encerre as aplicaões acima antes de prosseguir." : "Clique em atualizar.");
        ui_->ListBox->setVisible(haProgramas);
    } catch (...) {
    }
}

void TFormAtualizarTray::BitBtnAtualizarClick() {
    if (Baixando() || !ui_->BitBtnAtualizar->isEnabled()) return;
    // Needs both a finished download and the full bar that FimDownload sets on success.
    if (!Instalador().Baixado() || ui_->pbProgresso->value() != ui_->pbProgresso->maximum()) return;
    if (!DialogosAtuais().Pergunta(this, "Iniciar Atualização?")) return;
    Instala();
}

void TFormAtualizarTray::ImageFecharClick() {
    if (Baixando() && !DownloadCancelado) {
        // Stopped between blocks; the end of the download then shows "Download cancelado!".
        DownloadCancelado = true;
        Cancela();
        return;
    }
    // The worker is still stopping after a cancel, and the window must not be destroyed under it.
    if (Baixando()) return;  // closes once the worker has returned (a second click then)
    QDialog::reject();
}

}  // namespace zel
