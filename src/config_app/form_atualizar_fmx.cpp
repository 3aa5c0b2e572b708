#include "config_app/form_atualizar_fmx.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QThread>

#include "platform/system.h"
#include "shared/text.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/qt_text.h"
#include "ui_form_atualizar_fmx.h"

namespace zel {

TFormAtualizarFMX::TFormAtualizarFMX(OfertaAtualizacao oferta, const AjustesInstalacao& ajustes,
                                     LancadorProcessos& lancador, QWidget* pai)
    : QDialog(pai), ui_(std::make_unique<Ui::TFormAtualizarFMX>()), instalador_(std::move(oferta), ajustes),
      lancador_(lancador) {
    ui_->setupUi(this);
    ui_->BitBtnAtualizar->setVisible(false);
    runnerEmExecucao = [] { return ProcessExists("ZelBackupTask.exe"); };
    encerraAplicacao = [] { QCoreApplication::quit(); };
    connect(ui_->BitBtnAtualizar, &QPushButton::clicked, this, &TFormAtualizarFMX::BitBtnAtualizarClick);
    connect(ui_->ImageFechar, &QPushButton::clicked, this, &TFormAtualizarFMX::ImageFecharClick);
}

TFormAtualizarFMX::~TFormAtualizarFMX() {
    // A download still under way stops at the cancel flag and is joined before the file goes.
    cancelado_ = true;
    for (QThread* t : findChildren<QThread*>()) t->wait();
    instalador_.Apaga();
}

void TFormAtualizarFMX::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (mostrado_) return;
    mostrado_ = true;
    Baixa();
}

void TFormAtualizarFMX::Baixa() {
    baixando_ = true;
    cancelado_ = false;
    ui_->pbProgresso->setVisible(true);
    ui_->pbProgresso->setRange(0, 100);
    ui_->pbProgresso->setValue(0);
    ui_->lblStatus->setText("Baixando atualização (0%)");
    auto resultado = std::make_shared<ResultadoDownload>();
    QThread* trabalho = QThread::create([this, resultado] {
        *resultado = instalador_.Baixa(
            [this](uint64_t recebidos, uint64_t total) {
                QMetaObject::invokeMethod(this, [this, recebidos, total] { Progresso(recebidos, total); },
                                          Qt::QueuedConnection);
            },
            &cancelado_);
    });
    trabalho->setParent(this);
    connect(trabalho, &QThread::finished, this, [this, trabalho, resultado] {
        trabalho->wait();
        trabalho->deleteLater();
        FimDownload(*resultado);
    });
    trabalho->start();
}

void TFormAtualizarFMX::Progresso(uint64_t recebidos, uint64_t total) {
    if (!baixando_) return;
    if (total > 0) {
        ui_->pbProgresso->setValue(static_cast<int>(recebidos * 100 / total));
    } else {
        ui_->pbProgresso->setRange(0, 0);  // no size announced: a busy bar
    }
    ui_->lblStatus->setText(ParaQString("Baixando atualização (" + TextoProgresso(recebidos, total) + ")"));
}

void TFormAtualizarFMX::FimDownload(const ResultadoDownload& r) {
    baixando_ = false;
    if (fecharAoTerminar_) {
        instalador_.Apaga();
        fecharAoTerminar_ = false;
        QDialog::reject();
        return;
    }
    if (r.ok) {
        ui_->pbProgresso->setRange(0, 100);
        ui_->pbProgresso->setValue(100);
        ui_->lblStatus->setText("Download concluído. Clique em Atualizar para prosseguir.");
        ui_->BitBtnAtualizar->setVisible(true);
        ui_->BitBtnAtualizar->setFocus();
    } else {
        ui_->lblStatus->setText(ParaQString("Erro ao realizar download! " + UmaLinha(r.erro)));
        ui_->pbProgresso->setVisible(false);
        ui_->BitBtnAtualizar->setVisible(false);
    }
}

void TFormAtualizarFMX::BitBtnAtualizarClick() {
    if (baixando_) return;
    if (!instalador_.Baixado()) {
        DialogosAtuais().Mensagem(this, "O arquivo não foi encontrado.");
        return;
    }
    if (!DialogosAtuais().Pergunta(this, "Iniciar Atualização?")) return;
    // The signature is checked again right before the start (Inicia checks it once more).
    if (const std::string erro = instalador_.Confere(); !erro.empty()) {
        ui_->lblStatus->setText(ParaQString("O instalador não foi iniciado: " + erro));
        ui_->BitBtnAtualizar->setVisible(false);
        return;
    }
    if (runnerEmExecucao && runnerEmExecucao() &&
        !DialogosAtuais().Pergunta(this, "Existem backups em andamento!\n\nInciar Atualização?"))
        return;
    const std::string erro = instalador_.Inicia(lancador_);
    if (!erro.empty()) {
        ui_->lblStatus->setText(ParaQString("O instalador não foi iniciado: " + erro));
        return;
    }
    // The installer replaces the programs: this one ends.
    if (encerraAplicacao) encerraAplicacao();
}

void TFormAtualizarFMX::ImageFecharClick() {
    if (baixando_) {
        // Stopped between blocks; the window closes and the file goes once the worker has returned.
        cancelado_ = true;
        fecharAoTerminar_ = true;
        return;
    }
    instalador_.Apaga();
    QDialog::reject();
}

void TFormAtualizarFMX::reject() { ImageFecharClick(); }

void TFormAtualizarFMX::closeEvent(QCloseEvent* evento) {
    if (baixando_) {
        evento->ignore();
        ImageFecharClick();
        return;
    }
    instalador_.Apaga();
    QDialog::closeEvent(evento);
}

}  // namespace zel
