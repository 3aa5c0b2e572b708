#include "shared_qt/painel_aguarde.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "shared_qt/estilo.h"

namespace zel {

PainelAguarde::PainelAguarde(QWidget* coberto) : QWidget(coberto) {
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
    if (parentWidget()) setGeometry(parentWidget()->rect());
}

bool PainelAguarde::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == parentWidget() && evento->type() == QEvent::Resize) Cobre();
    return QWidget::eventFilter(objeto, evento);
}

void PainelAguarde::Mostra(const QString& texto) {
    LabelAguarde->setText(texto);
    if (isVisible()) return;
    Cobre();
    focoAnterior_ = window()->focusWidget();
    show();
    raise();
    setFocus();
}

void PainelAguarde::DefineTexto(const QString& texto) { LabelAguarde->setText(texto); }

void PainelAguarde::Esconde() {
    if (!isVisible()) return;
    // The focus goes back only when the panel still has it: the window may have moved it meanwhile.
    const bool tinhaFoco = window()->focusWidget() == this || !window()->focusWidget();
    hide();
    if (tinhaFoco && focoAnterior_) focoAnterior_->setFocus();
}

void PainelAguarde::keyPressEvent(QKeyEvent* evento) {
    // Escape still reaches the window (its close or cancel); every other key stops here.
    if (evento->key() == Qt::Key_Escape) {
        evento->ignore();
        return;
    }
    evento->accept();
}

void PainelAguarde::mousePressEvent(QMouseEvent* evento) { evento->accept(); }

}  // namespace zel
