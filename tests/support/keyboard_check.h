#pragma once
// The keyboard conventions of a window, checked by its tests: every visible button, check box, tab, menu and menu
// item whose caption has letters carries an access key ("&Gravar"), no two of one scope share a key, and every
// visible input has a label pointing at it (its buddy) or a name of its own. Inline: only Qt test programs include it.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <string>
#include <vector>

namespace zel::teste {

// The letter after a single "&" (upper case), or an empty text.
inline QString TeclaDeAcesso(const QString& legenda) {
    for (qsizetype i = 0; i + 1 < legenda.size(); ++i) {
        if (legenda[i] != '&') continue;
        if (legenda[i + 1] == '&') {
            ++i;
            continue;
        }
        return legenda[i + 1].toUpper();
    }
    return {};
}

// The caption as shown: without the access-key marks.
inline QString LegendaVisivel(QString legenda) {
    for (qsizetype i = 0; i < legenda.size(); ++i)
        if (legenda[i] == '&') legenda.remove(i, 1);
    return legenda;
}

inline std::vector<std::string> FaltasDeTeclado(QWidget* janela) {
    std::vector<std::string> faltas;
    const auto temLetra = [](const QString& texto) {
        for (const QChar c : texto)
            if (c.isLetter()) return true;
        return false;
    };
    // One scope: the window's buttons, labels, tabs and menu titles; each menu is a scope of its own.
    QMap<QString, QString> escopoJanela;
    const auto registra = [&](QMap<QString, QString>& escopo, const QString& onde, const QString& legenda) {
        if (!temLetra(legenda)) return;
        const QString tecla = TeclaDeAcesso(legenda);
        if (tecla.isEmpty()) {
            faltas.push_back("sem tecla de acesso: " + onde.toStdString() + " \"" + legenda.toStdString() + "\"");
            return;
        }
        if (escopo.contains(tecla))
            faltas.push_back("tecla " + tecla.toStdString() + " repetida: " + escopo[tecla].toStdString() + " e " +
                             onde.toStdString());
        escopo[tecla] = onde;
    };
    const auto visivel = [janela](QWidget* w) { return w->isVisibleTo(janela) && w->window() == janela; };
    const auto verificaMenu = [&](QMenu* menu) {
        QMap<QString, QString> escopo;
        for (QAction* acao : menu->actions())
            if (acao->isVisible() && !acao->isSeparator())
                registra(escopo, menu->objectName() + "/" + LegendaVisivel(acao->text()), acao->text());
    };

    for (QAbstractButton* b : janela->findChildren<QAbstractButton*>()) {
        if (!visivel(b) || qobject_cast<QTabBar*>(b->parentWidget())) continue;
        registra(escopoJanela, b->objectName(), b->text());
        if (auto* t = qobject_cast<QToolButton*>(b); t && t->menu()) verificaMenu(t->menu());
    }
    for (QLabel* l : janela->findChildren<QLabel*>())
        if (visivel(l) && !TeclaDeAcesso(l->text()).isEmpty()) registra(escopoJanela, l->objectName(), l->text());
    for (QTabBar* barra : janela->findChildren<QTabBar*>()) {
        if (!visivel(barra)) continue;
        for (int i = 0; i < barra->count(); ++i)
            registra(escopoJanela, "aba " + LegendaVisivel(barra->tabText(i)), barra->tabText(i));
    }
    for (QMenuBar* barra : janela->findChildren<QMenuBar*>()) {
        for (QAction* acao : barra->actions()) {
            if (!acao->isVisible()) continue;
            registra(escopoJanela, "menu " + LegendaVisivel(acao->text()), acao->text());
            if (acao->menu()) verificaMenu(acao->menu());
        }
    }

    // Inputs: a label points at each (its buddy), or it has an accessible name or a prompt of its own.
    QList<QWidget*> campos;
    for (QLineEdit* e : janela->findChildren<QLineEdit*>())
        if (!qobject_cast<QAbstractSpinBox*>(e->parentWidget()) && !qobject_cast<QComboBox*>(e->parentWidget())) campos << e;
    for (QAbstractSpinBox* s : janela->findChildren<QAbstractSpinBox*>()) campos << s;
    for (QComboBox* c : janela->findChildren<QComboBox*>()) campos << c;
    for (QPlainTextEdit* m : janela->findChildren<QPlainTextEdit*>()) campos << m;
    for (QTextEdit* m : janela->findChildren<QTextEdit*>()) campos << m;
    QList<QWidget*> comRotulo;
    for (QLabel* l : janela->findChildren<QLabel*>())
        if (l->buddy()) comRotulo << l->buddy();
    for (QWidget* campo : campos) {
        if (!visivel(campo) || comRotulo.contains(campo) || !campo->accessibleName().isEmpty()) continue;
        if (auto* e = qobject_cast<QLineEdit*>(campo); e && !e->placeholderText().isEmpty()) continue;
        faltas.push_back("campo sem rótulo: " + campo->objectName().toStdString());
    }
    return faltas;
}

}  // namespace zel::teste
