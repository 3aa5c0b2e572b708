/*
 * Shows one notification as a small frameless window that does not take the focus. It closes by
 * its timer, the close button, Escape or a click on the message, and all of these meet in
 * closeEvent, which announces the end once through fechada. A click on the message also hands the
 * stored address to abreAtualizacao. Qt deletes the window after it closes, so its creator must
 * not keep using the pointer.
 */
#include "tray/form_ballon_hint.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <algorithm>

#include "shared_qt/qt_text.h"
#include "tray/icones_bandeja.h"
#include "tray/notificacoes.h"
#include "ui_form_ballon_hint.h"

namespace zel {

TFormBallonHint::TFormBallonHint(int Tipo, const std::string& Titulo, const std::string& Mensagem,
                                 const std::string& Url, int duracao_milisegundos, QWidget* pai)
    : QFrame(pai, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      ui_(std::make_unique<Ui::TFormBallonHint>()) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    setWindowTitle(ParaQString(Titulo));

    TipoExecucao = Tipo;
    const std::pair<QLabel*, int> imagens[] = {{ui_->ImageInfo, kInformacao},
                                                {ui_->ImageErro, kErro},
                                                {ui_->ImageAlerta, kAlerta},
                                                {ui_->ImageUpdate, kAtualizacao},
                                                {ui_->ImageMensagem, kMensagem}};
    // All five icons are prepared, but only the one matching Tipo is shown; an unknown Tipo shows
    // none.
    for (const auto& [imagem, tipo] : imagens) {
        imagem->setPixmap(ImagemNotificacao(tipo, devicePixelRatioF()));
        imagem->setFixedSize(18, 18);
        imagem->setVisible(tipo == Tipo);
    }
    QFont negrito = ui_->LabelDescricao->font();
    negrito.setBold(true);
    ui_->LabelDescricao->setFont(negrito);
    ui_->LabelDescricao->setText(ParaQString(Titulo));
    // One line, whole.
    ui_->LabelDescricao->setMinimumWidth(ui_->LabelDescricao->fontMetrics().horizontalAdvance(ui_->LabelDescricao->text()));
    ui_->LabelMensagem->setText(ParaQString(Mensagem));
    // QLabel has no clicked signal, so the click is caught in eventFilter.
    ui_->LabelMensagem->installEventFilter(this);
    url_acao = Url;
    connect(ui_->ButtonFechar, &QToolButton::clicked, this, &QWidget::close);

    Timer = new QTimer(this);
    Timer->setObjectName("Timer");
    Timer->setSingleShot(true);
    Timer->setInterval(duracao_milisegundos);
    connect(Timer, &QTimer::timeout, this, &QWidget::close);
    // A duration of zero or less leaves the notification open until the user closes it.
    if (duracao_milisegundos > 0) Timer->start();
}

TFormBallonHint::~TFormBallonHint() = default;

void TFormBallonHint::AjustaTamanho(int larguraMaxima) {
    // Applies pending style and font first, since the layout is measured right after.
    ensurePolished();
    // At least 334 wide, wider if the content needs it, up to larguraMaxima: content of 500 with a
    // maximum of 400 gives 400, and a maximum of 300 still gives 334.
    const int largura = std::min(std::max(334, layout()->minimumSize().width()), std::max(334, larguraMaxima));
    // Wrapped text grows taller as the width shrinks, so the height is taken for the width just
    // chosen.
    const int altura = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(largura) : sizeHint().height();
    resize(largura, std::max(altura, layout()->minimumSize().height()));
}

void TFormBallonHint::LabelMensagemClick() {
    // Hidden before the callback, so the notification is off the screen however long that takes;
    // close still delivers closeEvent to a hidden window.
    hide();
    if (!url_acao.empty() && abreAtualizacao) abreAtualizacao(url_acao);
    close();
}

bool TFormBallonHint::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == ui_->LabelMensagem && evento->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(evento)->button() == Qt::LeftButton) {
        LabelMensagemClick();
        return true;
    }
    return QFrame::eventFilter(objeto, evento);
}

void TFormBallonHint::keyPressEvent(QKeyEvent* evento) {
    if (evento->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(evento);
}

void TFormBallonHint::closeEvent(QCloseEvent* evento) {
    Timer->stop();
    // Qt can deliver more than one close event to a window, and listeners must hear of the end
    // only once.
    if (!fechada_) {
        fechada_ = true;
        emit fechada();
    }
    evento->accept();
}

}  // namespace zel
