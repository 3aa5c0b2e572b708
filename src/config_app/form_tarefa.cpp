/*
 * Carries one task from the database through the editor's pages and back. The constructor builds
 * the pages, which share contexto_; the first showing reads the FTP options and, unless the task
 * is new, the task, and MostraCopia hands copia_ to the pages. OK gathers the edits back into
 * copia_, has them checked and saves them. Each worker opens its own database connection and
 * returns its result to the window, where trabalhos_ counts what still runs. gravando_ and
 * fechaPendente_ put off a close asked for during a save.
 */
#include "config_app/form_tarefa.h"

#include <QTimer>
#include <algorithm>
#include <optional>

#include "config_app/edicao_tarefa.h"
#include "config_app/editor_itens.h"
#include "config_app/pagina_agenda.h"
#include "config_app/pagina_cabecalho.h"
#include "config_app/pagina_destinos_amazon.h"
#include "config_app/pagina_destinos_dropbox.h"
#include "config_app/pagina_destinos_ftp.h"
#include "config_app/pagina_destinos_gdrive.h"
#include "config_app/pagina_destinos_locais.h"
#include "config_app/pagina_destinos_onedrive.h"
#include "config_app/pagina_destinos_zelbackup.h"
#include "config_app/pagina_eventos.h"
#include "config_app/pagina_origens_arquivos.h"
#include "config_app/pagina_origens_banco.h"
#include "config_app/pagina_origens_ftp.h"
#include "shared/data_module.h"
#include "shared/repositorio_tarefas.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/estilo.h"
#include "shared_qt/input_guards.h"
#include "shared_qt/painel_aguarde.h"
#include "shared_qt/qt_text.h"
#include "shared_qt/window_placement.h"
#include "ui_form_tarefa.h"

namespace zel {
namespace {

constexpr const char* kFormulario = "Form_Tarefa";

// Keeps two outcomes apart for the message: falhou means that the reading threw, while empty dados
// without falhou means that there is no such task.
struct ResultadoCarga {
    std::optional<DadosTarefa> dados;
    bool falhou = false;
};

struct ResultadoGravacao {
    DadosTarefa dados;       // with the ids the save gave
    std::string mensagem;    // empty when it worked
    bool naTarefa = false;   // the failure was in the task row itself
};

// Puts a page into its place in the window.
template <typename Pagina>
Pagina* Coloca(QWidget* lugar, ContextoEditor& contexto, std::vector<PaginaTarefa*>& paginas) {
    // The place in the window owns the page as its Qt parent; paginas a plain pointer only. The
    // place must already have a layout.
    auto* pagina = new Pagina(contexto, lugar);
    lugar->layout()->addWidget(pagina);
    paginas.push_back(pagina);
    return pagina;
}

}  // namespace

TForm_Tarefa::TForm_Tarefa(TDMConexao& modulo, ServiceControl& servico, std::string pastaPrograma, int modo,
                           int id_tarefa, QWidget* pai, AjustesInstalacao ajustes)
    : QDialog(pai), ui_(std::make_unique<Ui::TForm_Tarefa>()),
      contexto_{modo, modulo, servico, std::move(pastaPrograma), nullptr, {}, std::move(ajustes)}, id_tarefa_(id_tarefa) {
    ui_->setupUi(this);
    for (QLabel* titulo : {ui_->LabelTituloInformacoes, ui_->LabelTituloAgendamento, ui_->LabelTituloOrigens,
                           ui_->LabelTituloDestinos, ui_->LabelTituloEventos})
        Destaca(titulo, 1.2);
    ui_->ScrollBoxTarefa->setFocusPolicy(Qt::NoFocus);

    // paginas_ keeps this order, and the pages are filled and gathered in it. contexto_.aguarde is
    // set only after the last page is built, so a page's constructor cannot use the panel.
    Coloca<PaginaCabecalho>(ui_->PanelCabecalho, contexto_, paginas_);
    Coloca<PaginaAgenda>(ui_->PanelAgendamento, contexto_, paginas_);
    Coloca<PaginaOrigensArquivos>(ui_->TabItemOrigensArquivos, contexto_, paginas_);
    Coloca<PaginaOrigensBanco>(ui_->TabItemOrigensBanco, contexto_, paginas_);
    Coloca<PaginaOrigensFtp>(ui_->TabItemOrigensFtp, contexto_, paginas_);
    Coloca<PaginaDestinosLocais>(ui_->TabItemDestinosLocais, contexto_, paginas_);
    Coloca<PaginaDestinosFtp>(ui_->TabItemDestinosFtp, contexto_, paginas_);
    Coloca<PaginaDestinosZelBackup>(ui_->TabItemDestinosZelBackup, contexto_, paginas_);
    Coloca<PaginaDestinosDropbox>(ui_->TabItemDestinosDropbox, contexto_, paginas_);
    Coloca<PaginaDestinosGDrive>(ui_->TabItemDestinosGDrive, contexto_, paginas_);
    Coloca<PaginaDestinosOneDrive>(ui_->TabItemDestinosOneDrive, contexto_, paginas_);
    Coloca<PaginaDestinosAmazon>(ui_->TabItemDestinosAmazon, contexto_, paginas_);
    Coloca<PaginaEventos>(ui_->PanelEventos, contexto_, paginas_);
    ui_->TabControlOrigens->setCurrentIndex(0);
    ui_->TabControlDestinos->setCurrentIndex(0);

    // The wait panel covers the page only: "Cancelar" stays reachable while a work runs.
    contexto_.aguarde = new PainelAguarde(ui_->ScrollBoxTarefa);
    connect(ui_->SpeedButtonGravar, &QAbstractButton::clicked, this, &TForm_Tarefa::SpeedButtonGravarClick);
    connect(ui_->SpeedButtonCancelar, &QAbstractButton::clicked, this, &TForm_Tarefa::reject);
    // Escape cancels an open item panel first; only with none open it closes the editor. While a work runs under
    // the wait panel it closes the editor, as "Cancelar" does.
    TeclasDeGravacao(this, ui_->SpeedButtonGravar, ui_->SpeedButtonCancelar, [this] {
        // false lets Escape go on to close the editor; true means that an item panel has used it
        // up.
        if (contexto_.aguarde->Mostrando()) return false;
        EditorItens* aberto = ItemAberto(this);
        if (!aberto) return false;
        aberto->Cancelar();
        return true;
    });
    ProtegeRodaDoMouse(ui_->PanelPagina);
}

TForm_Tarefa::~TForm_Tarefa() = default;

// The size is settled before the first showing, so the window does not appear in one size and jump
// to another. mostrado_ turns true only in showEvent, which runs inside QDialog::setVisible, so
// later showings keep the size the user gave.
void TForm_Tarefa::setVisible(bool visivel) {
    if (visivel && !mostrado_) {
        // The page scrolls up and down only; the window starts 600 high and never larger than the screen.
        PaginaRolaNaVertical(ui_->ScrollBoxTarefa);
        // Activating the layout brings minimumSizeHint up to date for the next line: a width of
        // 500 with a minimum of 640 gives 640 by 600, a width of 800 stays 800. The fit to the
        // screen comes last, as it has to work on that size.
        layout()->activate();
        resize(std::max(width(), minimumSizeHint().width()), 600);
        CabeNaTela(this);
    }
    QDialog::setVisible(visivel);
}

void TForm_Tarefa::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (mostrado_) return;
    mostrado_ = true;
    if (QWidget* nome = findChild<QWidget*>("EditTarefaDetalheNome")) nome->setFocus();
    // The options are read in every mode. A new task has nothing to load, so its pages are shown
    // at once while the options are still on their way.
    ObtemOpcoes();
    if (contexto_.modo == 1) {
        MostraCopia();
        return;
    }
    QTimer::singleShot(0, this, &TForm_Tarefa::ObtemTarefa);
}

// mostrada_ is set after the last page has its data, so Pronto() cannot be true over half-filled
// pages.
void TForm_Tarefa::MostraCopia() {
    for (PaginaTarefa* pagina : paginas_) pagina->Mostra(copia_);
    mostrada_ = true;
}

// Hides the panel with the last work only: with options and task both loading the count is 2, the
// first to end leaves 1 and the panel stays, the second brings 0.
void TForm_Tarefa::Termina() {
    if (--trabalhos_ == 0) contexto_.aguarde->Esconde();
}

// Raises no panel, so the page stays usable, but it counts as work: OK does nothing until the
// options have arrived.
void TForm_Tarefa::ObtemOpcoes() {
    ++trabalhos_;
    // The computer's id is read here, on the window's thread, and copied. The worker gets only a
    // pointer to FDConnection, from which it makes its own connection, so the data module must
    // outlive the worker even if the window is gone.
    ConexaoBanco* banco = &contexto_.modulo.FDConnection;
    const std::string computador = contexto_.modulo.IdComputador();
    EmSegundoPlano<OpcoesFtpEditor>(this, [banco, computador] {
        try {
            std::unique_ptr<Conexao> conexao = banco->NovaConexao();
            return LeOpcoesFtpEditor(*conexao, computador);
        } catch (const std::exception&) {
            // Without the row the tests use the system's temporary folder and no proxy.
            return OpcoesFtpEditor{};
        }
    }, [this](OpcoesFtpEditor opcoes) {
        contexto_.opcoes = std::move(opcoes);
        Termina();
    }, AoSair::Abandona);
}

void TForm_Tarefa::ObtemTarefa() {
    ++trabalhos_;
    contexto_.aguarde->Mostra("Aguarde");
    ConexaoBanco* banco = &contexto_.modulo.FDConnection;
    const std::string computador = contexto_.modulo.IdComputador();
    const int id = id_tarefa_;
    EmSegundoPlano<ResultadoCarga>(this, [banco, computador, id] {
        ResultadoCarga r;
        try {
            std::unique_ptr<Conexao> conexao = banco->NovaConexao();
            r.dados = RepositorioTarefas(*conexao, computador).Carrega(id);
        } catch (const std::exception&) {
            r.falhou = true;
        }
        return r;
    }, [this](ResultadoCarga r) {
        // Comes before any message, so that this work no longer holds the panel up behind it.
        Termina();
        if (r.falhou || !r.dados) {
            DialogosAtuais().Mensagem(this, r.falhou ? "Não foi possível obter as informações da tarefa, tente novamente."
                                                     : "Não foi possível localizar a tarefa.");
            QDialog::reject();
            return;
        }
        copia_ = CopiaDeTrabalho(std::move(*r.dados));
        if (contexto_.modo == 3) {
            copia_ = CopiaDaTarefa(std::move(copia_));
            // With id 0 the save treats the duplicate as a new task. Duplicating task 12 loads 12,
            // shows its copy under 0 and leaves the row of 12 alone.
            id_tarefa_ = 0;
        }
        MostraCopia();
    }, AoSair::Abandona);
}

void TForm_Tarefa::SpeedButtonGravarClick() {
    // Ocupado() covers the editor's own works; the panel's state also covers a page's long step,
    // which raises the same panel without entering trabalhos_.
    if (Ocupado() || contexto_.aguarde->Mostrando()) return;
    bool itemAberto = false;
    for (PaginaTarefa* pagina : paginas_) {
        // Each page gives its edits to copia_ before anything is judged, even when an earlier page
        // already has an item open. A refusal keeps what was gathered.
        pagina->Recolhe(copia_);
        itemAberto = itemAberto || pagina->Editando();
    }
    const std::string recusa = VerificaTarefa(copia_, itemAberto);
    if (!recusa.empty()) {
        DialogosAtuais().Mensagem(this, recusa);
        return;
    }
    GravaTarefa();
}

// The worker saves its own copy of copia_, so a failed save cannot leave half-set ids in the one
// the pages go on editing.
void TForm_Tarefa::GravaTarefa() {
    ++trabalhos_;
    gravando_ = true;
    contexto_.aguarde->Mostra("Aguarde");
    // id_tarefa_ decides which task is written, whatever id the copy brought from loading.
    copia_.tarefa.id_tarefa = id_tarefa_;
    ConexaoBanco* banco = &contexto_.modulo.FDConnection;
    const std::string computador = contexto_.modulo.IdComputador();
    const std::string pasta = contexto_.pastaPrograma;
    EmSegundoPlano<ResultadoGravacao>(this, [banco, computador, pasta, dados = copia_]() mutable {
        ResultadoGravacao r;
        try {
            std::unique_ptr<Conexao> conexao = banco->NovaConexao();
            const std::vector<IndiceObsoleto> obsoletos = RepositorioTarefas(*conexao, computador).Grava(dados);
            // Only now, after the commit, the index files of removed or moved sources go.
            RemoveIndicesObsoletos(pasta, computador, obsoletos);
        } catch (const ErroGravacaoTarefa& e) {
            r.mensagem = e.what();
            r.naTarefa = e.NaTarefa();
        } catch (const std::exception& e) {
            // An exception without details of its own counts as a failure of the task row and so
            // goes to the error dialog instead of the plain message.
            r.mensagem = std::string("Erro ao gravar a tarefa\r\n") + e.what();
            r.naTarefa = true;
        }
        r.dados = std::move(dados);
        return r;
    }, [this](ResultadoGravacao r) {
        // Cleared first, so that a close is no longer put off once the save has ended.
        gravando_ = false;
        Termina();
        if (!r.mensagem.empty()) {
            // Nothing was written: the editor stays open with every edit.
            if (r.naTarefa)
                DialogosAtuais().Erro(this, kFormulario, kTituloErroInesperado, r.mensagem, true);
            else
                DialogosAtuais().Mensagem(this, r.mensagem, TipoDialogo::Erro);
            // A close asked for during the save is carried out only after the user has seen the
            // error.
            if (fechaPendente_) QDialog::reject();
            return;
        }
        // The saved ids are taken over before accept(), so the caller can read IdTarefa() when the
        // dialog ends. The result is Accepted even if a close was asked for meanwhile, since the
        // task was saved.
        copia_ = std::move(r.dados);
        id_tarefa_ = copia_.tarefa.id_tarefa;
        accept();
    });
}

// QDialog's accept() and reject() both end here, so one place covers every way the window closes.
void TForm_Tarefa::done(int resultado) {
    // What still runs comes back to nobody once the window has ended: it is no longer busy.
    trabalhos_ = 0;
    contexto_.aguarde->Esconde();
    QDialog::done(resultado);
}

void TForm_Tarefa::reject() {
    // Closing waits for a save under way, which has written or will write; any other work's result is dropped.
    if (gravando_) {
        // The window stays visible, and Qt then ignores the close event too. The save's callback
        // ends the dialog in either case.
        fechaPendente_ = true;
        return;
    }
    QDialog::reject();
}

}  // namespace zel
