/*
 * Keeps the list of files and folders a task backs up, working straight on origensArquivos of the
 * task copy. ModeloLista reads the rows and their colours from that vector, so every change ends
 * in ListaArquivos to bring the view up to date. Files and folders are added through replaceable
 * choosers and refused when already listed; a folder is also refused when it is a destination. The
 * mounts are read once per refill and used for the colour of each row.
 */
#include "config_app/pagina_origens_arquivos.h"

#include <QMenu>

#include "config_app/caminhos_editor.h"
#include "config_app/editor_itens.h"
#include "config_app/form_selecionar_diretorio.h"
#include "config_app/selecionar_arquivo.h"
#include "platform/system.h"
#include "shared/files.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/item_views.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_origens_arquivos.h"

namespace zel {

namespace {

// Compares the last four characters without regard to case, so "/dados/loja.fdb" matches. Shorter
// texts are turned away first, because substr would get a start position that wrapped round.
bool ExtensaoFirebird(const std::string& origem) {
    if (origem.size() < 4) return false;
    std::string fim = origem.substr(origem.size() - 4);
    for (char& c : fim) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return fim == ".FDB";
}

}  // namespace

PaginaOrigensArquivos::PaginaOrigensArquivos(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaOrigensArquivos>()) {
    ui_->setupUi(this);
    escolheArquivos = [this] { return SelecionarArquivo(window(), "Arquivos Diversos (*)", true); };
    escolhePasta = [this](const QString& inicial) {
        TForm_SelecionarDiretorio picker(window(), inicial);
        picker.exec();
        return picker.DiretorioSelecionado();
    };
    leMountinfo = [] { return LeMountinfo(); };
    // Asks for copia_ at each call, since the model is built before any task is shown and lives on
    // when the task changes.
    auto linhas = [this] { return copia_ ? &copia_->origensArquivos : nullptr; };
    modelo_ = new ModeloLista(
        [linhas] { return linhas() ? static_cast<int>(linhas()->size()) : 0; },
        [linhas](int k) { return ParaQString((*linhas())[static_cast<size_t>(k)].origem); }, this,
        [this, linhas](int k) {
            const std::string& origem = (*linhas())[static_cast<size_t>(k)].origem;
            // A database file belongs to the database tab; a network mount may be out of the service's reach.
            return ExtensaoFirebird(origem) ? QColor(Qt::red) : CorDoCaminho(origem, mountinfo_);
        });
    QListView* lista = ui_->ListBoxTarefaSelecionarOrigem;
    PoeModelo(lista, modelo_);
    auto* menu = new QMenu(this);
    menu->setObjectName("PopupOrigensArquivoIncluir");
    QAction* arquivos = menu->addAction("Incluir &Arquivos", this, &PaginaOrigensArquivos::IncluirArquivos);
    arquivos->setObjectName("ListBoxItemOrigensArquivoIncluirArquivo");
    QAction* pasta = menu->addAction("Incluir &Pasta", this, &PaginaOrigensArquivos::IncluirPasta);
    pasta->setObjectName("ListBoxItemOrigensArquivoIncluirPasta");
    // With InstantPopup a click opens the menu directly, so the button needs no clicked handler of
    // its own.
    ui_->SpeedButtonOrigensArquivosIncluir->setMenu(menu);
    ui_->SpeedButtonOrigensArquivosIncluir->setPopupMode(QToolButton::InstantPopup);
    AtalhosDaLista(lista, ui_->SpeedButtonOrigensArquivosIncluir, ui_->SpeedButtonOrigensArquivosExcluir);
    connect(ui_->SpeedButtonOrigensArquivosEditar, &QAbstractButton::clicked, this, &PaginaOrigensArquivos::Alterar);
    connect(lista, &QListView::doubleClicked, this, &PaginaOrigensArquivos::Alterar);
    AtivaComEnter(lista, [this](const QModelIndex&) { Alterar(); });
    connect(ui_->SpeedButtonOrigensArquivosExcluir, &QAbstractButton::clicked, this, &PaginaOrigensArquivos::Excluir);
}

PaginaOrigensArquivos::~PaginaOrigensArquivos() = default;

void PaginaOrigensArquivos::Mostra(DadosTarefa& copia) {
    copia_ = &copia;
    ListaArquivos();
}

void PaginaOrigensArquivos::ListaArquivos() {
    // The mounts must be read before the model is refreshed, as the colour rule uses mountinfo_;
    // the other way round the rows would be coloured from the previous state.
    mountinfo_ = leMountinfo ? leMountinfo() : std::string();
    modelo_->Atualiza();
}

// The caller must have checked copia_ and the duplicates; this only appends the row and does not
// refresh the view.
void PaginaOrigensArquivos::Acrescenta(const std::string& origem) {
    LinhaOrigemArquivo linha;
    linha.id_tarefa_origem = -1;
    linha.id_tarefa = copia_->tarefa.id_tarefa;
    linha.origem = origem;
    copia_->origensArquivos.push_back(linha);
}

void PaginaOrigensArquivos::IncluirArquivos() {
    if (!copia_) return;
    // Each chosen path whole: a name holding "," stays one file.
    for (const std::string& arquivo : escolheArquivos ? escolheArquivos() : std::vector<std::string>{}) {
        if (!ArquivoExiste(arquivo)) continue;  // gone since it was chosen
        bool listado = false;
        // Files added earlier in this same loop are already in the vector, so a path that comes
        // twice in one selection is added once and reported once.
        for (const LinhaOrigemArquivo& l : copia_->origensArquivos) listado = listado || MesmoCaminho(l.origem, arquivo);
        if (listado)
            DialogosAtuais().Mensagem(window(), "Arquivo já está na lista!");
        else
            Acrescenta(arquivo);
    }
    // Refilled even after a cancelled dialog, which also brings the red lines up to date.
    ListaArquivos();
}

// Compares the new text with each row both as typed and reduced to its folder. When row 2 of four
// is being changed, rows 0, 1 and 3 are compared and row 2 is skipped, so it cannot clash with
// itself.
std::string PaginaOrigensArquivos::VerificaPasta(const std::string& texto, int ignorada) const {
    const std::string pasta = PastaDaOrigem(texto);
    for (size_t k = 0; k < copia_->origensArquivos.size(); ++k) {
        const std::string& linha = copia_->origensArquivos[k].origem;
        if (static_cast<int>(k) != ignorada &&
            (MesmoCaminho(linha, texto) || MesmoCaminho(linha, pasta) || MesmaOrigem(linha, texto)))
            return "Pasta já está na lista!";
    }
    // A folder that is source and destination at once would receive the archive made from it.
    for (const LinhaDestinoPasta& d : copia_->destinosPasta)
        if (MesmoCaminho(d.destino, pasta)) return "A pasta já está definida como destino!";
    return "";
}

void PaginaOrigensArquivos::IncluirPasta() {
    if (!copia_) return;
    const std::string texto = ParaString(escolhePasta ? escolhePasta(QString()) : QString());
    if (!texto.empty()) {
        // Passing -1 matches no row index, so the whole list is compared.
        const std::string recusa = VerificaPasta(texto, -1);
        if (recusa.empty())
            Acrescenta(texto);
        else
            DialogosAtuais().Mensagem(window(), recusa);
    }
    ListaArquivos();
}

void PaginaOrigensArquivos::Alterar() {
    const int k = LinhaSelecionada(ui_->ListBoxTarefaSelecionarOrigem);
    if (!copia_ || k < 0) {
        DialogosAtuais().Mensagem(window(), "Selecione um ítem na lista!");
        return;
    }
    // Copied before the picker opens, to serve as its starting text and to tell afterwards whether
    // anything changed.
    const std::string atual = copia_->origensArquivos[static_cast<size_t>(k)].origem;
    const std::string texto = ParaString(escolhePasta ? escolhePasta(ParaQString(atual)) : ParaQString(atual));
    // An unchanged text skips the checks, and a folder that does not exist leaves the row as it
    // was without a message.
    if (texto != atual && PastaExiste(PastaDaOrigem(texto))) {
        const std::string recusa = VerificaPasta(texto, k);
        // Only the text is replaced, so the row keeps its id and its place in the list.
        if (recusa.empty())
            copia_->origensArquivos[static_cast<size_t>(k)].origem = texto;
        else
            DialogosAtuais().Mensagem(window(), recusa);
    }
    ListaArquivos();
}

void PaginaOrigensArquivos::Excluir() {
    if (!copia_) return;
    // The lambda does the removal for the selected row; the view is refilled only when the helper
    // returns true.
    if (ExcluiSelecionada(window(), ui_->ListBoxTarefaSelecionarOrigem, "Selecione um ítem na lista!",
                          [this](int k) { copia_->origensArquivos.erase(copia_->origensArquivos.begin() + k); }))
        ListaArquivos();
}

}  // namespace zel
