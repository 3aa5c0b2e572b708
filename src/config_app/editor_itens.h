#pragma once
// The lists of the task editor. ModeloLista shows the rows of one list of the working copy (one item per row, in the
// copy's order, so item k is row k). EditorItens is the item-editor pattern every list with a detail panel follows:
// Incluir (mode 'I'), Alterar (mode 'E'), Gravar with the list's checks, Cancelar, Excluir with "Confirma Exclusão?",
// and the two states: browsing (list and its buttons) and editing (the panel with Gravar and Cancelar).
// The buttons of a list carry their captions without access keys (every list has the same ones, so the window's
// keys stay free for its tabs and its own buttons); from the keyboard, Insert, Enter and Delete on the list do what
// Incluir, Alterar and Excluir do, and Tab reaches every button.
#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QListView;
class QWidget;

namespace zel {

class EditorItens;

class ModeloLista : public QAbstractListModel {
public:
    // contagem: the rows of the list; texto: the line of row k; cor (optional): the colour of row k's line
    // (invalid: the style's).
    ModeloLista(std::function<int()> contagem, std::function<QString(int)> texto, QObject* pai,
                std::function<QColor(int)> cor = {});

    int rowCount(const QModelIndex& pai = QModelIndex()) const override;
    QVariant data(const QModelIndex& indice, int papel) const override;
    // The copy changed: every line is read again.
    void Atualiza();

private:
    std::function<int()> contagem_;
    std::function<QString(int)> texto_;
    std::function<QColor(int)> cor_;
};

// Shows the model in the view (which then owns it): one line selected at a time, no editing in place, lines as wide
// as the list with a cut text whole in their tooltip.
void PoeModelo(QListView* vista, ModeloLista* modelo);

// The model of a list view over the rows of one list of the working copy that `filtro` keeps (every row when it is
// empty). linhas gives the list (nullptr before the copy is loaded).
template <typename Linha>
ModeloLista* ModeloDeLinhas(QListView* vista, std::function<const std::vector<Linha>*()> linhas,
                            std::function<QString(const Linha&)> texto,
                            std::function<bool(const Linha&)> filtro = {}) {
    auto escolhidas = [linhas, filtro] {
        std::vector<const Linha*> resultado;
        if (const std::vector<Linha>* todas = linhas())
            for (const Linha& linha : *todas)
                if (!filtro || filtro(linha)) resultado.push_back(&linha);
        return resultado;
    };
    auto* modelo = new ModeloLista([escolhidas] { return static_cast<int>(escolhidas().size()); },
                                   [escolhidas, texto](int k) { return texto(*escolhidas()[static_cast<size_t>(k)]); },
                                   nullptr);
    PoeModelo(vista, modelo);
    return modelo;
}

// Insert on the list presses incluir and Delete presses excluir (the list buttons have no access keys).
void AtalhosDaLista(QListView* lista, QAbstractButton* incluir, QAbstractButton* excluir);

// The selected line of a list view, or -1.
int LinhaSelecionada(const QListView* vista);
// The delete rule of every list: without a selection the list's message; else "Confirma Exclusão?" and, on Yes,
// exclui with the selected line. True when it removed.
bool ExcluiSelecionada(QWidget* janela, const QListView* vista, const std::string& semSelecao,
                       const std::function<void(int)>& exclui);

// The open panel of the window that Escape cancels: the one that holds the focus, else the first open one;
// nullptr when no panel is open.
EditorItens* ItemAberto(QWidget* janela);

class EditorItens : public QObject {
public:
    struct Controles {
        QListView* lista = nullptr;
        QAbstractButton* incluir = nullptr;
        QAbstractButton* alterar = nullptr;  // nullptr for lists without a change button (events)
        QAbstractButton* excluir = nullptr;
        QAbstractButton* gravar = nullptr;
        QAbstractButton* cancelar = nullptr;
        QWidget* painel = nullptr;
        std::vector<QWidget*> outros;  // further browse-state buttons (the events' move up)
    };
    struct Regras {
        std::string semSelecao;                         // "Selecione um agendamento!"
        std::function<int()> contagem;                  // rows of the copy
        std::function<QString(int)> texto;              // line of row k
        std::function<void()> limpa;                    // the panel's start values
        std::function<void(int)> preenche;              // the panel from row k (Alterar)
        std::function<std::string(char, int)> verifica;  // the first failing check's message, or empty
        std::function<void(char, int)> grava;           // mode 'I': append a row; 'E': change row k
        std::function<void(int)> exclui;                // remove row k
    };

    EditorItens(Controles controles, Regras regras, QWidget* janela);

    void Incluir();
    void Alterar();
    void Gravar();
    void Cancelar();
    void Excluir();
    // Refills the list from the copy (after a load, or a change made outside the pattern).
    void Lista();

    char Modo() const { return modo_; }
    bool Editando() const;
    // The panel or its Gravar or Cancelar holds the widget.
    bool Contem(const QWidget* widget) const;
    // The selected row, or -1.
    int Selecionada() const;
    ModeloLista* Modelo() const { return modelo_; }

private:
    void Estado(bool editando);

    Controles c_;
    Regras r_;
    QWidget* janela_;
    ModeloLista* modelo_;
    char modo_ = 'I';
    int linhaEditada_ = -1;
};

}  // namespace zel
