#pragma once
// Keyboard and mouse conventions of the editing windows: the wheel scrolls pages instead of changing settings, and
// saving is always an explicit act.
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
// their captions ("&Gravar", "&Cancelar").
void TeclasDeGravacao(QDialog* janela, QAbstractButton* gravar, QAbstractButton* cancelar);

}  // namespace zel
