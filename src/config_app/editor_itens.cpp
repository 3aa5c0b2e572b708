/*
 * Ties a list view, its buttons and a detail panel into one add, change and delete cycle over data
 * owned elsewhere. The model stores no rows; it asks the callbacks for count and text whenever the
 * view needs them, so Lista must follow a change of the data. Incluir and Alterar set the mode and
 * row, fill the panel and switch to editing; Gravar passes the same mode and row to verifica and
 * then grava. Estado makes the switch by showing and hiding widgets, and Editando reads the state
 * back from that visibility.
 */
#include "config_app/editor_itens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QShortcut>

#include "shared_qt/dialogos.h"
#include "shared_qt/item_views.h"
#include "shared_qt/qt_text.h"

namespace zel {

ModeloLista::ModeloLista(std::function<int()> contagem, std::function<QString(int)> texto, QObject* pai,
                         std::function<QColor(int)> cor)
    : QAbstractListModel(pai), contagem_(std::move(contagem)), texto_(std::move(texto)), cor_(std::move(cor)) {}

// A flat list has no children, so a valid parent gets 0.
int ModeloLista::rowCount(const QModelIndex& pai) const { return pai.isValid() ? 0 : contagem_(); }

QVariant ModeloLista::data(const QModelIndex& indice, int papel) const {
    // The count is asked again here because the data may have shrunk since the view last read the
    // model.
    if (!indice.isValid() || indice.row() >= contagem_()) return {};
    if (papel == Qt::DisplayRole) return texto_(indice.row());
    if (papel == Qt::ForegroundRole && cor_) {
        const QColor cor = cor_(indice.row());
        // An invalid colour falls through to the empty value, which leaves the choice to the
        // view's style.
        if (cor.isValid()) return cor;
    }
    return {};
}

void ModeloLista::Atualiza() {
    // The reset makes the view read all lines again, and it also drops the selection, so
    // LinhaSelecionada gives -1 afterwards.
    beginResetModel();
    endResetModel();
}

void PoeModelo(QListView* vista, ModeloLista* modelo) {
    // setModel does not take ownership. A model without a parent is therefore given to the view,
    // while one that already has a parent, as in EditorItens, keeps it.
    if (!modelo->parent()) modelo->setParent(vista);
    vista->setModel(modelo);
    vista->setSelectionMode(QAbstractItemView::SingleSelection);
    vista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    EntradasNaLarguraDaLista(vista);
    DicaParaTextoCortado(vista);
    // About seven lines: the page scrolls, a long list scrolls inside itself.
    vista->setMaximumHeight(vista->fontMetrics().lineSpacing() * 7 + 2 * vista->frameWidth() + 6);
}

void AtalhosDaLista(QListView* lista, QAbstractButton* incluir, QAbstractButton* excluir) {
    for (auto [tecla, botao] : {std::pair{Qt::Key_Insert, incluir}, std::pair{Qt::Key_Delete, excluir}}) {
        // WidgetShortcut limits the key to the moment the list itself has the focus, so Delete in
        // a text field still edits the text.
        auto* atalho = new QShortcut(QKeySequence(tecla), lista, nullptr, nullptr, Qt::WidgetShortcut);
        QObject::connect(atalho, &QShortcut::activated, botao, [botao] {
            // click() works on a hidden button too, so visibility has to be tested here to keep
            // the key from acting where the button is not offered.
            if (botao->isVisible() && botao->isEnabled()) botao->click();
        });
    }
}

int LinhaSelecionada(const QListView* vista) {
    const QItemSelectionModel* selecao = vista->selectionModel();
    // A view can be without a selection model, for instance before a model is set.
    if (!selecao) return -1;
    const QModelIndexList linhas = selecao->selectedIndexes();
    return linhas.isEmpty() ? -1 : linhas.first().row();
}

bool ExcluiSelecionada(QWidget* janela, const QListView* vista, const std::string& semSelecao,
                       const std::function<void(int)>& exclui) {
    const int linha = LinhaSelecionada(vista);
    if (linha < 0) {
        DialogosAtuais().Mensagem(janela, semSelecao);
        return false;
    }
    // The row is removed only after a Yes, and false tells the caller that the list needs no
    // refresh.
    if (!DialogosAtuais().Pergunta(janela, "Confirma Exclusão?")) return false;
    exclui(linha);
    return true;
}

// modelo_ is built from r_, so r_ must stay declared before modelo_ in the class: members are
// initialised in declaration order. The window is the QObject parent and deletes the editor.
EditorItens::EditorItens(Controles controles, Regras regras, QWidget* janela)
    : QObject(janela), c_(std::move(controles)), r_(std::move(regras)), janela_(janela),
      modelo_(new ModeloLista(r_.contagem, r_.texto, this)) {
    PoeModelo(c_.lista, modelo_);
    connect(c_.incluir, &QAbstractButton::clicked, this, &EditorItens::Incluir);
    // Lists without a change button get neither the double click nor the Enter key.
    if (c_.alterar) {
        connect(c_.alterar, &QAbstractButton::clicked, this, &EditorItens::Alterar);
        // A double click or Enter on a line changes it, as the button does.
        connect(c_.lista, &QListView::doubleClicked, this, &EditorItens::Alterar);
        AtivaComEnter(c_.lista, [this](const QModelIndex&) { Alterar(); });
    }
    AtalhosDaLista(c_.lista, c_.incluir, c_.excluir);
    connect(c_.excluir, &QAbstractButton::clicked, this, &EditorItens::Excluir);
    connect(c_.gravar, &QAbstractButton::clicked, this, &EditorItens::Gravar);
    connect(c_.cancelar, &QAbstractButton::clicked, this, &EditorItens::Cancelar);
    // Sets the browsing state at the start, whatever visibility the widgets came with.
    Estado(false);
}

void EditorItens::Estado(bool editando) {
    c_.painel->setVisible(editando);
    c_.gravar->setVisible(editando);
    c_.cancelar->setVisible(editando);
    c_.lista->setVisible(!editando);
    c_.incluir->setVisible(!editando);
    if (c_.alterar) c_.alterar->setVisible(!editando);
    c_.excluir->setVisible(!editando);
    for (QWidget* outro : c_.outros) outro->setVisible(!editando);
    if (!editando) {
        c_.lista->setFocus();
        return;
    }
    // The panel's first field in the tab order takes the focus.
    for (QWidget* w = c_.painel->nextInFocusChain(); w && w != c_.painel; w = w->nextInFocusChain()) {
        // The focus chain is a ring over the whole window, so widgets outside the panel are passed
        // over, and the loop ends when it is back at the panel.
        if (c_.painel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
            w->setFocus();
            return;
        }
    }
}

// isVisibleTo asks about the button's own state within its parent, so an open item still counts as
// open while its page or window is hidden.
bool EditorItens::Editando() const { return c_.gravar->isVisibleTo(c_.gravar->parentWidget()); }

bool EditorItens::Contem(const QWidget* widget) const {
    return widget && (c_.painel->isAncestorOf(widget) || widget == c_.gravar || widget == c_.cancelar);
}

EditorItens* ItemAberto(QWidget* janela) {
    EditorItens* primeiro = nullptr;
    for (QObject* objeto : janela->findChildren<QObject*>()) {
        auto* editor = dynamic_cast<EditorItens*>(objeto);
        if (!editor || !editor->Editando()) continue;
        // The focused panel returns at once; otherwise the search goes on, since a later editor
        // may hold the focus.
        if (editor->Contem(QApplication::focusWidget())) return editor;
        if (!primeiro) primeiro = editor;
    }
    return primeiro;
}

int EditorItens::Selecionada() const { return LinhaSelecionada(c_.lista); }

void EditorItens::Lista() { modelo_->Atualiza(); }

void EditorItens::Incluir() {
    modo_ = 'I';
    // A new item has no row, so verifica and grava receive -1 with mode 'I'.
    linhaEditada_ = -1;
    r_.limpa();
    Estado(true);
}

void EditorItens::Alterar() {
    const int linha = Selecionada();
    if (linha < 0) {
        DialogosAtuais().Mensagem(janela_, r_.semSelecao);
        return;
    }
    modo_ = 'E';
    // The row is remembered because the list is hidden during the edit and grava must change the
    // row the panel was filled from.
    linhaEditada_ = linha;
    r_.preenche(linha);
    Estado(true);
}

void EditorItens::Gravar() {
    // Runs before anything is written; on a refusal the panel stays open with what the user typed.
    const std::string recusa = r_.verifica(modo_, linhaEditada_);
    if (!recusa.empty()) {
        DialogosAtuais().Mensagem(janela_, recusa);
        return;
    }
    r_.grava(modo_, linhaEditada_);
    r_.limpa();
    // Has to follow grava, since the model reads the rows afresh from the copy.
    Lista();
    Estado(false);
}

void EditorItens::Cancelar() {
    r_.limpa();
    Estado(false);
}

void EditorItens::Excluir() {
    // On a removal the model must be reset, or the view would keep showing the old number of
    // lines.
    if (ExcluiSelecionada(janela_, c_.lista, r_.semSelecao, r_.exclui)) Lista();
}

}  // namespace zel
