#include "shared_qt/window_placement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace zel {
namespace {

QRect AreaDaTela(const QWidget* janela) {
    const QScreen* tela = janela->screen() ? janela->screen() : QGuiApplication::primaryScreen();
    return tela ? tela->availableGeometry() : QRect();
}

}  // namespace

void CentraNaTela(QWidget* janela) {
    const QRect area = AreaDaTela(janela);
    if (area.isEmpty()) return;
    const QSize moldura = janela->frameGeometry().size();
    const int x = area.x() + std::max(0, (area.width() - moldura.width()) / 2);
    const int y = area.y() + std::max(0, (area.height() - moldura.height()) / 2);
    janela->move(x, y);
}

void CabeNaTela(QWidget* janela) {
    const QRect area = AreaDaTela(janela);
    if (area.isEmpty()) return;
    // Before the first show the frame is unknown: keep room for a title bar and borders.
    const int titulo = janela->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, janela) + 8;
    const QSize limite(area.width(), area.height() - titulo);
    const QSize tamanho = janela->size().boundedTo(limite).expandedTo(janela->minimumSize());
    if (tamanho != janela->size()) janela->resize(tamanho);
}

void PaginaRolaNaVertical(QScrollArea* area) {
    if (!area->widget()) return;
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As wide as the page would like (long combo items whole), never narrower than it needs, and not past the screen.
    const int extra = area->verticalScrollBar()->sizeHint().width() + 2 * area->frameWidth();
    // Size hints cached before the page was filled in code (before the first show) are dropped first.
    for (QWidget* w : area->widget()->findChildren<QWidget*>()) w->updateGeometry();
    const QRect tela = AreaDaTela(area);
    const int minimo = area->widget()->minimumSizeHint().width();
    int largura = area->widget()->sizeHint().width();
    if (!tela.isEmpty()) largura = std::min(largura, tela.width() * 9 / 10 - extra);
    area->setMinimumWidth(std::max(largura, minimo) + extra);
}

QWidget* JanelaDona(QWidget* pai) {
    if (pai) return pai->window();
    return QApplication::activeWindow();
}

}  // namespace zel
