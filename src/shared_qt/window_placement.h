#pragma once
// Where windows open. A window without a parent opens centred on its screen; a dialog opens over the window it
// belongs to (Qt centres a dialog over its parent, so every dialog gets one: JanelaDona); no window is larger than
// the available area of its screen (a page that does not fit scrolls inside it).
class QScrollArea;
class QWidget;

namespace zel {

// Centres a window on the available area of its screen.
void CentraNaTela(QWidget* janela);
// Shrinks a window that is wider or taller than the available area of its screen (leaving room for the title bar)
// to that area; call before it is shown, once its layout is set.
void CabeNaTela(QWidget* janela);
// A scrolled page scrolls up and down only: the area is made as wide as its page would like, within 90% of the
// screen's width and never narrower than the page needs (call once the page is built, before CabeNaTela).
void PaginaRolaNaVertical(QScrollArea* area);
// The window a dialog belongs to: pai's window, or the active window when pai is null (nullptr when none).
QWidget* JanelaDona(QWidget* pai);

}  // namespace zel
