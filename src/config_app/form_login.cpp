#include "config_app/form_login.h"

#include <QKeyEvent>

#include "config_app/login.h"
#include "shared_qt/dialogos.h"
#include "ui_form_login.h"

namespace zel {

TForm_Login::TForm_Login(TDMConexao& modulo, QWidget* pai)
    : QDialog(pai), ui_(std::make_unique<Ui::TForm_Login>()), modulo_(modulo) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setObjectName("TForm_Login");
    setStyleSheet("#TForm_Login { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1f5fa8, stop:1 #0d3563); "
                  "border: 1px solid #0d3563; } #LabelTitulo { color: white; } "
                  "#SpeedButtonCancelar { color: white; }");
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
