/*
 * Takes the user from a finished download to the started installer. The base class runs the
 * download and reports its end to FimDownload, which offers the start button on success or shows
 * the error. BitBtnAtualizarClick then passes a chain of checks and questions before
 * IniciaInstalador, and a refusal or failure at one stops there. ImageFecharClick and FimDownload
 * share fecharAoTerminar_, which delays a close asked for during a download.
 */
#include "config_app/form_atualizar_fmx.h"

#include "shared/text.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/qt_text.h"
#include "ui_form_atualizar_fmx.h"

namespace zel {

TFormAtualizarFMX::TFormAtualizarFMX(OfertaAtualizacao oferta, const AjustesInstalacao& ajustes,
                                     LancadorProcessos& lancador, ProcessoExiste processos, QWidget* pai)
    : JanelaDownloadInstalador(std::move(oferta), ajustes, std::move(processos), pai), ui_(std::make_unique<Ui::TFormAtualizarFMX>()),
      lancador_(lancador) {
    ui_->setupUi(this);
    // Needs setupUi first, since the progress bar and the label exist only from then on.
    MostraProgressoEm(ui_->pbProgresso, ui_->lblStatus);
    ui_->BitBtnAtualizar->setVisible(false);
    connect(ui_->BitBtnAtualizar, &QPushButton::clicked, this, &TFormAtualizarFMX::BitBtnAtualizarClick);
    connect(ui_->ImageFechar, &QPushButton::clicked, this, &TFormAtualizarFMX::ImageFecharClick);
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
TFormAtualizarFMX::~TFormAtualizarFMX() = default;

void TFormAtualizarFMX::FimDownload(const ResultadoDownload& r) {
    // A close was asked for while the worker ran, so the result no longer matters: even a complete
    // download is deleted and its button never appears.
    if (fecharAoTerminar_) {
        InstaladorEditavel().Apaga();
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
    if (!Instalador().Baixado()) {
        DialogosAtuais().Mensagem(this, "O arquivo não foi encontrado.");
        return;
    }
    if (!DialogosAtuais().Pergunta(this, "Iniciar Atualização?")) return;
    // The signature is checked here and once more right before the start.
    if (const std::string erro = Instalador().Confere(); !erro.empty()) {
        ui_->lblStatus->setText(ParaQString("O instalador não foi iniciado: " + erro));
        ui_->BitBtnAtualizar->setVisible(false);
        return;
    }
    if (processoExiste("ZelBackupTask.exe") &&
        !DialogosAtuais().Pergunta(this, "Existem backups em andamento!\n\nInciar Atualização?"))
        return;
    // An empty text means no error was reported, so the label changes only on failure.
    if (const std::string erro = IniciaInstalador(lancador_); !erro.empty())
        ui_->lblStatus->setText(ParaQString("O instalador não foi iniciado: " + erro));
}

void TFormAtualizarFMX::ImageFecharClick() {
    if (Baixando()) {
        // Stopped between blocks; the window closes and the file goes once the worker has returned.
        Cancela();
        fecharAoTerminar_ = true;
        return;
    }
    InstaladorEditavel().Apaga();
    QDialog::reject();
}

}  // namespace zel
