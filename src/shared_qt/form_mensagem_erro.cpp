/*
 * Shows an error and, if the user leaves the box ticked, posts it before closing. MensagemErro
 * builds the window, PreparaMensagemErro fills it, and exec blocks until it closes. OK either
 * accepts at once or starts the post on a worker thread, whose end accepts the dialog back on the
 * window's thread.
 */
#include "shared_qt/form_mensagem_erro.h"

#include <QFutureWatcher>
#include <QStyle>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/system.h"
#include "shared/files.h"
#include "shared/web_api.h"
#include "shared_qt/estilo.h"
#include "shared_qt/qt_text.h"
#include "ui_form_mensagem_erro.h"

namespace zel {

std::vector<std::string> CamposErroUsuario(const std::string& formulario, const std::string& mensagem) {
    // A computer with no network address listed sends an empty mac field.
    const auto macs = MacAddressLista();
    return {"sys=ZEL",
            "computador=" + SerialHd(),
            "mac=" + (macs.empty() ? std::string() : macs[0]),
            "formulario=" + formulario,
            "exception=" + mensagem,
            std::string("versao=") + VersaoCompilada()};
}

TFormMensagemErro::TFormMensagemErro(const AcessoApi& api, QWidget* pai) : QDialog(pai), ui_(std::make_unique<Ui::TFormMensagemErro>()) {
    ui_->setupUi(this);
    // Customising the hints with only the title leaves the title bar without a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Destaca(ui_->LabelTopo, 1.3);
    ui_->ImageErro->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    // The lambda holds its own copy of api, so a post under way does not depend on the window or
    // the caller's object. The reply is discarded.
    envia = [api](const std::vector<std::string>& campos) {
        std::string resposta;
        HttpPost(api, "apiexception/add", campos, resposta);
    };
    connect(ui_->SpeedButtonOk, &QPushButton::clicked, this, &TFormMensagemErro::SpeedButtonOkClick);
}

TFormMensagemErro::~TFormMensagemErro() = default;

void TFormMensagemErro::SpeedButtonOkClick() {
    if (enviando_) return;
    // isVisibleTo tells whether the box would show along with the window, so it also answers
    // before the window is shown. A box hidden by mostraEnvio sends nothing, even if ticked.
    if (!ui_->CheckBoxEnviarErro->isVisibleTo(this) || !ui_->CheckBoxEnviarErro->isChecked()) {
        accept();
        return;
    }
    // The post may wait for time-outs: it runs on a worker and the window closes when it ends.
    enviando_ = true;
    ui_->SpeedButtonOk->setEnabled(false);
    auto* observador = new QFutureWatcher<void>(this);
    // Connected before setFuture, so the end of a very quick post is not missed.
    connect(observador, &QFutureWatcher<void>::finished, this, [this] { accept(); });
    // The fields and the function are copied here, so the worker touches no member of the window.
    const auto campos = CamposErroUsuario(formulario, mensagem_erro);
    auto funcao = envia;
    observador->setFuture(QtConcurrent::run([funcao, campos] {
        // A post that throws is dropped, and the window closes just as after a successful one.
        try {
            funcao(campos);
        } catch (...) {
        }
    }));
}

void PreparaMensagemErro(TFormMensagemErro& janela, const std::string& formulario, const std::string& titulo,
                         const std::string& mensagem, bool mostraEnvio) {
    janela.formulario = formulario;
    janela.mensagem_erro = mensagem;
    auto* ui = janela.ui();
    ui->CheckBoxEnviarErro->setVisible(mostraEnvio);
    // An empty titulo keeps the heading drawn in the form.
    if (!titulo.empty()) ui->LabelTopo->setText(ParaQString(titulo));
    ui->LabelFormulario->setText(QString::fromUtf8("Formulário: ") + ParaQString(formulario));
    ui->LabelMensagem->setText(QString::fromUtf8("Mensagem de erro: ") + ParaQString(mensagem));
}

void MensagemErro(const AcessoApi& api, QWidget* dono, const std::string& formulario, const std::string& titulo,
                  const std::string& mensagem, bool mostraEnvio) {
    TFormMensagemErro janela(api, dono);
    PreparaMensagemErro(janela, formulario, titulo, mensagem, mostraEnvio);
    janela.exec();
}

}  // namespace zel
