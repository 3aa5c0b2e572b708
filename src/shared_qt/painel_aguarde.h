#pragma once
// The wait panel of a window whose work runs on a worker: a centred panel "PanelAguarde" with its label
// "LabelAguarde" over the part of the window the work uses. While it shows, that part is disabled under it (no
// click, double click, key or focus reaches it, so nothing there starts a second work), and the rest of the window
// stays as it is: "Cancelar", Escape and the close box act at once, and Tab goes from the panel to them.
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace zel {

class PainelAguarde : public QWidget {
public:
    // Covers `coberto`, a part of a window (never the whole window, and never a direct child of a splitter, which
    // would take the panel as a pane) and never the window's "Cancelar"; follows its place and size.
    explicit PainelAguarde(QWidget* coberto);

    // Takes the focus when it lies in the covered part or nowhere; a focus elsewhere in the window stays there.
    void Mostra(const QString& texto = "Aguarde");
    // Changes the text while it shows (progress of a long step).
    void DefineTexto(const QString& texto);
    void Esconde();
    bool Mostrando() const { return isVisible(); }
    // Gives `alvo` the focus now, or, when it lies under the panel (where setFocus does nothing), once it hides: the
    // panel holds the focus meanwhile.
    void Foca(QWidget* alvo);

    QWidget* PanelAguarde = nullptr;
    QLabel* LabelAguarde = nullptr;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;

private:
    void Cobre();
    // `w` lies in the covered part.
    bool NaParteCoberta(const QWidget* w) const;
    QPointer<QWidget> coberto_;
    QPointer<QWidget> focoAnterior_;
    bool cobertoDesabilitado_ = false;  // disabled by its window before the panel showed
};

}  // namespace zel
