/*
 * Flows items left to right and starts a new line when the next one would pass the right edge.
 * Dispoe does the walk both for heightForWidth, which only measures, and for setGeometry, which
 * also moves the items, so the two agree. Empty items, such as hidden widgets, take neither room
 * nor spacing.
 */
#include "shared_qt/flow_layout.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace zel {

LayoutFluxo::LayoutFluxo(QWidget* pai, int espaco) : QLayout(pai), espaco_(espaco) {}

// takeAt gives null once the list is empty, which ends the loop. Deleting an item leaves its
// widget alive, as that belongs to its parent widget.
LayoutFluxo::~LayoutFluxo() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void LayoutFluxo::addItem(QLayoutItem* item) { itens_.append(item); }

QLayoutItem* LayoutFluxo::takeAt(int indice) {
    return indice >= 0 && indice < itens_.size() ? itens_.takeAt(indice) : nullptr;
}

int LayoutFluxo::Espaco() const {
    if (espaco_ >= 0) return espaco_;
    const QWidget* pai = parentWidget();
    return pai ? pai->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, pai) : 6;
}

QSize LayoutFluxo::minimumSize() const {
    // As narrow as the widest item: everything else wraps.
    QSize tamanho;
    for (const QLayoutItem* item : itens_)
        if (!item->isEmpty()) tamanho = tamanho.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return tamanho + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize LayoutFluxo::sizeHint() const {
    // Everything on one line.
    int largura = 0, altura = 0, visiveis = 0;
    for (const QLayoutItem* item : itens_) {
        if (item->isEmpty()) continue;
        largura += item->sizeHint().width();
        altura = std::max(altura, item->sizeHint().height());
        ++visiveis;
    }
    // Gaps lie only between items: three of width 40 with spacing 6 give 120 + 12 = 132.
    largura += std::max(0, visiveis - 1) * Espaco();
    const QMargins m = contentsMargins();
    return QSize(largura + m.left() + m.right(), altura + m.top() + m.bottom());
}

void LayoutFluxo::setGeometry(const QRect& area) {
    QLayout::setGeometry(area);
    Dispoe(area, true);
}

// With width 100, spacing 6, no margins and three 40x20 items, the first two start at x 0 and 46;
// the third would end at 132, so it goes to y 26 and the height is 46.
int LayoutFluxo::Dispoe(const QRect& area, bool aplica) const {
    const QMargins m = contentsMargins();
    const QRect util = area.marginsRemoved(m);
    const int espaco = Espaco();
    int x = util.x(), y = util.y(), alturaLinha = 0;
    for (QLayoutItem* item : itens_) {
        if (item->isEmpty()) continue;
        const QSize tamanho = item->sizeHint().boundedTo(QSize(std::max(util.width(), 1), QWIDGETSIZE_MAX));
        // The first item of a line never wraps, or one as wide as the line would leave an empty
        // line above it. QRect::right() is one less than the true edge, hence the + 1.
        if (x > util.x() && x + tamanho.width() > util.right() + 1) {
            x = util.x();
            y += alturaLinha + espaco;
            alturaLinha = 0;
        }
        if (aplica) item->setGeometry(QRect(QPoint(x, y), tamanho));
        x += tamanho.width() + espaco;
        alturaLinha = std::max(alturaLinha, tamanho.height());
    }
    return y + alturaLinha - area.y() + m.bottom();
}

LayoutFluxo* TrocaPorFluxo(QWidget* barra) {
    QLayout* antigo = barra->layout();
    QList<QWidget*> widgets;
    QMargins margens;
    int espaco = -1;
    if (antigo) {
        margens = antigo->contentsMargins();
        espaco = antigo->spacing();
        for (int i = 0; i < antigo->count(); ++i)
            if (QWidget* w = antigo->itemAt(i)->widget()) widgets << w;
        // A widget holds one layout at a time, so the old one must go before the new one is
        // installed; its margins, spacing and widgets were read beforehand.
        delete antigo;
    }
    auto* fluxo = new LayoutFluxo(barra, espaco);
    fluxo->setContentsMargins(margens);
    for (QWidget* w : widgets) fluxo->addWidget(w);
    return fluxo;
}

}  // namespace zel
