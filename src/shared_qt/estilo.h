#pragma once
// Emphasis and colours through fonts and palettes (not style sheets), so a larger application font still reaches
// every widget.
#include <QColor>

class QWidget;

namespace zel {

// Bold (and optionally underlined) with the size scaled from the widget's own font.
void Destaca(QWidget* widget, double escala = 1.0, bool sublinhado = false);
// Text colour of a label or button; an invalid colour goes back to the palette's text colour.
void ColoreTexto(QWidget* widget, const QColor& cor);

}  // namespace zel
