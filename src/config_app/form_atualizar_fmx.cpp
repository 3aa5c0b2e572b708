#include "config_app/form_atualizar_fmx.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "platform/system.h"
#include "shared/text.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/qt_text.h"
#include "ui_form_atualizar_fmx.h"

namespace zel {

TFormAtualizarFMX::TFormAtualizarFMX(OfertaAtualizacao oferta, const AjustesInstalacao& ajustes,
                                     LancadorProcessos& lancador, QWidget* pai)
    : QDialog(pai), ui_(std::make_unique<Ui::TFormAtualizarFMX>()),
      download_(new DownloadInstalador(std::move(oferta), ajustes, this)), lancador_(lancador) {
    ui_->setupUi(this);
    ui_->BitBtnAtualizar->setVisible(false);
    runnerEmExecucao = [] { return ProcessExists("ZelBackupTask.exe"); };
    encerraAplicacao = [] { QCoreApplication::quit(); };
    connect(ui_->BitBtnAtualizar, &QPushButton::clicked, this, &TFormAtualizarFMX::BitBtnAtualizarClick);
    connect(ui_->ImageFechar, &QPushButton::clicked, this, &TFormAtualizarFMX::ImageFecharClick);
}

TFormAtualizarFMX::~TFormAtualizarFMX() = default;

void TFormAtualizarFMX::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (mostrado_) return;
    mostrado_ = true;
    Baixa();
}

void TFormAtualizarFMX::Baixa() {
    ui_->pbProgresso->setVisible(true);
    ui_->pbProgresso->setRange(0, 100);
    ui_->pbProgresso->setValue(0);
    ui_->lblStatus->setText("Baixando atualização (0%)");
    download_->Inicia([this](uint64_t recebidos, uint64_t total) {
        if (download_->Baixando()) MostraProgressoDownload(ui_->pbProgresso, ui_->lblStatus, recebidos, total);
    }, [this](const ResultadoDownload& r) { FimDownload(r); });
}

void TFormAtualizarFMX::FimDownload(const ResultadoDownload& r) {
    if (fecharAoTerminar_) {
        download_->Instalador().Apaga();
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
    if (Baixando()) return;
    InstaladorAtualizacao& instalador = download_->Instalador();
    if (!instalador.Baixado()) {
        DialogosAtuais().Mensagem(this, "O arquivo não foi encontrado.");
        return;
    }
    if (!DialogosAtuais().Pergunta(this, "Iniciar Atualização?")) return;
    // The signature is checked again right before the start (Inicia checks it once more).
    if (const std::string erro = instalador.Confere(); !erro.empty()) {
        ui_->lblStatus->setText(ParaQString("O instalador não foi iniciado: " + erro));
        ui_->BitBtnAtualizar->setVisible(false);
        return;
    }
    if (runnerEmExecucao && runnerEmExecucao() &&
        !DialogosAtuais().Pergunta(this, "Existem backups em andamento!\n\nInciar Atualização?"))
        return;
    const std::string erro = instalador.Inicia(lancador_);
    if (!erro.empty()) {
        ui_->lblStatus->setText(ParaQString("O instalador não foi iniciado: " + erro));
        return;
    }
    // The installer replaces the programs: this one ends.
    if (encerraAplicacao) encerraAplicacao();
}

void TFormAtualizarFMX::ImageFecharClick() {
    if (Baixando()) {
        // Stopped between blocks; the window closes and the file goes once the worker has returned.
        download_->Cancela();
        fecharAoTerminar_ = true;
        return;
    }
    download_->Instalador().Apaga();
    QDialog::reject();
}

void TFormAtualizarFMX::reject() { ImageFecharClick(); }

void TFormAtualizarFMX::closeEvent(QCloseEvent* evento) {
    if (Baixando()) {
        evento->ignore();
        ImageFecharClick();
        return;
    }
    download_->Instalador().Apaga();
    QDialog::closeEvent(evento);
}

}  // namespace zel
