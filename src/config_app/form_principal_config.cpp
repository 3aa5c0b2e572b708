/*
 * Runs the main window of the configuration program: the task list, the selected task's details
 * and history, and the state and commands of the service. The first show leads through FormShow to
 * ObtemInfo, which prepares the options and asks for the login, then to HabilitaBotoes, which
 * uncovers the task area. Slow reads run in workers that hand a plain struct back to a handler in
 * the window; request numbers let that handler drop results that no longer match the display. One
 * waiting panel serves the reads and the service commands, so its users are counted.
 */
#include "config_app/form_principal_config.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QResizeEvent>
#include <QTimer>

#include "config_app/arquivo_teste.h"
#include "config_app/detalhes_tarefa.h"
#include "config_app/form_contas_nuvem.h"
#include "config_app/form_instala_servico.h"
#include "config_app/form_login.h"
#include "config_app/form_opcoes.h"
#include "config_app/form_tarefa.h"
#include "config_app/form_tarefa_historico.h"
#include "config_app/ftp_editor.h"
#include "config_app/historico.h"
#include "config_app/opcoes_computador.h"
#include "config_app/status_servico.h"
#include "config_app/tarefas.h"
#include "platform/process.h"
#include "platform/system.h"
#include "shared/atualizacao_instalador.h"
#include "shared/data_module.h"
#include "shared/dataset.h"
#include "shared/execucao_manual.h"
#include "shared/files.h"
#include "shared/settings.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/estilo.h"
#include "shared_qt/flow_layout.h"
#include "shared_qt/item_views.h"
#include "shared_qt/modelo_tarefas.h"
#include "shared_qt/navegador.h"
#include "shared_qt/painel_aguarde.h"
#include "shared_qt/qt_text.h"
#include "shared_qt/em_segundo_plano.h"
#include "ui_form_principal_config.h"

namespace zel {
namespace {

// Each history row carries its log id under this role; the click, Enter and the removal of a
// deleted run find the run by it.
constexpr int kPapelId = Qt::UserRole;
// Shared by ComandoServico and EscondeAguarde, which puts it back when a read ends while a command
// is still running.
constexpr const char* kAguardeServico = "Aguarde...";

// What the worker of a list read hands back.
struct Relatorio {
    std::vector<LinhaRelatorio> linhas;
    // Set when connecting or reading threw; the lines gathered until then are still shown,
    // followed by the error message.
    bool falhou = false;
};
struct Historico {
    std::vector<ItemHistorico> itens;  // also those read before a failure
    // 0 means no failure. Another value goes in front of the error title, as in "2 - ".
    int etapaErro = 0;                 // 2: connecting to the log database, 3: listing
    std::string erro;
};

// The service state on its status-bar button, with the access key on "serviço" (Alt+V).
QString LegendaServico(const std::string& texto) {
    QString legenda = ParaQString(texto);
    const qsizetype servico = legenda.indexOf(QString::fromUtf8("serviço"), 0, Qt::CaseInsensitive);
    // Three letters into the match, before the "v": a match at 0 turns "Serviço" into "Ser&viço",
    // one at 10 puts the mark at 13. Text without the word stays as it is, with no access key.
    if (servico >= 0) legenda.insert(servico + 3, '&');
    return legenda;
}

}  // namespace

// Builds the widgets, connects the signals and fills the replaceable functions (abreContas,
// leDetalhes, loginUsuario and so on) with their defaults. Nothing is read from the tasks or the
// service here; that waits for FormShow.
TForm_ZelBackupPrincipal::TForm_ZelBackupPrincipal(TDMConexao& modulo, ServiceControl& servico,
                                                   std::string pastaPrograma, AjustesInstalacao ajustes,
                                                   QWidget* pai)
    : QMainWindow(pai), ui_(std::make_unique<Ui::TForm_ZelBackupPrincipal>()), modulo_(modulo), servico_(servico),
      pasta_(std::move(pastaPrograma)), ajustes_(std::move(ajustes)) {
    ui_->setupUi(this);
    modeloTarefas_ = new ModeloTarefas("Sem tarefas cadastradas", this);
    ui_->ListBoxTarefas->setModel(modeloTarefas_);
    // The list and the details share later width changes 2 to 3, while setSizes gives the starting
    // proportion of 38 to 62.
    ui_->PanelTarefas->setStretchFactor(0, 2);
    ui_->PanelTarefas->setStretchFactor(1, 3);
    ui_->PanelTarefas->setSizes({380, 620});
    // The bars keep their height; the task area takes the rest.
    for (QWidget* barra : {static_cast<QWidget*>(ui_->ToolBarTopo), static_cast<QWidget*>(ui_->StatusBar)})
        barra->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    ui_->layoutCentral->setStretch(1, 1);
    // Keeps the status bar at the bottom while the task area is hidden (before the welcome box and the login).
    ui_->layoutCentral->insertStretch(2, 0);
    // With a large font or a narrow pane the task buttons and the history totals wrap instead of widening the window.
    TrocaPorFluxo(ui_->ToolBarTarefas);
    TrocaPorFluxo(ui_->ToolBarTarefaHistoricoTotais);
    for (QAbstractItemView* lista : std::initializer_list<QAbstractItemView*>{ui_->ListBoxTarefas, ui_->ListBoxTarefasDetalhe, ui_->ListBoxTarefaHistorico})
        DicaParaTextoCortado(lista);
    EntradasNaLarguraDaLista(ui_->ListBoxTarefas);
    EntradasNaLarguraDaLista(ui_->ListBoxTarefaHistorico);
    ui_->ListBoxTarefas->setSpacing(2);
    ui_->ListBoxTarefaHistorico->setSpacing(2);
    Destaca(ui_->LabelTarefas);
    for (QLabel* total : {ui_->LabelTarefaHistoricoTotalGeralQtd, ui_->LabelTarefaHistoricoTotalSucessoQtd,
                          ui_->LabelTarefaHistoricoTotalErroQtd, ui_->LabelTarefaHistoricoAproveitamentoQtd})
        Destaca(total);
    ColoreTexto(ui_->LabelTarefaHistoricoTotalSucessoQtd, QColor(0x1b, 0x7a, 0x1b));
    ColoreTexto(ui_->LabelTarefaHistoricoTotalErroQtd, QColor(0xb0, 0, 0));
    Destaca(ui_->LabelServico, 1.0, true);

    // Until HabilitaBotoes the frame shows only the status bar.
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->ToolBarTopo, ui_->PanelTarefas}) w->setVisible(false);

    // Over the details only: the task list, the bars and the menus stay usable while a read waits.
    aguarde_ = new PainelAguarde(ui_->TabControlTarefas);

    const std::string site = ajustes_.siteFornecedor;
    // Escaped because the address goes into rich text, both as the link target and as its caption.
    ui_->LabelURL->setText(QString("<a href=\"%1\">%1</a>").arg(ParaQString(site).toHtmlEscaped()));
    ui_->LabelURL->setOpenExternalLinks(true);
    // The leading "&" gives the entry its access key; one inside the address is doubled so that it
    // shows as a character: "a&b" becomes "&a&&b".
    ui_->MenuItemSite->setText("&" + ParaQString(site.empty() ? "Site" : site).replace("&", "&&"));
    connect(ui_->MenuItemSite, &QAction::triggered, this, [site] { AbreNoNavegador(site); });
    connect(ui_->SpeedButtonUrl, &QToolButton::clicked, this, [site] { AbreNoNavegador(site); });
    ui_->SpeedButtonUrl->setVisible(false);
    connect(ui_->SpeedButtonZelBackupCloud, &QToolButton::clicked, this,
            [site] { AbreNoNavegador(site + "/cloud"); });

    // The entries start visible; the handler in ObtemStatusSVC then shows or hides each to fit the
    // service state.
    PopupMenuServico = new QMenu(this);
    PopupMenuServico->setObjectName("PopupMenuServico");
    MenuItemIniciar = PopupMenuServico->addAction("&Iniciar");
    MenuItemIniciar->setObjectName("MenuItemIniciar");
    MenuItemParar = PopupMenuServico->addAction("&Parar");
    MenuItemParar->setObjectName("MenuItemParar");
    MenuItemReiniciar = PopupMenuServico->addAction("&Reiniciar");
    MenuItemReiniciar->setObjectName("MenuItemReiniciar");
    MenuItemInstalar = PopupMenuServico->addAction("I&nstalar");
    MenuItemInstalar->setObjectName("MenuItemInstalar");
    ui_->LabelServico->setMenu(PopupMenuServico);
    connect(MenuItemIniciar, &QAction::triggered, this, [this] { ComandoServico("start"); });
    connect(MenuItemParar, &QAction::triggered, this, [this] { ComandoServico("stop"); });
    connect(MenuItemReiniciar, &QAction::triggered, this, [this] { ComandoServico("restart"); });
    connect(MenuItemInstalar, &QAction::triggered, this, [this] {
        TForm_InstalaServico janela(servico_, this);
        janela.exec();
        // Read again however the window was closed, since the service may have been installed in
        // it.
        ObtemStatusSVC();
    });

    PopupMenuTarefas = new QMenu(this);
    PopupMenuTarefas->setObjectName("PopupMenuTarefas");
    QAction* incluir = PopupMenuTarefas->addAction("&Incluir");
    incluir->setVisible(false);
    connect(incluir, &QAction::triggered, this, [this] { AbreEditor(1); });
    connect(PopupMenuTarefas->addAction("&Editar"), &QAction::triggered, this, [this] { AbreEditor(2); });
    connect(PopupMenuTarefas->addAction("E&xcluir"), &QAction::triggered, this,
            &TForm_ZelBackupPrincipal::SpeedButtonTarefaDetalheExcluirClick);
    connect(PopupMenuTarefas->addAction("&Duplicar"), &QAction::triggered, this, [this] { AbreEditor(3); });
    connect(PopupMenuTarefas->addAction("Execu&tar"), &QAction::triggered, this,
            &TForm_ZelBackupPrincipal::SpeedButtonTarefaDetalheExecutarClick);

    connect(ui_->SpeedButtonTarefasNova, &QToolButton::clicked, this, [this] { AbreEditor(1); });
    connect(ui_->SpeedButtonTarefaDetalheEditar, &QToolButton::clicked, this, [this] { AbreEditor(2); });
    connect(ui_->SpeedButtonClonar, &QToolButton::clicked, this, [this] { AbreEditor(3); });
    connect(ui_->SpeedButtonTarefaDetalheExcluir, &QToolButton::clicked, this,
            &TForm_ZelBackupPrincipal::SpeedButtonTarefaDetalheExcluirClick);
    connect(ui_->SpeedButtonTarefaDetalheExecutar, &QToolButton::clicked, this,
            &TForm_ZelBackupPrincipal::SpeedButtonTarefaDetalheExecutarClick);
    connect(ui_->SpeedButtonTarefasAtualizar, &QToolButton::clicked, this,
            &TForm_ZelBackupPrincipal::SpeedButtonTarefasAtualizarClick);
    connect(ui_->SpeedButtonTarefaHistoricoLimpar, &QToolButton::clicked, this,
            &TForm_ZelBackupPrincipal::SpeedButtonTarefaHistoricoLimparClick);
    // Clicks, arrow keys and tab changes all show the selected task; a click on it again reads it again (a run
    // started since then shows in its history).
    connect(ui_->ListBoxTarefas->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { MostraTarefaSelecionada(); });
    CliqueNaEntradaAtual(ui_->ListBoxTarefas, [this](const QModelIndex&) { MostraTarefaSelecionada(); });
    connect(ui_->TabControlTarefas, &QTabWidget::currentChanged, this, [this] { MostraTarefaSelecionada(); });
    connect(ui_->ListBoxTarefas, &QListView::customContextMenuRequested, this, [this](const QPoint& ponto) {
        const QModelIndex indice = ui_->ListBoxTarefas->indexAt(ponto);
        // The menu commands act on the current row, so the row under the pointer becomes current
        // first. A click on the empty area keeps the earlier selection.
        if (indice.isValid()) ui_->ListBoxTarefas->setCurrentIndex(indice);
        PopupMenuTarefas->popup(ui_->ListBoxTarefas->viewport()->mapToGlobal(ponto));
    });
    connect(ui_->ListBoxTarefaHistorico, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        ListBoxTarefaHistoricoItemClick(item->data(kPapelId).toInt());
    });
    // Enter on a run opens its log, as the click does.
    AtivaComEnter(ui_->ListBoxTarefaHistorico, [this](const QModelIndex& indice) {
        // A row without an id gives 0 and opens nothing.
        if (const int id = indice.data(kPapelId).toInt()) ListBoxTarefaHistoricoItemClick(id);
    });

    // abreOpcoes is looked up at each click, so it may be set after construction; while it is
    // empty the built-in window opens.
    auto opcoes = [this] { abreOpcoes ? abreOpcoes() : AbreOpcoesPadrao(); };
    connect(ui_->SpeedButtonOpcoes, &QToolButton::clicked, this, opcoes);
    connect(ui_->MenuItemOpcoes, &QAction::triggered, this, opcoes);
    abreContas = [this](Nuvem nuvem) { GerenciaContas(modulo_, ajustes_, nuvem, this); };
    // Paired by position with nuvens below: entry 1 holds the Google button and menu item, and
    // nuvens[1] is GoogleDrive. A new service needs its entry at the same place in both arrays.
    const std::pair<QToolButton*, QAction*> botoesContas[] = {{ui_->SpeedButtonDropbox, ui_->MenuItemDropbox},
                                                               {ui_->SpeedButtonGoogle, ui_->MenuItemGoogle},
                                                               {ui_->SpeedButtonOnedrive, ui_->MenuItemOnedrive},
                                                               {ui_->SpeedButtonAmazon, ui_->MenuItemAmazon}};
    const Nuvem nuvens[] = {Nuvem::Dropbox, Nuvem::GoogleDrive, Nuvem::OneDrive, Nuvem::AmazonS3};
    for (std::size_t i = 0; i < std::size(nuvens); ++i) {
        // The value is copied into the lambda because the loop index is gone by the time of the
        // click.
        const auto abre = [this, nuvem = nuvens[i]] {
            if (abreContas) abreContas(nuvem);
        };
        connect(botoesContas[i].first, &QToolButton::clicked, this, abre);
        connect(botoesContas[i].second, &QAction::triggered, this, abre);
    }

    // The computer id is taken now, on the window's thread. The worker runs a copy of this
    // function, which therefore holds no pointer to the window or to modulo_.
    leDetalhes = [computador = modulo_.IdComputador()](Conexao& banco, int id, const std::string& conta,
                                                       std::vector<LinhaRelatorio>& linhas) {
        zel::ObtemDetalhesTarefa(banco, computador, id, conta, linhas);
    };
    leHistorico = [computador = modulo_.IdComputador()](Conexao& log, int id, std::vector<ItemHistorico>& itens) {
        zel::ListaHistoricoTarefa(log, computador, id, itens);
    };
    loginUsuario = [this] { return LoginUsuario(modulo_, this); };
    runnerEmExecucao = [] { return RunnerEmExecucao(); };
    encerraPrograma = [] { QCoreApplication::exit(0); };
    abreEditor = [this](int modo, int id_tarefa) {
        TForm_Tarefa editor(modulo_, servico_, pasta_, modo, id_tarefa, this, ajustes_);
        // The editor takes over a maximized state but not a minimized one, which would leave a
        // modal window out of sight.
        editor.setWindowState(windowState() & ~Qt::WindowMinimized);
        return editor.exec() == QDialog::Accepted;
    };
}

// Defined here, where the generated Ui class is complete, as deleting ui_ requires.
TForm_ZelBackupPrincipal::~TForm_ZelBackupPrincipal() = default;

// Show events come more than once, so mostrado_ lets only the first start the program's work. The
// zero timer puts FormShow after this event, because it may open modal dialogs and needs the
// window already on screen.
void TForm_ZelBackupPrincipal::showEvent(QShowEvent* evento) {
    QMainWindow::showEvent(evento);
    if (mostrado_) return;
    mostrado_ = true;
    QTimer::singleShot(0, this, &TForm_ZelBackupPrincipal::FormShow);
}

// Each call must be matched by one EscondeAguarde: paineis_ counts the users of the single panel,
// which disappears only when the last one leaves.
void TForm_ZelBackupPrincipal::MostraAguarde(const QString& texto) {
    ++paineis_;
    aguarde_->Mostra(texto);
}

void TForm_ZelBackupPrincipal::EscondeAguarde() {
    // With a read and a service command both under way the count is 2. If the read ends first it
    // drops to 1, the panel stays and its text returns to that of the command.
    if (--paineis_ == 0)
        aguarde_->Esconde();
    else if (comandoServico_)
        aguarde_->DefineTexto(kAguardeServico);
}

// All reads together hold one place in paineis_, whichever started last. From zero, read 1 makes
// the count 1; read 2 leaves it at 1 and becomes the owner, so the end of read 1 changes nothing
// and the end of read 2 frees the place.
int TForm_ZelBackupPrincipal::ComecaLeitura(const QString& texto) {
    // A later read takes over the panel of the one still under way.
    if (leituraNoPainel_ == 0) ++paineis_;
    leituraNoPainel_ = ++leituras_;
    aguarde_->Mostra(texto);
    return leituraNoPainel_;
}

void TForm_ZelBackupPrincipal::TerminaLeitura(int leitura) {
    if (leitura == leituraNoPainel_) SoltaLeitura();
}

// Frees the reads' place at most once: the owner is set to 0 first, so a second call, or the late
// end of the same read, does not lower the count again.
void TForm_ZelBackupPrincipal::SoltaLeitura() {
    if (leituraNoPainel_ == 0) return;
    leituraNoPainel_ = 0;
    EscondeAguarde();
}

// Common end of both kinds of read: tells the handler whether to show its result. If task A was
// asked for as request 7 and task B then raised the number to 8, A's result carries 7 and is
// dropped.
bool TForm_ZelBackupPrincipal::ResultadoEsperado(LeiturasPorTarefa& leituras, int id_tarefa, int pedidoAtual,
                                                 void (TForm_ZelBackupPrincipal::*releitura)(int)) {
    const LeiturasPorTarefa::Fim fim = leituras.Termina(id_tarefa);
    TerminaLeitura(fim.espera.leitura);
    // Tested before refazer, so that only a task still on display is read again. The panel has
    // been released by then in either case.
    if (fim.espera.pedido != pedidoAtual) return false;
    if (fim.refazer) {
        (this->*releitura)(id_tarefa);
        // The result in hand is outdated; the new read started above brings its own to the
        // handler.
        return false;
    }
    return true;
}

// Marks a command as running: ComandoServico refuses another meanwhile, and EscondeAguarde knows
// which text to restore.
void TForm_ZelBackupPrincipal::ComandoServicoEmCurso(bool emCurso) {
    comandoServico_ = emCurso;
    // The options window has service commands of its own.
    ui_->LabelServico->setEnabled(!emCurso);
    ui_->SpeedButtonOpcoes->setEnabled(!emCurso);
    ui_->MenuItemOpcoes->setEnabled(!emCurso);
}

void TForm_ZelBackupPrincipal::FormShow() {
    // An installer handed to apt-get at an earlier update stays until now.
    ApagaInstaladoresAnteriores();
    // "start" at every start; the state display follows once ObtemInfo has run.
    ++trabalhos_;
    // The result of the start is not used, hence the dummy 0; the state read afterwards shows how
    // it went. The worker holds servico_ by reference, so the service object must outlive it.
    EmSegundoPlano<int>(this, [&servico = servico_] { servico.Inicia(); return 0; }, [this](int) {
        --trabalhos_;
        // The login in ObtemInfo runs its own event loop, so this may arrive while it is open or
        // after it was given up; in the latter case the window is closing and no read is started.
        if (!encerrado_) ObtemStatusSVC();
    });
    ObtemInfo();
    // Login given up: the task area stays hidden and no folder is touched.
    if (encerrado_) return;
    RemoveTestesDeixados();
    HabilitaBotoes();
}

void TForm_ZelBackupPrincipal::RemoveTestesDeixados() {
    // Before any test of this run can start, so none of its folders is taken.
    std::string dirtemp;
    // If the options can't be read, dirtemp stays empty and only the system's temporary folder is
    // gone through.
    try {
        dirtemp = LeOpcoesFtpEditor(*modulo_.FDConnection.NovaConexao(), modulo_.IdComputador()).dirtemp;
    } catch (const std::exception&) {
    }
    for (const std::string& raiz : {PegaTempDir(), dirtemp})
        if (!raiz.empty()) RemovePastasTesteDeixadas(raiz);
}

// Runs at the start and again after the options window. While nobody is logged in the whole
// preparation is repeated, so a user registered in the options is asked to log in on return; after
// a login only the lists and the service state are refreshed.
void TForm_ZelBackupPrincipal::ObtemInfo() {
    ui_->LabelVersao->setText(ParaQString(std::string("Versão: ") + VersaoCompilada()));
    ui_->TabControlTarefas->setCurrentIndex(0);
    if (usuarioLogado_.empty()) {
        modeloTarefas_->Limpa();
        LimpaTarefaMostrada();
        try {
            const InicioOpcoes inicio = PreparaOpcoesComputador(modulo_, pasta_);
            const std::string boasVindas = MensagemBoasVindas(inicio);
            if (!boasVindas.empty()) DialogosAtuais().Mensagem(this, boasVindas);
            if (!UsuarioCadastrado(modulo_).empty()) {
                // An empty name means that the login was not completed.
                usuarioLogado_ = loginUsuario ? loginUsuario() : "";
                if (usuarioLogado_.empty()) {
                    // Set before close() so that FormShow and the pending handler of the service
                    // start see it and stop.
                    encerrado_ = true;
                    close();
                    if (encerraPrograma) encerraPrograma();
                    return;
                }
            }
        } catch (const std::exception& e) {
            DialogosAtuais().Erro(this, "Form_ZelBackupPrincipal - Obtem Informações", kTituloErroInesperado,
                                  e.what(), true);
            // A failure to close is ignored, as the error that led here has already been shown.
            try {
                modulo_.FDConnection.Close();
            } catch (...) {
            }
        }
    }
    raise();
    ListaTarefas();
    ObtemStatusSVC();
}

void TForm_ZelBackupPrincipal::HabilitaBotoes() {
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->ToolBarTopo, ui_->PanelTarefas, ui_->ToolBarTarefas,
                                                      ui_->PanelListaTarefas, ui_->PanelDetalheTarefa,
                                                      ui_->TabControlTarefas, ui_->ListBoxTarefaHistorico,
                                                      ui_->ListBoxTarefasDetalhe, ui_->ListBoxTarefas})
        w->setVisible(true);
    aguarde_->Foca(ui_->ListBoxTarefas);
}

// Shows an interim caption at once and reads the state in a worker, as asking the service may take
// time.
void TForm_ZelBackupPrincipal::ObtemStatusSVC() {
    ui_->LabelServico->setText(LegendaServico(kObtendoStatus));
    ++trabalhos_;
    // Copied here so that the worker does not touch the cache, which belongs to the window's
    // thread.
    const std::string conhecida = ContaServicoCache();
    EmSegundoPlano<LeituraServico>(this, [&servico = servico_, conhecida] { return LeServico(servico, conhecida); },
                                   [this](LeituraServico leitura) {
        --trabalhos_;
        // The first account found is kept; a later reading does not replace it.
        // ObtemDetalhesTarefa passes the same cached value to its reader.
        if (ContaServicoCache().empty()) ContaServicoCache() = leitura.conta;
        const ExibicaoServico e = ExibicaoPrincipal(leitura.estado, ContaServicoCache());
        // Without muda the menu entries and the colour stay as an earlier reading left them.
        if (!e.muda) return;
        MenuItemIniciar->setVisible(e.iniciar);
        MenuItemParar->setVisible(e.parar);
        MenuItemReiniciar->setVisible(e.reiniciar);
        MenuItemInstalar->setVisible(e.instalar);
        ui_->LabelServico->setText(LegendaServico(e.texto));
        ColoreTexto(ui_->LabelServico, e.vermelho ? QColor(0xc0, 0, 0) : QColor());
    }, AoSair::Abandona);
}

// Runs one command at a time; a call during another is ignored. "start" and "stop" are recognised
// by name, and any other text restarts the service.
void TForm_ZelBackupPrincipal::ComandoServico(const char* comando) {
    if (comandoServico_) return;
    ComandoServicoEmCurso(true);
    MostraAguarde(kAguardeServico);
    ++trabalhos_;
    // The worker gets its own copy of the text, so it does not depend on how long the caller's
    // pointer stays valid.
    const std::string c = comando;
    EmSegundoPlano<ResultadoServico>(this, [&servico = servico_, c] {
        if (c == "start") return servico.Inicia();
        if (c == "stop") return servico.Para();
        return ReiniciaServico(servico);
    }, [this](ResultadoServico r) {
        --trabalhos_;
        // Cleared before EscondeAguarde, which would otherwise put the service text back on a
        // panel still held by a read.
        ComandoServicoEmCurso(false);
        EscondeAguarde();
        if (!r.ok) DialogosAtuais().Mensagem(this, "Falha no comando do serviço:\n" + r.mensagem, TipoDialogo::Erro);
        // Also after a failure, as the service may have changed state on the way.
        ObtemStatusSVC();
    });
}

void TForm_ZelBackupPrincipal::ListaTarefas() {
    // The tasks are read anew: so are their reports and histories, also those still under way.
    leiturasDetalhes_.Desatualiza();
    leiturasHistorico_.Desatualiza();
    QItemSelectionModel* selecao = ui_->ListBoxTarefas->selectionModel();
    // Reloading and selecting the first row would otherwise fire currentRowChanged and read the
    // task once more; the call at the end does it exactly once.
    const QSignalBlocker bloqueio(selecao);
    // Listing errors are silent: the list then shows no task, not even the placeholder.
    modeloTarefas_->Recarrega(modulo_);
    if (modeloTarefas_->Itens().empty()) {
        LimpaTarefaMostrada();
        return;
    }
    // The selection goes back to the first task, whichever was current before.
    ui_->ListBoxTarefas->setCurrentIndex(modeloTarefas_->index(0));
    MostraTarefaSelecionada();
}

// Gives 0 when no row is current, because an invalid index has no data; callers take 0 as "no
// task".
int TForm_ZelBackupPrincipal::TarefaSelecionada() const {
    return ui_->ListBoxTarefas->currentIndex().data(ModeloTarefas::PapelId).toInt();
}

void TForm_ZelBackupPrincipal::MostraTarefaSelecionada() {
    const int id = TarefaSelecionada();
    if (id == 0) return;
    // Only the visible tab is read, tab 1 being the history; the other is read when the user
    // changes to it.
    if (ui_->TabControlTarefas->currentIndex() == 1)
        ListaHistoricoTarefa(id);
    else
        ObtemDetalhesTarefa(id);
}

// Raising the number along with clearing the list turns away a result still on its way, which
// would otherwise fill the list with another task's lines.
void TForm_ZelBackupPrincipal::LimpaDetalhes() {
    ++pedidoDetalhes_;
    ui_->ListBoxTarefasDetalhe->clear();
}

// The history has its own number, so clearing it leaves a details read under way valid, and the
// other way round.
void TForm_ZelBackupPrincipal::LimpaHistorico() {
    ++pedidoHistorico_;
    ui_->ListBoxTarefaHistorico->clear();
}

void TForm_ZelBackupPrincipal::MostraTotais(const TotaisHistorico& t) {
    ui_->LabelTarefaHistoricoTotalGeralQtd->setText(QString::number(t.backups));
    ui_->LabelTarefaHistoricoTotalSucessoQtd->setText(QString::number(t.sucesso));
    ui_->LabelTarefaHistoricoTotalErroQtd->setText(QString::number(t.erro));
    ui_->LabelTarefaHistoricoAproveitamentoQtd->setText(ParaQString(t.Aproveitamento()));
}

// For when no task is on display. The panel is released at once because the results still to come
// will be dropped; their handlers then find another owner and leave the count alone.
void TForm_ZelBackupPrincipal::LimpaTarefaMostrada() {
    SoltaLeitura();
    LimpaDetalhes();
    LimpaHistorico();
    MostraTotais({});
}

void TForm_ZelBackupPrincipal::ObtemDetalhesTarefa(int id_tarefa) {
    // Must come before espera is built: it raises pedidoDetalhes_, and a request carrying the old
    // number would be dropped by ResultadoEsperado.
    LimpaDetalhes();
    const LeiturasPorTarefa::Espera espera{pedidoDetalhes_, ComecaLeitura("Listando informações da tarefa. . .")};
    // When Pede declines, no second worker is started for the task.
    if (!leiturasDetalhes_.Pede(id_tarefa, espera)) return;
    ++trabalhos_;
    EmSegundoPlano<Relatorio>(this, [banco = &modulo_.FDConnection, le = leDetalhes, id_tarefa,
                                     conta = ContaServicoCache()] {
        Relatorio r;
        try {
            // The worker opens a connection of its own and does not share the one the window's
            // thread uses.
            const std::unique_ptr<Conexao> conexao = banco->NovaConexao();
            le(*conexao, id_tarefa, conta, r.linhas);
        } catch (const std::exception&) {
            // Only noted here; the message box has to come from the window's thread, in the
            // handler below.
            r.falhou = true;
        }
        return r;
    }, [this, id_tarefa](Relatorio r) {
        --trabalhos_;
        if (!ResultadoEsperado(leiturasDetalhes_, id_tarefa, pedidoDetalhes_, &TForm_ZelBackupPrincipal::ObtemDetalhesTarefa)) return;
        QListWidget* lista = ui_->ListBoxTarefasDetalhe;
        for (const LinhaRelatorio& l : r.linhas) {
            auto* item = new QListWidgetItem(ParaQString(l.texto), lista);
            QFont fonte = item->font();
            fonte.setBold(l.negrito);
            // Size 0 keeps the list's normal font size.
            if (l.tamanho) fonte.setPointSize(l.tamanho);
            item->setFont(fonte);
            if (l.vermelho) item->setForeground(QColor(200, 0, 0));
        }
        if (r.falhou) DialogosAtuais().Mensagem(this, kErroDetalhes);
    }, AoSair::Abandona);
}

void TForm_ZelBackupPrincipal::ListaHistoricoTarefa(int id_tarefa) {
    LimpaHistorico();
    const LeiturasPorTarefa::Espera espera{pedidoHistorico_, ComecaLeitura("Listando histórico da tarefa. . .")};
    if (!leiturasHistorico_.Pede(id_tarefa, espera)) return;
    ++trabalhos_;
    EmSegundoPlano<Historico>(this, [banco = &modulo_.FDConnectionLog, le = leHistorico, id_tarefa] {
        Historico h;
        std::unique_ptr<Conexao> conexao;
        // Connecting and listing have separate try blocks so that the title can tell which failed:
        // "2 - " for the log database, "3 - " for the listing, which may still bring rows.
        try {
            conexao = banco->NovaConexao();
        } catch (const std::exception& e) {
            h.etapaErro = 2;
            h.erro = e.what();
            return h;
        }
        try {
            le(*conexao, id_tarefa, h.itens);
        } catch (const std::exception& e) {
            h.etapaErro = 3;
            h.erro = e.what();
        }
        return h;
    }, [this, id_tarefa](Historico h) {
        --trabalhos_;
        if (!ResultadoEsperado(leiturasHistorico_, id_tarefa, pedidoHistorico_, &TForm_ZelBackupPrincipal::ListaHistoricoTarefa)) return;
        QListWidget* lista = ui_->ListBoxTarefaHistorico;
        for (const ItemHistorico& i : h.itens) {
            auto* item = new QListWidgetItem(ParaQString(i.texto + "\n" + i.detalhe), lista);
            item->setData(kPapelId, i.id_tarefa_log);
            if (i.erros) item->setForeground(QColor(170, 0, 0));
        }
        if (h.etapaErro != 0) {
            // The rows read before the failure stay; the totals keep what they showed.
            DialogosAtuais().Erro(this, "Form_ZelBackupPrincipal - Histórico da Tarefa",
                                  std::to_string(h.etapaErro) + " - " + kTituloErroInesperado, h.erro, true);
            return;
        }
        MostraTotais(Totaliza(h.itens));
    }, AoSair::Abandona);
}

// Modes as the buttons pass them: 1 includes a new task and needs no selection, 2 edits and 3
// duplicates the selected one.
void TForm_ZelBackupPrincipal::AbreEditor(int modo) {
    const int id = modo == 1 ? 0 : TarefaSelecionada();
    if (modo != 1 && id == 0) {
        DialogosAtuais().Mensagem(this, "Selecione uma tarefa!");
        return;
    }
    bool gravou = false;
    try {
        // An exception is shown through OnException and counts as nothing saved; the list is read
        // again all the same.
        gravou = abreEditor && abreEditor(modo, id);
    } catch (const std::exception& e) {
        OnException(e.what());
    }
    if (gravou && sincronizaTarefas) sincronizaTarefas();
    ListaTarefas();
}

void TForm_ZelBackupPrincipal::SpeedButtonTarefaDetalheExcluirClick() {
    const int id = TarefaSelecionada();
    if (id == 0) {
        DialogosAtuais().Mensagem(this, "Selecione uma tarefa!");
        return;
    }
    if (!DialogosAtuais().Pergunta(this, "Confirma Exclusão?")) return;
    MostraAguarde("Aguarde");
    const ResultadoExclusao r = DeletaTarefa(modulo_, id, pasta_);
    EscondeAguarde();
    if (!r.ok) DialogosAtuais().Mensagem(this, r.mensagem, TipoDialogo::Erro);
    // Cleared before the new listing, so that nothing of the removed task stays on screen if the
    // list comes back empty.
    LimpaTarefaMostrada();
    ListaTarefas();
    if (sincronizaTarefas) sincronizaTarefas();
}

void TForm_ZelBackupPrincipal::SpeedButtonTarefaDetalheExecutarClick() {
    const int id = TarefaSelecionada();
    if (id == 0) {
        DialogosAtuais().Mensagem(this, "Selecione uma tarefa!");
        return;
    }
    const bool marcada = TarefaMarcadaEmExecucao(modulo_, id);
    // The runner is looked for only when the task is marked as running; the two answers together
    // choose the wording of the question.
    const bool runner = marcada && runnerEmExecucao();
    if (!DialogosAtuais().Pergunta(this, PerguntaExecucao(marcada, runner))) return;
    // The runner in the program folder has to match this program's version; otherwise the user is
    // told and nothing is launched.
    if (!VersaoRunnerConfere(pasta_, VersaoCompilada())) {
        DialogosAtuais().Mensagem(this, kMensagemVersaoDiferente, TipoDialogo::Alerta);
        return;
    }
    LancadorReal lancador;
    IniciaExecucaoManual(lancador, pasta_, {id});
}

void TForm_ZelBackupPrincipal::SpeedButtonTarefasAtualizarClick() {
    ListaTarefas();
}

void TForm_ZelBackupPrincipal::SpeedButtonTarefaHistoricoLimparClick() {
    const int id = TarefaSelecionada();
    if (id == 0) {
        DialogosAtuais().Mensagem(this, "Selecione uma tarefa.");
        return;
    }
    if (!DialogosAtuais().Pergunta(this, "Excluir todos os registros de log da tarefa?")) return;
    if (DeletaLogsTarefa(modulo_, id)) {
        try {
            modulo_.FDConnectionLog.Close();
        } catch (...) {
        }
        // A read begun before the deletion may still hold the old runs, so it is declared outdated
        // before the history is asked for again.
        leiturasHistorico_.Desatualiza();
        ListaHistoricoTarefa(id);
    } else {
        DialogosAtuais().Mensagem(this, "Erro ao remover logs.", TipoDialogo::Erro);
    }
}

void TForm_ZelBackupPrincipal::ListBoxTarefaHistoricoItemClick(int id_tarefa_log) {
    TForm_TarefaHistorico janela(modulo_, id_tarefa_log, this);
    janela.setWindowState(windowState() & ~Qt::WindowMinimized);
    janela.exec();
    // The run's row is found by its log id and taken out without a new read. takeItem hands the
    // item over to the caller, hence the delete.
    if (janela.Excluido()) {
        for (int i = 0; i < ui_->ListBoxTarefaHistorico->count(); ++i)
            if (ui_->ListBoxTarefaHistorico->item(i)->data(kPapelId).toInt() == id_tarefa_log)
                delete ui_->ListBoxTarefaHistorico->takeItem(i);
    }
}

void TForm_ZelBackupPrincipal::AbreOpcoesPadrao() {
    {
        // The inner block destroys the options window before ObtemInfo, which may open the login
        // or a message of its own.
        TForm_Opcoes janela(modulo_, servico_, ajustes_, this);
        janela.exec();
    }
    ObtemInfo();
}

// Closes the modal windows from the front backwards, as a user would. It gives up as soon as one
// refuses to close, for instance over unsaved input, and this window then stays open.
void TForm_ZelBackupPrincipal::FechaComoUsuario() {
    while (QWidget* frente = QApplication::activeModalWidget()) {
        if (frente == this || !frente->close()) return;
    }
    // Once the windows in front have left their own event loops.
    QTimer::singleShot(0, this, [this] {
        // Checked again because another modal window may have opened before the timer fired.
        if (!QApplication::activeModalWidget()) close();
    });
}

// The error is titled after the active window, where the user was working, or after this one when
// no window of the program is active.
void TForm_ZelBackupPrincipal::OnException(const std::string& mensagem) {
    QWidget* ativa = QApplication::activeWindow();
    const std::string nome = ativa ? ativa->windowTitle().toStdString() : windowTitle().toStdString();
    DialogosAtuais().Erro(this, nome, kTituloErroInesperado, mensagem, true);
}

}  // namespace zel
