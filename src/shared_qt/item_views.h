#pragma once
// Lists of the windows: Enter on an entry does what its double click (or click) does, and a text cut with "…"
// shows in full as a tooltip.
#include <functional>

class QAbstractItemView;
class QListView;
class QModelIndex;

namespace zel {

// Entries of lista as wide as the list (never wider): a long text is cut with "…" instead of scrolling sideways;
// their height follows the font (all lines of the text).
void EntradasNaLarguraDaLista(QListView* lista);
// True when some line of the entry's text is wider, or its lines together taller, than the room the view gives it.
bool TextoCortado(QAbstractItemView* vista, const QModelIndex& indice);
// Items of vista whose text does not fit show it whole as their tooltip; items with a tooltip of their own keep it.
void DicaParaTextoCortado(QAbstractItemView* vista);
// Enter (or Return) on the current entry of vista runs acao with it, the action the window gives the entry's double
// click or click; the key goes no further (a dialog's buttons never see it).
void AtivaComEnter(QAbstractItemView* vista, std::function<void(const QModelIndex&)> acao);
// A click on the entry of vista that was already current runs acao with it (a click that changes the entry is left
// to the view's change of current entry).
void CliqueNaEntradaAtual(QAbstractItemView* vista, std::function<void(const QModelIndex&)> acao);

}  // namespace zel
