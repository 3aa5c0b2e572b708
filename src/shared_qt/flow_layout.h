#pragma once
// A row of widgets that wraps onto more lines when its width runs short (tool buttons, totals): with a large font
// or a narrow pane the row grows in height instead of forcing its width on the window.
#include <QLayout>
#include <QList>

namespace zel {

class LayoutFluxo : public QLayout {
public:
    // espaco: between items, across and down (-1: the style's spacing).
    explicit LayoutFluxo(QWidget* pai = nullptr, int espaco = -1);
    ~LayoutFluxo() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(itens_.size()); }
    QLayoutItem* itemAt(int indice) const override { return itens_.value(indice); }
    QLayoutItem* takeAt(int indice) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int largura) const override { return Dispoe(QRect(0, 0, largura, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& area) override;

private:
    int Espaco() const;
    // Places the items in area (when aplica) and returns the height they take.
    int Dispoe(const QRect& area, bool aplica) const;

    QList<QLayoutItem*> itens_;
    int espaco_;
};

// Puts the widgets of barra's row (a box layout drawn in Designer) into a LayoutFluxo with the same margins and
// spacing; spacers are dropped. Returns the new layout.
LayoutFluxo* TrocaPorFluxo(QWidget* barra);

}  // namespace zel
