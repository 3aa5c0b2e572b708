/*
 * Adds behaviour to item views from outside, with a delegate and event filters instead of
 * subclasses. Each helper object is a child of its view and lives as long as it does. Filters for
 * mouse and tooltip events sit on the viewport, where a scroll area receives them, while the key
 * filter sits on the view itself, which has the focus.
 */
#include "shared_qt/item_views.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListView>
#include <QStyledItemDelegate>
#include <QStyleOptionViewItem>
#include <QToolTip>

namespace zel {
namespace {

// The style's size for the entry, without its width: the list gives every entry its own width.
class DelegadoNaLargura : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Width 0 keeps a long text from widening the list's contents; only the height of the style's
    // answer is used.
    QSize sizeHint(const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override {
        return QSize(0, QStyledItemDelegate::sizeHint(opcao, indice).height());
    }
};

}  // namespace

void EntradasNaLarguraDaLista(QListView* lista) {
    // setItemDelegate does not take ownership, so the list is made the parent.
    lista->setItemDelegate(new DelegadoNaLargura(lista));
    lista->setTextElideMode(Qt::ElideRight);
    lista->setWordWrap(false);
    lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Rebuilds the style option the entry would be drawn with, asks the style for the text's
// rectangle, and measures the text against it. The option must follow the view's font, icon and
// rectangle, or the answer would differ from what is on screen.
bool TextoCortado(QAbstractItemView* vista, const QModelIndex& indice) {
    const QString texto = indice.data(Qt::DisplayRole).toString();
    QStyleOptionViewItem opcao;
    opcao.initFrom(vista);
    opcao.rect = vista->visualRect(indice);
    const QVariant fonte = indice.data(Qt::FontRole);
    opcao.font = fonte.isValid() ? fonte.value<QFont>() : vista->font();
    opcao.fontMetrics = QFontMetrics(opcao.font);
    opcao.text = texto;
    opcao.features = QStyleOptionViewItem::HasDisplay;
    if (indice.data(Qt::DecorationRole).isValid()) {
        opcao.features |= QStyleOptionViewItem::HasDecoration;
        // A view with no icon size of its own is measured with 16x16.
        opcao.decorationSize = vista->iconSize().isValid() ? vista->iconSize() : QSize(16, 16);
    }
    QRect area = vista->style()->subElementRect(QStyle::SE_ItemViewItemText, &opcao, vista);
    // The style keeps this margin free on both sides when it draws the text, so it is not room for
    // the text.
    const int margem = vista->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vista) + 1;
    area.adjust(margem, 0, -margem, 0);
    const QStringList linhas = texto.split('\n');
    // lineSpacing includes the leading, which the last line does not need. With two lines of
    // spacing 16 and leading 2, a height of 30 is enough: 32 is not above 30 + 2.
    if (linhas.size() * opcao.fontMetrics.lineSpacing() > area.height() + opcao.fontMetrics.leading()) return true;
    for (const QString& linha : linhas)
        if (opcao.fontMetrics.horizontalAdvance(linha) > area.width()) return true;
    return false;
}

namespace {

// Answers the tooltip event itself only for entries without a tooltip of their own; the others go
// on to the view's usual handling. Over an entry that fits, it hides a tip left from a
// neighbouring one.
class DicaTextoCortado : public QObject {
public:
    explicit DicaTextoCortado(QAbstractItemView* vista) : QObject(vista), vista_(vista) {}
    bool eventFilter(QObject*, QEvent* evento) override {
        if (evento->type() != QEvent::ToolTip) return false;
        const auto* ajuda = static_cast<QHelpEvent*>(evento);
        const QModelIndex indice = vista_->indexAt(ajuda->pos());
        if (!indice.isValid() || indice.data(Qt::ToolTipRole).isValid()) return false;
        const QString texto = indice.data(Qt::DisplayRole).toString();
        if (!texto.isEmpty() && TextoCortado(vista_, indice))
            QToolTip::showText(ajuda->globalPos(), texto, vista_->viewport(), vista_->visualRect(indice));
        else
            QToolTip::hideText();
        return true;
    }

private:
    QAbstractItemView* vista_;
};

class EnterAtiva : public QObject {
public:
    EnterAtiva(QAbstractItemView* vista, std::function<void(const QModelIndex&)> acao)
        : QObject(vista), vista_(vista), acao_(std::move(acao)) {}
    bool eventFilter(QObject*, QEvent* evento) override {
        if (evento->type() != QEvent::KeyPress) return false;
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if (tecla->key() != Qt::Key_Return && tecla->key() != Qt::Key_Enter) return false;
        // Enter on the numeric keypad carries KeypadModifier, so that one is let through; with
        // Shift, Ctrl or Alt the key goes on to the view.
        if (tecla->modifiers() & ~Qt::KeypadModifier) return false;
        const QModelIndex atual = vista_->currentIndex();
        // The current entry can be unselected, and then nothing runs, yet the key is still
        // consumed.
        if (atual.isValid() && vista_->selectionModel() && vista_->selectionModel()->isSelected(atual)) acao_(atual);
        return true;
    }

private:
    QAbstractItemView* vista_;
    std::function<void(const QModelIndex&)> acao_;
};

// Keeps the entry that was current when a mouse button went down.
class AtualAoPressionar : public QObject {
public:
    explicit AtualAoPressionar(QAbstractItemView* vista) : QObject(vista), vista_(vista) {}
    bool eventFilter(QObject*, QEvent* evento) override {
        // The filter runs before the view handles the press, so this is still the entry from
        // before the click.
        if (evento->type() == QEvent::MouseButtonPress) atual = vista_->currentIndex();
        return false;
    }
    // Persistent, so it follows its row if the model changes between press and release, and turns
    // invalid if the row is removed.
    QPersistentModelIndex atual;

private:
    QAbstractItemView* vista_;
};

}  // namespace

void CliqueNaEntradaAtual(QAbstractItemView* vista, std::function<void(const QModelIndex&)> acao) {
    auto* pressionar = new AtualAoPressionar(vista);
    vista->viewport()->installEventFilter(pressionar);
    QObject::connect(vista, &QAbstractItemView::clicked, pressionar,
                     [pressionar, acao = std::move(acao)](const QModelIndex& indice) {
                         // With row 2 current, a click on row 3 finds 2 stored and does nothing; a
                         // second click on row 3 finds 3 and runs acao.
                         if (indice.isValid() && pressionar->atual == indice) acao(indice);
                     });
}

void AtivaComEnter(QAbstractItemView* vista, std::function<void(const QModelIndex&)> acao) {
    vista->installEventFilter(new EnterAtiva(vista, std::move(acao)));
}

void DicaParaTextoCortado(QAbstractItemView* vista) {
    vista->viewport()->installEventFilter(new DicaTextoCortado(vista));
}

}  // namespace zel
