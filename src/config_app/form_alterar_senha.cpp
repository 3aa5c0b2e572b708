/*
 * Connects the password dialog's buttons to the login functions and turns their result into a
 * message or a closed dialog. Both handlers follow one path: a refused result shows its message
 * and leaves the dialog open, a success sets alterou and accepts. Exceptions end in an error
 * dialog here, because they must not escape into Qt's event loop.
 */
#include "config_app/form_alterar_senha.h"

#include "config_app/login.h"
#include "shared_qt/dialogos.h"
#include "ui_form_alterar_senha.h"

namespace zel {

TForm_AlterarSenha::TForm_AlterarSenha(TDMConexao& modulo, QWidget* pai)
    : QDialog(pai), ui_(std::make_unique<Ui::TForm_AlterarSenha>()), modulo_(modulo) {
    ui_->setupUi(this);
    // CustomizeWindowHint switches off the default title bar buttons, leaving the title alone.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    connect(ui_->SpeedButtonAlterar, &QPushButton::clicked, this, &TForm_AlterarSenha::SpeedButtonAlterarClick);
    connect(ui_->SpeedButtonRemover, &QPushButton::clicked, this, &TForm_AlterarSenha::SpeedButtonRemoverClick);
    connect(ui_->SpeedButtonCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because unique_ptr needs the complete Ui type to delete it.
TForm_AlterarSenha::~TForm_AlterarSenha() = default;

void TForm_AlterarSenha::SpeedButtonAlterarClick() {
    try {
        const ResultadoSenha r =
            AlteraSenha(modulo_, ui_->EditSenhaAtual->text().toStdString(), ui_->EditNovaSenha->text().toStdString(),
                        ui_->EditConfirmacao->text().toStdString());
        if (!r.ok) {
            DialogosAtuais().Mensagem(this, r.mensagem);
            return;
        }
        alterou = true;
        accept();
    } catch (const std::exception& e) {
        DialogosAtuais().Erro(this, "Form_AlterarSenha", kTituloErroInesperado, e.what(), true);
    }
}

void TForm_AlterarSenha::SpeedButtonRemoverClick() {
    try {
        // The current password is checked before the question, so a wrong one never reaches
        // RemoveSenha.
        const ResultadoSenha r = ConfereSenhaAtual(modulo_, ui_->EditSenhaAtual->text().toStdString());
        if (!r.ok) {
            DialogosAtuais().Mensagem(this, r.mensagem);
            return;
        }
        if (!DialogosAtuais().Pergunta(this, "Remover a senha atual?")) return;
        RemoveSenha(modulo_);
        // Set after the removal, so an exception from RemoveSenha leaves it false.
        alterou = true;
        DialogosAtuais().Mensagem(this, "Senha removida com sucesso.");
        accept();
    } catch (const std::exception& e) {
        DialogosAtuais().Erro(this, "Form_AlterarSenha", kTituloErroInesperado, e.what(), true);
    }
}

}  // namespace zel
