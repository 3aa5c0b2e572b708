/*
 * Keeps the list of local folders a task writes to. There is no edit panel: adding, changing and
 * removing act directly on copia_->destinosPasta, and ListaDestinosP then refreshes the view.
 * Incluir and Alterar both take a folder from escolheDestino and store it only when Verifica
 * returns no reason against it.
 */
#include "config_app/pagina_destinos_locais.h"

#include "config_app/caminhos_editor.h"
#include "config_app/editor_itens.h"
#include "config_app/form_selecionar_diretorio.h"
#include "platform/system.h"
#include "shared/caminhos.h"
#include "shared/files.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/item_views.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_destinos_locais.h"

namespace zel {

PaginaDestinosLocais::PaginaDestinosLocais(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaDestinosLocais>()) {
    ui_->setupUi(this);
    escolheDestino = [this](const QString& inicial) {
        TForm_SelecionarDiretorioDestino picker(window(), inicial);
        picker.exec();
        return picker.DestinoSelecionado();
    };
    leMountinfo = [] { return LeMountinfo(); };
    // Looks copia_ up at each call, so the model follows whichever copy Mostra set last and counts
    // no rows before the first one.
    auto linhas = [this] { return copia_ ? &copia_->destinosPasta : nullptr; };
    // The row colour is worked out from the mount text kept in mountinfo_, so drawing a row does
    // not read it again.
    modelo_ = new ModeloLista(
        [linhas] { return linhas() ? static_cast<int>(linhas()->size()) : 0; },
        [linhas](int k) { return ParaQString((*linhas())[static_cast<size_t>(k)].destino); }, this,
        [this, linhas](int k) { return CorDoCaminho((*linhas())[static_cast<size_t>(k)].destino, mountinfo_); });
    QListView* lista = ui_->ListBoxTarefaSelecionarDestinoP;
    PoeModelo(lista, modelo_);
    AtalhosDaLista(lista, ui_->SpeedButtonDestinosLocaisPasta, ui_->SpeedButtonDestinosLocaisExcluir);
    connect(ui_->SpeedButtonDestinosLocaisPasta, &QAbstractButton::clicked, this, &PaginaDestinosLocais::Incluir);
    connect(ui_->SpeedButtonDestinosLocaisEditar, &QAbstractButton::clicked, this, &PaginaDestinosLocais::Alterar);
    connect(lista, &QListView::doubleClicked, this, &PaginaDestinosLocais::Alterar);
    AtivaComEnter(lista, [this](const QModelIndex&) { Alterar(); });
    connect(ui_->SpeedButtonDestinosLocaisExcluir, &QAbstractButton::clicked, this, &PaginaDestinosLocais::Excluir);
}

PaginaDestinosLocais::~PaginaDestinosLocais() = default;

void PaginaDestinosLocais::Mostra(DadosTarefa& copia) {
    copia_ = &copia;
    ListaDestinosP();
}

void PaginaDestinosLocais::ListaDestinosP() {
    // Read before the model is refreshed, so the rows are coloured by the current mounts. Without
    // a reader the text is empty.
    mountinfo_ = leMountinfo ? leMountinfo() : std::string();
    modelo_->Atualiza();
}

// alterada is the index of the row being changed, or -1 for a new one; an empty result accepts the
// folder. With rows "/mnt/a" and "/mnt/b", changing row 0 to "/mnt/b/x" is refused because its
// parent is row 1, while adding "/mnt/b/x" passes this loop.
std::string PaginaDestinosLocais::Verifica(const std::string& pasta, int alterada) const {
    // A change also refuses a folder inside another listed one.
    const std::string acima = PastaDoCaminho(SemBarraFinal(pasta));
    for (size_t k = 0; k < copia_->destinosPasta.size(); ++k) {
        const std::string& linha = copia_->destinosPasta[k].destino;
        // The changed row is not compared with itself. With -1 no index matches, so a new folder
        // is compared with the whole list.
        if (static_cast<int>(k) == alterada) continue;
        if (MesmoCaminho(linha, pasta) || (alterada >= 0 && MesmoCaminho(linha, acima))) return "Pasta já está na lista!";
    }
    // The archive must not land in a folder that is backed up.
    for (const LinhaOrigemArquivo& o : copia_->origensArquivos)
        if (MesmoCaminho(PastaDaOrigem(o.origem), pasta)) return "A pasta já está definida como origem!";
    return MotivoDestinoDoEditor(pasta, contexto_.opcoes.dirtemp);
}

// An empty path means nothing was picked and ends without a message. The folder must exist before
// the list and origin checks are made.
void PaginaDestinosLocais::Incluir() {
    if (!copia_) return;
    const std::string pasta = ParaString(escolheDestino ? escolheDestino(QString()) : QString());
    if (pasta.empty()) return;
    std::string recusa = PastaExiste(pasta) ? Verifica(pasta, -1) : "O destino não foi encontrado!";
    if (!recusa.empty()) {
        DialogosAtuais().Mensagem(window(), recusa);
        return;
    }
    LinhaDestinoPasta linha;
    linha.id_tarefa_destino_p = -1;
    linha.id_tarefa = copia_->tarefa.id_tarefa;
    linha.destino = pasta;
    copia_->destinosPasta.push_back(linha);
    ListaDestinosP();
}

// Reached from the edit button, a double click and Enter. A missing copy and a missing selection
// get the same message.
void PaginaDestinosLocais::Alterar() {
    const int k = LinhaSelecionada(ui_->ListBoxTarefaSelecionarDestinoP);
    if (!copia_ || k < 0) {
        DialogosAtuais().Mensagem(window(), "Selecione um ítem na lista!");
        return;
    }
    // A copy of the text, used both to open the picker there and to notice that nothing changed.
    // Without a picker the same path comes back and the row is left alone.
    const std::string atual = copia_->destinosPasta[static_cast<size_t>(k)].destino;
    const std::string pasta = ParaString(escolheDestino ? escolheDestino(ParaQString(atual)) : ParaQString(atual));
    // A cancelled or merely closed picker leaves the row as it was.
    if (pasta.empty() || pasta == atual || !PastaExiste(PastaDoCaminho(SemBarraFinal(pasta)))) return;
    const std::string recusa = Verifica(pasta, k);
    if (!recusa.empty()) {
        DialogosAtuais().Mensagem(window(), recusa);
        return;
    }
    // Only the path is replaced, so the row keeps its keys and its place in the list.
    copia_->destinosPasta[static_cast<size_t>(k)].destino = pasta;
    ListaDestinosP();
}

// The list is refreshed only when ExcluiSelecionada returns true; the erase itself is passed in
// and receives the index of the selected row.
void PaginaDestinosLocais::Excluir() {
    if (!copia_) return;
    if (ExcluiSelecionada(window(), ui_->ListBoxTarefaSelecionarDestinoP, "Selecione um ítem na lista!",
                          [this](int k) { copia_->destinosPasta.erase(copia_->destinosPasta.begin() + k); }))
        ListaDestinosP();
}

}  // namespace zel
