/*
 * Edits the commands run before and after the backup as two lists that share one set of code. Each
 * Lista names its vector in the task through a member pointer, along with its input fields and its
 * editor. Prepara turns that into rules for EditorItens, which calls them to show, check, add and
 * remove events. The order of the vector is the run order, so the events are numbered again after
 * each change.
 */
#include "config_app/pagina_eventos.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListView>
#include <QToolButton>

#include "config_app/edicao_tarefa.h"
#include "config_app/editor_itens.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_eventos.h"

namespace zel {

// The blank after the command is there even when the parameters are empty; a time-out of 0 minutes
// adds no text.
std::string TextoEvento(const LinhaEvento& e) {
    std::string texto = e.evento + " " + e.parametros;
    if (e.esperar_minutos != 0) texto += " com timeout de " + std::to_string(e.esperar_minutos) + " minutos";
    return texto;
}

PaginaEventos::PaginaEventos(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaEventos>()) {
    ui_->setupUi(this);
    escolheArquivo = [this] {
        return QFileDialog::getOpenFileName(this, "Selecionar arquivo", QString(), "Arquivos Diversos (*)");
    };
    // The editor starts as null and is set by Prepara, so both calls below must come before
    // anything uses antes_.editor or depois_.editor.
    antes_ = {&DadosTarefa::eventosAntes, ui_->EditTarefaEventoAntesEvento, ui_->EditTarefaEventoAntesParametros,
              ui_->NumberBoxTarefaEventoAntesAguardar, nullptr};
    depois_ = {&DadosTarefa::eventosDepois, ui_->EditTarefaEventoDepoisEvento, ui_->EditTarefaEventoDepoisParametros,
               ui_->NumberBoxTarefaEventoDepoisEsperarAguardar, nullptr};
    Prepara(antes_, ui_->ListBoxTarefaEventosAntes, ui_->SpeedButtonTarefaEventosAntesIncluir,
            ui_->SpeedButtonTarefaEventosAntesSobe, ui_->SpeedButtonTarefaEventosAntesExcluir,
            ui_->SpeedButtonTarefaEventosAntesGravar, ui_->SpeedButtonTarefaEventosAntesCancelar,
            ui_->PanelTarefaEventosAntes, ui_->SpeedButtonTarefaEventosAntesProcurar);
    Prepara(depois_, ui_->ListBoxTarefaEventosDepois, ui_->SpeedButtonTarefaEventosDepoisIncluir,
            ui_->SpeedButtonTarefaEventosDepoisSobe, ui_->SpeedButtonTarefaEventosDepoisExcluir,
            ui_->SpeedButtonTarefaEventosDepoisGravar, ui_->SpeedButtonTarefaEventosDepoisCancelar,
            ui_->PanelTarefaEventosDepois, ui_->SpeedButtonTarefaEventoDepoisProcurar);
    ui_->TabControlEventos->setCurrentIndex(0);
}

PaginaEventos::~PaginaEventos() = default;

void PaginaEventos::Prepara(Lista& l, QListView* listBox, QAbstractButton* incluir, QAbstractButton* sobe,
                            QAbstractButton* excluir, QAbstractButton* gravar, QAbstractButton* cancelar,
                            QWidget* painel, QAbstractButton* procurar) {
    // The rules keep this address for the life of the page, so l must be a member such as antes_,
    // never a local.
    Lista* lista = &l;
    // The vector is looked up at each call, so the rules follow copia_ when Mostra switches to
    // another task.
    auto eventos = [this, lista]() -> std::vector<LinhaEvento>& { return copia_->*(lista->eventos); };
    EditorItens::Controles controles;
    controles.lista = listBox;
    controles.incluir = incluir;
    controles.excluir = excluir;
    controles.gravar = gravar;
    controles.cancelar = cancelar;
    controles.painel = painel;
    controles.outros = {sobe};
    EditorItens::Regras regras;
    regras.semSelecao = "Selecione um evento!";
    // Before the first Mostra there is no task, and the count of 0 leaves no row for texto or
    // exclui to look up.
    regras.contagem = [this, eventos] { return copia_ ? static_cast<int>(eventos().size()) : 0; };
    regras.texto = [eventos](int k) { return ParaQString(TextoEvento(eventos()[static_cast<size_t>(k)])); };
    regras.limpa = [lista] {
        lista->evento->clear();
        lista->parametros->clear();
        lista->aguardar->setValue(0);
    };
    regras.verifica = [lista](char, int) -> std::string {
        if (lista->evento->text().isEmpty()) return "Informe a linha de comando!";
        // An emptied spin box still returns a number from value(), so only its text shows that
        // nothing was typed. A typed 0 is accepted and means no time-out in the list text.
        if (lista->aguardar->cleanText().isEmpty()) return "Informe a timeout em minutos!";
        return "";
    };
    // The mode and row are ignored: with no change button, saving always means adding.
    regras.grava = [this, lista, eventos](char, int) {
        LinhaEvento e;
        e.id_evento = -1;
        e.id_tarefa = copia_->tarefa.id_tarefa;
        e.evento = ParaString(lista->evento->text());
        e.parametros = ParaString(lista->parametros->text());
        e.esperar_minutos = lista->aguardar->value();
        // A new event runs last.
        eventos().push_back(e);
        NumeraEventos(eventos());
    };
    // Removing from the middle leaves a gap in the numbering, which NumeraEventos closes.
    regras.exclui = [eventos](int k) {
        eventos().erase(eventos().begin() + k);
        NumeraEventos(eventos());
    };
    l.editor = new EditorItens(controles, regras, this);
    connect(sobe, &QAbstractButton::clicked, this, [this, lista] { Sobe(*lista); });
    connect(procurar, &QAbstractButton::clicked, this, [this, lista] {
        const QString arquivo = escolheArquivo ? escolheArquivo() : QString();
        // A cancelled dialog gives an empty path and the typed command stays; a path that is not a
        // regular file is ignored too.
        if (!arquivo.isEmpty() && QFileInfo(arquivo).isFile()) lista->evento->setText(arquivo);
    });
}

// Swaps the event with the one above it: for A, B, C with k = 2 the order becomes A, C, B and row
// 1 is selected.
void PaginaEventos::Sobe(Lista& lista) {
    const int k = lista.editor->Selecionada();
    // Covers both no selection and the first row, which has nothing above it to swap with.
    if (k <= 0) return;
    std::vector<LinhaEvento>& eventos = copia_->*(lista.eventos);
    std::swap(eventos[static_cast<size_t>(k)], eventos[static_cast<size_t>(k - 1)]);
    NumeraEventos(eventos);
    lista.editor->Lista();
    // The moved event stays selected, so it can go up again.
    QListView* listBox = &lista == &antes_ ? ui_->ListBoxTarefaEventosAntes : ui_->ListBoxTarefaEventosDepois;
    listBox->setCurrentIndex(listBox->model()->index(k - 1, 0));
}

// Only the address is kept, so the task copy must outlive its use by this page.
void PaginaEventos::Mostra(DadosTarefa& copia) {
    copia_ = &copia;
    antes_.editor->Lista();
    depois_.editor->Lista();
}

// Either list being edited counts, including the one on the hidden tab.
bool PaginaEventos::Editando() const { return antes_.editor->Editando() || depois_.editor->Editando(); }

}  // namespace zel
