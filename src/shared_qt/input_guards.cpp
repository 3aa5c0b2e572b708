#include "shared_qt/input_guards.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QToolButton>

namespace zel {
namespace {

// A wheel event over an unfocused control goes on to the control's parents (the page's scroll area).
class FiltroRoda : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::Wheel) return false;
        auto* controle = qobject_cast<QWidget*>(objeto);
        if (!controle || controle->hasFocus()) return false;
        evento->ignore();
        return true;
    }
};

// Enter and Escape as they reach the window: Enter presses the focused button only, Escape goes to escapeInterno
// first and presses cancelar when that did not use it.
class FiltroGravacao : public QObject {
public:
    FiltroGravacao(QDialog* janela, QAbstractButton* cancelar, std::function<bool()> escapeInterno)
        : QObject(janela), cancelar_(cancelar), escapeInterno_(std::move(escapeInterno)) {}
    bool eventFilter(QObject*, QEvent* evento) override {
        if (evento->type() != QEvent::KeyPress) return false;
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if (tecla->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
        if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
            QWidget* foco = QApplication::focusWidget();
            const bool botao = qobject_cast<QPushButton*>(foco) || qobject_cast<QToolButton*>(foco);
            if (botao && foco->isEnabled() && foco->window() == parent()) static_cast<QAbstractButton*>(foco)->click();
            return true;
        }
        if (tecla->key() == Qt::Key_Escape && cancelar_) {
            if (escapeInterno_ && escapeInterno_()) return true;
            if (cancelar_->isEnabled()) cancelar_->click();
            return true;
        }
        return false;
    }

private:
    QPointer<QAbstractButton> cancelar_;
    std::function<bool()> escapeInterno_;
};

}  // namespace

void ProtegeRodaDoMouse(QWidget* pagina) {
    // One filter per page, found again by its name when the page gets more controls.
    QObject* filtro = pagina->findChild<QObject*>("FiltroRodaDoMouse", Qt::FindDirectChildrenOnly);
    if (!filtro) {
        filtro = new FiltroRoda(pagina);
        filtro->setObjectName("FiltroRodaDoMouse");
    }
    QList<QWidget*> controles;
    for (QComboBox* c : pagina->findChildren<QComboBox*>()) controles << c;
    for (QAbstractSpinBox* s : pagina->findChildren<QAbstractSpinBox*>()) controles << s;
    for (QWidget* controle : controles) {
        // Not WheelFocus: the wheel alone must not give the control the focus.
        controle->setFocusPolicy(Qt::StrongFocus);
        controle->removeEventFilter(filtro);
        controle->installEventFilter(filtro);
    }
}

void TeclasDeGravacao(QDialog* janela, QAbstractButton* gravar, QAbstractButton* cancelar,
                      std::function<bool()> escapeInterno) {
    for (QPushButton* botao : janela->findChildren<QPushButton*>()) {
        botao->setDefault(false);
        botao->setAutoDefault(false);
    }
    janela->installEventFilter(new FiltroGravacao(janela, cancelar, std::move(escapeInterno)));
    auto* atalho = new QShortcut(QKeySequence::Save, janela);
    QObject::connect(atalho, &QShortcut::activated, gravar, [gravar] {
        if (gravar->isEnabled() && gravar->isVisible()) gravar->click();
    });
    if (gravar->toolTip().isEmpty()) {
        QString legenda = gravar->text();
        legenda.remove(QRegularExpression("&(?!&)"));
        gravar->setToolTip(legenda + " (" + QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText) + ")");
    }
}

}  // namespace zel
