#include "shared_qt/painel_aguarde.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <stdexcept>

#include "shared_qt/estilo.h"

namespace zel {
namespace {

// The panel lies beside the part it covers, over it: so that part can be disabled without the panel.
QWidget* PaiDoCoberto(QWidget* coberto) {
    if (!coberto || !coberto->parentWidget()) throw std::invalid_argument("PainelAguarde cobre uma parte da janela");
    return coberto->parentWidget();
}

}  // namespace

PainelAguarde::PainelAguarde(QWidget* coberto) : QWidget(PaiDoCoberto(coberto)), coberto_(coberto) {
    setObjectName("CoberturaAguarde");
    setFocusPolicy(Qt::StrongFocus);
    auto* fora = new QVBoxLayout(this);
    auto* painel = new QFrame(this);
    PanelAguarde = painel;
    painel->setObjectName("PanelAguarde");
    painel->setFrameShape(QFrame::StyledPanel);
    painel->setAutoFillBackground(true);
    painel->setMinimumSize(240, 70);
    auto* dentro = new QVBoxLayout(painel);
    LabelAguarde = new QLabel("Aguarde", painel);
    LabelAguarde->setObjectName("LabelAguarde");
    LabelAguarde->setAlignment(Qt::AlignCenter);
    LabelAguarde->setMargin(12);
    Destaca(LabelAguarde, 1.3);
    dentro->addWidget(LabelAguarde);
    fora->addWidget(painel, 0, Qt::AlignCenter);
    coberto->installEventFilter(this);
    hide();
}

void PainelAguarde::Cobre() {
    if (coberto_) setGeometry(coberto_->geometry());
}

bool PainelAguarde::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == coberto_ && (evento->type() == QEvent::Resize || evento->type() == QEvent::Move)) Cobre();
    return QWidget::eventFilter(objeto, evento);
}

void PainelAguarde::Mostra(const QString& texto) {
    LabelAguarde->setText(texto);
    if (isVisible()) return;
    Cobre();
    // The focus leaves the covered part before it is disabled, so it does not wander to the window's buttons; a
    // focus elsewhere in the window (a list the user moves through) stays where it is.
    QWidget* foco = window()->focusWidget();
    const bool tomaFoco = !foco || NaParteCoberta(foco);
    focoAnterior_ = tomaFoco ? foco : nullptr;
    show();
    raise();
    if (tomaFoco) setFocus();
    if (coberto_) {
        cobertoDesabilitado_ = !coberto_->isEnabledTo(coberto_->parentWidget());
        coberto_->setEnabled(false);
    }
}

void PainelAguarde::DefineTexto(const QString& texto) { LabelAguarde->setText(texto); }

void PainelAguarde::Esconde() {
    if (!isVisible()) return;
    // The focus goes back only when the panel still has it: the window may have moved it meanwhile.
    const bool tinhaFoco = window()->focusWidget() == this || !window()->focusWidget();
    if (coberto_ && !cobertoDesabilitado_) coberto_->setEnabled(true);
    hide();
    if (tinhaFoco && focoAnterior_) focoAnterior_->setFocus();
}

bool PainelAguarde::NaParteCoberta(const QWidget* w) const {
    return coberto_ && (w == coberto_ || coberto_->isAncestorOf(w));
}

void PainelAguarde::Foca(QWidget* alvo) {
    if (isVisible() && NaParteCoberta(alvo)) {
        // The panel holds the focus for it until it hides.
        focoAnterior_ = alvo;
        setFocus();
    } else {
        alvo->setFocus();
    }
}

void PainelAguarde::keyPressEvent(QKeyEvent* evento) {
    // Escape still reaches the window (its close or cancel), and Tab moves on to the window's buttons before it gets
    // here; every other key stops here.
    if (evento->key() == Qt::Key_Escape) {
        evento->ignore();
        return;
    }
    evento->accept();
}

void PainelAguarde::mousePressEvent(QMouseEvent* evento) { evento->accept(); }

}  // namespace zel
