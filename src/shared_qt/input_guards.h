#pragma once
// Keyboard and mouse conventions of the editing windows: the wheel scrolls pages instead of changing settings, and
// saving is always an explicit act.
#include <functional>

class QAbstractButton;
class QDialog;
class QWidget;

namespace zel {

// Every combo box and spin box under pagina (a scrolled page) ignores the wheel unless it has the focus: the wheel
// then scrolls the page, and a control gets the focus only by click or Tab. Call once the page is built, and again
// for controls added later.
void ProtegeRodaDoMouse(QWidget* pagina);

// Saving is explicit in janela: Enter in a field saves nothing (it presses only a button that has the focus), no
// button is the default one, Ctrl+S presses gravar and Escape presses cancelar. Give both buttons access keys in
// their captions ("&Gravar", "&Cancelar"). escapeInterno (optional) is offered Escape first: when it returns true it
// used the key (it closed something inside the window) and cancelar is not pressed.
void TeclasDeGravacao(QDialog* janela, QAbstractButton* gravar, QAbstractButton* cancelar,
                      std::function<bool()> escapeInterno = {});

}  // namespace zel
