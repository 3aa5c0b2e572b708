/*
 * Edits the cloud rows of a task for one cloud, whose rows name an account and a folder. The rows
 * of the clouds share one vector, destinosNuvem, and LinhasDaNuvem filters it again at each use,
 * so an index k counts this cloud's rows and not the vector's. Monta hands the item editor its
 * rules and has to run before Mostra or Editando, which use lista_. While a row is edited,
 * id_conta_, idPasta_ and the two fields hold it; the copy changes when the grava rule writes
 * them.
 */
#include "config_app/pagina_destinos_conta.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <memory>

#include "cloud/provedor_nuvem.h"
#include "config_app/form_seleciona_conta.h"
#include "config_app/form_selecionar_diretorio_nuvem.h"
#include "platform/seams.h"
#include "shared/contas_nuvem.h"
#include "shared/data_module.h"
#include "shared/text.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/painel_aguarde.h"
#include "shared_qt/qt_text.h"

namespace zel {
namespace {

// The row's columns of the cloud's account: its key and its name (the e-mail).
struct ColunasConta {
    // Pointers to members, so that one set of rules reads and writes the right columns with
    // n.*colunas.id instead of switching on the cloud at each use.
    int LinhaDestinoNuvem::*id;
    std::string LinhaDestinoNuvem::*nome;
};

// A cloud without an account and folder pair here throws; Monta calls this before it builds its
// rules, so such a page fails at once.
ColunasConta ColunasDe(Nuvem nuvem) {
    switch (nuvem) {
        case Nuvem::Dropbox: return {&LinhaDestinoNuvem::id_dropbox_conta, &LinhaDestinoNuvem::dropbox_conta};
        case Nuvem::GoogleDrive: return {&LinhaDestinoNuvem::id_google_conta, &LinhaDestinoNuvem::google_conta};
        case Nuvem::OneDrive: return {&LinhaDestinoNuvem::id_onedrive_conta, &LinhaDestinoNuvem::onedrive_conta};
        default: throw std::invalid_argument("nuvem sem pastas de conta");
    }
}

}  // namespace

// The pointers lead into copia->destinosNuvem itself. Adding or erasing a row can invalidate them,
// so callers ask again instead of keeping the result.
std::vector<LinhaDestinoNuvem*> LinhasDaNuvem(DadosTarefa* copia, Nuvem nuvem) {
    std::vector<LinhaDestinoNuvem*> linhas;
    if (copia)
        for (LinhaDestinoNuvem& n : copia->destinosNuvem)
            if (EhTipo(TipoContaNuvem(n), nuvem)) linhas.push_back(&n);
    return linhas;
}

// For Dropbox and Amazon S3 an empty folder becomes "/": the first test inserts the slash and the
// second finds it already at the end. For the other clouds "/a/" becomes "/a", and an empty folder
// stays empty.
std::string PastaDestinoNuvem(Nuvem nuvem, const std::string& pasta) {
    std::string p = nuvem == Nuvem::Dropbox ? RemoveAcentos(pasta) : pasta;
    if (nuvem == Nuvem::Dropbox || nuvem == Nuvem::AmazonS3) {
        if (p.empty() || p.front() != '/') p.insert(p.begin(), '/');
        if (p.back() != '/') p += '/';
        return p;
    }
    // The size test keeps the root: "/" has one character and is not cut to nothing.
    if (p.size() >= 2 && p.back() == '/') p.pop_back();
    return p;
}

PaginaDestinosConta::PaginaDestinosConta(ContextoEditor& contexto, QWidget* pai, Nuvem nuvem)
    : PaginaTarefa(contexto, pai), nuvem_(nuvem) {
    // The result of exec is not looked at, because a cancelled picker is told by id 0.
    escolheConta = [this] {
        TForm_TarefaSelecionaConta seletor(contexto_.modulo, contexto_.ajustes, nuvem_, window());
        seletor.exec();
        return ContaEscolhida{seletor.id_conta, seletor.conta};
    };
    // fabricaNuvem is read when the picker opens, so a factory set after construction still
    // counts.
    escolhePasta = [this](int idConta, const std::string&) -> std::optional<PastaEscolhida> {
        TForm_SelecionarDiretorioNuvem seletor(contexto_.modulo, contexto_.ajustes, contexto_.pastaPrograma, nuvem_,
                                               idConta, window(), fabricaNuvem);
        if (seletor.exec() != QDialog::Accepted) return std::nullopt;
        return PastaEscolhida{seletor.Diretorio, seletor.folderId};
    };
}

void PaginaDestinosConta::Monta(const Controles& controles) {
    c_ = controles;
    const ColunasConta colunas = ColunasDe(nuvem_);
    EditorItens::Regras r;
    r.semSelecao = "Selecione um destino!";
    // Works before a copy is shown: LinhasDaNuvem gives no rows for a null copy and the count is
    // 0.
    r.contagem = [this] { return static_cast<int>(LinhasDaNuvem(copia_, nuvem_).size()); };
    r.texto = [this, colunas](int k) {
        const LinhaDestinoNuvem& n = *LinhasDaNuvem(copia_, nuvem_)[static_cast<size_t>(k)];
        return ParaQString(n.*colunas.nome + n.destino);
    };
    r.limpa = [this] { Limpa(); };
    r.preenche = [this, colunas](int k) {
        const LinhaDestinoNuvem& n = *LinhasDaNuvem(copia_, nuvem_)[static_cast<size_t>(k)];
        // The two ids have no field on the page. They are loaded with the texts so that saving an
        // otherwise untouched row writes the same ids back.
        id_conta_ = n.*colunas.id;
        idPasta_ = n.google_folder_id;
        c_.conta->setText(ParaQString(n.*colunas.nome));
        c_.pasta->setText(ParaQString(n.destino));
    };
    r.verifica = [this](char, int) -> std::string {
        if (id_conta_ == 0) return "Selecione a conta!";
        if (c_.pasta->text().isEmpty()) return "Informe um diretório!";
        return "";
    };
    r.grava = [this, colunas](char modo, int k) {
        // The field takes the normalised text too, so it shows exactly what the row stores.
        const std::string pasta = PastaNormalizada();
        c_.pasta->setText(ParaQString(pasta));
        LinhaDestinoNuvem* n = nullptr;
        if (modo == 'I') {
            // Growing the vector may move its rows, so n is taken from the new element and no
            // older row pointer is used afterwards. An edited row keeps its own key; a new one
            // gets -1.
            n = &copia_->destinosNuvem.emplace_back();
            n->id_tarefa_destino_nuvem = -1;
        } else {
            n = LinhasDaNuvem(copia_, nuvem_)[static_cast<size_t>(k)];
        }
        n->id_tarefa = copia_->tarefa.id_tarefa;
        n->id_nuvem = IdDaNuvem(nuvem_);
        n->destino = pasta;
        n->*colunas.id = id_conta_;
        n->*colunas.nome = ParaString(c_.conta->text());
        n->google_folder_id = nuvem_ == Nuvem::GoogleDrive ? idPasta_ : std::string();
        n->contaEncontrada = true;
    };
    r.exclui = [this](int k) {
        // alvo points into the vector, so its distance from data() is its real index. With the
        // rows Dropbox, Google Drive, Dropbox, k = 1 on the Dropbox tab erases index 2.
        const LinhaDestinoNuvem* alvo = LinhasDaNuvem(copia_, nuvem_)[static_cast<size_t>(k)];
        auto& todas = copia_->destinosNuvem;
        todas.erase(todas.begin() + (alvo - todas.data()));
    };
    lista_ = new EditorItens(c_.lista, r, this);
    modelo_ = lista_->Modelo();
    // The account's name is read from its start, however long.
    connect(c_.conta, &QLineEdit::textChanged, this, [this] { c_.conta->setCursorPosition(0); });
    connect(c_.botaoConta, &QAbstractButton::clicked, this, &PaginaDestinosConta::SelecionaConta);
    connect(c_.botaoPasta, &QAbstractButton::clicked, this, &PaginaDestinosConta::ProcuraPasta);
    Limpa();
}

// The base goes first: the list's rules read copia_, which this class does not set itself.
void PaginaDestinosConta::Mostra(DadosTarefa& copia) {
    PaginaTarefa::Mostra(copia);
    lista_->Lista();
}

bool PaginaDestinosConta::Editando() const { return lista_->Editando(); }

std::string PaginaDestinosConta::PastaNormalizada() const {
    return PastaDestinoNuvem(nuvem_, ParaString(c_.pasta->text()));
}

void PaginaDestinosConta::Limpa() {
    id_conta_ = 0;
    // The Drive's own name of its root.
    idPasta_ = nuvem_ == Nuvem::GoogleDrive ? "root" : "";
    c_.conta->clear();
    c_.pasta->setText("/");
}

// Without Dropbox or a waiting panel the picker opens directly. Otherwise it opens from the
// worker's closing callback, whether or not the accounts could be brought in.
void PaginaDestinosConta::SelecionaConta() {
    PainelAguarde* aguarde = contexto_.aguarde;
    if (nuvem_ != Nuvem::Dropbox || !aguarde) return EscolheConta();
    // The Dropbox accounts linked on the site come into this computer's list first; the result is not shown. The
    // program's end leaves it while it asks the site, and waits for it once it changes rows.
    std::shared_ptr<Conexao> banco;
    // A failed connection leaves banco null; the worker then returns false and the picker still
    // opens.
    try {
        banco = contexto_.modulo.FDConnection.NovaConexao();
    } catch (const std::exception&) {
    }
    aguarde->Mostra("Aguarde. . .");
    EmSegundoPlano<bool>(
        this,
        [banco, ajustes = contexto_.ajustes, computador = contexto_.modulo.IdComputador()] {
            if (!banco) return false;
            try {
                EsperaReal espera(ajustes.escalaEsperas);
                // The callback holds gravacao by reference, so it is declared outside the call and
                // outlives it.
                MudancaEmCurso gravacao;
                SincronizaContas(Nuvem::Dropbox, ajustes, espera, *banco, computador,
                                 [&gravacao] { return gravacao.Comeca(); });
            } catch (const std::exception&) {
                return false;
            }
            return true;
        },
        [this, aguarde](bool) {
            aguarde->Esconde();
            EscolheConta();
        },
        AoSair::Abandona);
}

// Both the id and the text are set after the picker returns, so an exception in it leaves the
// previous account in place.
void PaginaDestinosConta::EscolheConta() {
    try {
        const ContaEscolhida conta = escolheConta ? escolheConta() : ContaEscolhida{};
        // A cancelled picker leaves the row without an account (Gravar then asks for one).
        id_conta_ = conta.id;
        c_.conta->setText(conta.id ? ParaQString(conta.nome) : QString());
    } catch (const std::exception&) {
        // The task's edits stay: the editor remains open.
        DialogosAtuais().Mensagem(this, kFalhaAoObterConta);
    }
}

void PaginaDestinosConta::ProcuraPasta() {
    if (id_conta_ == 0) return DialogosAtuais().Mensagem(this, "Selecione a conta!");
    const std::optional<PastaEscolhida> pasta = escolhePasta(id_conta_, ParaString(c_.conta->text()));
    // A cancelled picker or an empty path keeps both the folder and its id, which must change
    // together on Google Drive.
    if (!pasta || pasta->caminho.empty()) return;
    c_.pasta->setText(ParaQString(pasta->caminho));
    if (nuvem_ == Nuvem::GoogleDrive) idPasta_ = pasta->id;
}

}  // namespace zel
