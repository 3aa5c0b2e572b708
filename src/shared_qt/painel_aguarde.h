#pragma once
// The wait panel of a window whose work runs on a worker: a centred panel "PanelAguarde" with its label
// "LabelAguarde" over the window's content. While it shows, clicks and keys stop at it, so the window stays
// responsive (it repaints, moves, can be closed) but cannot be edited under the work.
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace zel {

class PainelAguarde : public QWidget {
public:
    // Covers `coberto` (the window, its central widget, or only the part the work changes, so that the window's
    // "Cancelar" stays reachable) and follows its size.
    explicit PainelAguarde(QWidget* coberto);

    void Mostra(const QString& texto = "Aguarde");
    // Changes the text while it shows (progress of a long step).
    void DefineTexto(const QString& texto);
    void Esconde();
    bool Mostrando() const { return isVisible(); }

    QWidget* PanelAguarde = nullptr;
    QLabel* LabelAguarde = nullptr;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    void Cobre();
    QPointer<QWidget> focoAnterior_;
};

}  // namespace zel
