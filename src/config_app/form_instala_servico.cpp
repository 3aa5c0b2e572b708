/*
 * Asks which account the service shall run under and installs it on a background thread. The radio
 * button decides whether the user field counts, and SpeedButtonInstalarClick turns that choice
 * into one string, empty for the system account. ocupado_ spans the time from the click to the
 * result; the window closes only after success, so a failed attempt can be repeated.
 */
#include "config_app/form_instala_servico.h"

#include <unistd.h>
#include <pwd.h>

#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"
#include "ui_form_instala_servico.h"

namespace zel {

TForm_InstalaServico::TForm_InstalaServico(ServiceControl& servico, QWidget* pai)
    : QDialog(pai), ui_(std::make_unique<Ui::TForm_InstalaServico>()), servico_(servico) {
    ui_->setupUi(this);
    // The account's password is not needed by the service manager here: it is never asked for nor kept.
    ui_->LabelSenha->hide();
    ui_->EditSenha->hide();
    connect(ui_->RadioButtonUsuario, &QRadioButton::toggled, this, [this](bool marcado) {
        if (marcado) {
            // getpwuid returns null when the user id has no entry; the field is then left empty
            // for typing.
            const passwd* pw = getpwuid(getuid());
            ui_->EditUsuario->setText(pw ? QString::fromLocal8Bit(pw->pw_name) : QString());
        } else {
            ui_->EditUsuario->clear();
        }
        ui_->EditUsuario->setEnabled(marcado);
    });
    // Matches the state without a chosen user, since the handler above runs only when the radio
    // button changes.
    ui_->EditUsuario->setEnabled(false);
    connect(ui_->SpeedButtonInstalar, &QPushButton::clicked, this, &TForm_InstalaServico::SpeedButtonInstalarClick);
}

TForm_InstalaServico::~TForm_InstalaServico() = default;

void TForm_InstalaServico::SpeedButtonInstalarClick() {
    if (ocupado_) return;
    std::string usuario;
    if (ui_->RadioButtonUsuario->isChecked()) {
        usuario = ui_->EditUsuario->text().trimmed().toStdString();
        if (usuario.empty()) {
            DialogosAtuais().Mensagem(this, "Informe o Usuário!");
            return;
        }
    }
    ocupado_ = true;
    ui_->SpeedButtonInstalar->setEnabled(false);
    setCursor(Qt::WaitCursor);
    // The worker gets the service pointer and a copy of the name, and touches no widget; the
    // second lambda does that.
    EmSegundoPlano<ResultadoServico>(this, [servico = &servico_, usuario] { return servico->Instala(usuario); },
                                     [this](ResultadoServico r) {
        ocupado_ = false;
        unsetCursor();
        ui_->SpeedButtonInstalar->setEnabled(true);
        if (!r.ok) {
            DialogosAtuais().Mensagem(this, "Não foi possível instalar o serviço:\n" + r.mensagem, TipoDialogo::Erro);
            return;
        }
        DialogosAtuais().Mensagem(this, "Serviço instalado!");
        accept();
    });
}

}  // namespace zel
