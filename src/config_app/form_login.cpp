/*
 * Asks for user and password and hands the accepted user name to the caller. SpeedButtonOkClick
 * checks the input with VerificaLogin, and only an Ok result stores the name and closes the window
 * as accepted. Every other outcome shows a message and leaves the window open for another try, or
 * the user cancels.
 */
#include "config_app/form_login.h"

#include <QKeyEvent>
#include <QLinearGradient>

#include "config_app/login.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/estilo.h"
#include "ui_form_login.h"

namespace zel {

TForm_Login::TForm_Login(TDMConexao& modulo, QWidget* pai)
    : QDialog(pai), ui_(std::make_unique<Ui::TForm_Login>()), modulo_(modulo) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setObjectName("TForm_Login");
    // The background picture of the design: a blue gradient behind the two fields.
    QPalette paleta = palette();
    // The gradient runs from y 0 to 190; Qt pads it, so anything lower keeps the darker end
    // colour.
    QLinearGradient gradiente(0, 0, 0, 190);
    gradiente.setColorAt(0, QColor(0x1f, 0x5f, 0xa8));
    gradiente.setColorAt(1, QColor(0x0d, 0x35, 0x63));
    paleta.setBrush(QPalette::Window, gradiente);
    setPalette(paleta);
    setAutoFillBackground(true);
    Destaca(ui_->LabelTitulo, 1.5);
    ColoreTexto(ui_->LabelTitulo, Qt::white);
    ColoreTexto(ui_->SpeedButtonCancelar, Qt::white);
    Destaca(ui_->EditLogin);
    // The buttons are QToolButtons, which cannot be a dialog's default button, so Enter is wired
    // by hand: first to the password, then to the check.
    connect(ui_->EditLogin, &QLineEdit::returnPressed, this, [this] { ui_->EditSenha->setFocus(); });
    connect(ui_->EditSenha, &QLineEdit::returnPressed, this, &TForm_Login::SpeedButtonOkClick);
    connect(ui_->SpeedButtonOk, &QToolButton::clicked, this, &TForm_Login::SpeedButtonOkClick);
    connect(ui_->SpeedButtonCancelar, &QToolButton::clicked, this, &QDialog::reject);
    ui_->EditLogin->setFocus();
}

TForm_Login::~TForm_Login() = default;

void TForm_Login::keyPressEvent(QKeyEvent* evento) {
    if (evento->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(evento);
}

void TForm_Login::SpeedButtonOkClick() {
    const std::string usuario = ui_->EditLogin->text().toStdString();
    try {
        const ResultadoLogin r = VerificaLogin(modulo_, usuario, ui_->EditSenha->text().toStdString());
        if (r != ResultadoLogin::Ok) {
            DialogosAtuais().Mensagem(this, MensagemLogin(r));
            return;
        }
        // Set only here, which is why an empty name tells LoginUsuario's caller that the login was
        // cancelled.
        usuario_ = usuario;
        accept();
    } catch (const std::exception& e) {
        DialogosAtuais().Erro(this, "Form_Login", kTituloErroInesperado, e.what(), true);
    }
}

std::string LoginUsuario(TDMConexao& modulo, QWidget* pai) {
    TForm_Login janela(modulo, pai);
    janela.exec();
    return janela.UsuarioLogado();
}

}  // namespace zel
