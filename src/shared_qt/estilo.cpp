/*
 * Restyles a widget through an edited copy of its font or palette, leaving its other attributes
 * alone.
 */
#include "shared_qt/estilo.h"

#include <QApplication>
#include <QWidget>

namespace zel {

void Destaca(QWidget* widget, double escala, bool sublinhado) {
    QFont fonte = widget->font();
    fonte.setBold(true);
    fonte.setUnderline(sublinhado);
    // A font sized in pixels reports a point size of -1, so it keeps its size.
    if (escala != 1.0 && fonte.pointSizeF() > 0) fonte.setPointSizeF(fonte.pointSizeF() * escala);
    widget->setFont(fonte);
}

void ColoreTexto(QWidget* widget, const QColor& cor) {
    QPalette paleta = widget->palette();
    const QColor padrao = QApplication::palette(widget).color(QPalette::WindowText);
    for (auto papel : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        paleta.setColor(papel, cor.isValid() ? cor : padrao);
    widget->setPalette(paleta);
}

}  // namespace zel
