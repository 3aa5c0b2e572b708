// The main window driven offscreen: start-up, list, details, history, deletion, run launch, service control.
#include <QCloseEvent>
#include <QDialog>
#include <QFutureWatcher>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTabWidget>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "apoio_config.h"
#include "support/keyboard_check.h"
#include "config_app/arquivo_teste.h"
#include "config_app/form_principal_config.h"
#include "config_app/form_tarefa_historico.h"
#include "config_app/status_servico.h"
#include "shared_qt/modelo_tarefas.h"
#include "ui_form_principal_config.h"
#include "ui_form_tarefa_historico.h"

namespace zel::teste {
namespace {

class JanelaPrincipalTest : public ::testing::Test {
protected:
    void SetUp() override {
        AplicacaoTeste();
        ContaServicoCache().clear();
    }
    void TearDown() override { EsperaTrabalhosDasJanelas(); }
    std::unique_ptr<TForm_ZelBackupPrincipal> Abre(const std::string& login = "") {
        auto janela = std::make_unique<TForm_ZelBackupPrincipal>(inst_.Modulo(), servico_, inst_.Pasta(),
                                                                 inst_.Ajustes());
        janela->loginUsuario = [this, login] {
            ++logins_;
            return login;
        };
        janela->sincronizaTarefas = [this] { ++sincronizacoes_; };
        // The program's end is counted, not done: an application asked to quit leaves every later modal loop of the
        // test program at once.
        janela->encerraPrograma = [this] { ++encerramentos_; };
        janela->show();
        EXPECT_TRUE(EsperaAte([&] { return janela->Encerrado() || (janela->ui()->PanelTarefas->isVisible() && !janela->Ocupado()); }));
        return janela;
    }
    static QStringList Itens(QListView* lista) {
        QStringList textos;
        for (int i = 0; i < Linhas(lista); ++i) textos << Texto(lista, i);
        return textos;
    }
    static int Linhas(QListView* lista) { return lista->model()->rowCount(); }
    static QString Texto(QListView* lista, int linha) { return lista->model()->index(linha, 0).data().toString(); }
    static void Seleciona(QListView* lista, int linha) { lista->setCurrentIndex(lista->model()->index(linha, 0)); }

    InstalacaoTeste inst_;
    ServicoFalso servico_;
    DialogosRoteiro dialogos_;
    int logins_ = 0;
    int sincronizacoes_ = 0;
    int encerramentos_ = 0;
};

TEST_F(JanelaPrincipalTest, PrimeiroInicioDaBoasVindasListaVaziaEServicoNaoInstalado) {
    auto janela = Abre();
    EXPECT_EQ(janela->windowTitle(), "Zel Backup 3");
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Bem vindo ao Zel Backup!"});
    EXPECT_EQ(logins_, 0);
    EXPECT_EQ(Itens(janela->ui()->ListBoxTarefas), QStringList{"Sem tarefas cadastradas"});
    EXPECT_EQ(LegendaVisivel(janela->ui()->LabelServico->text()), "Status do serviço: Serviço não instalado!!!");
    EXPECT_TRUE(janela->MenuItemInstalar->isVisible());
    EXPECT_FALSE(janela->MenuItemIniciar->isVisible());
    EXPECT_EQ(servico_.Comandos().front(), "start");  // "start" at every start
    EXPECT_TRUE(janela->ui()->LabelVersao->text().startsWith("Versão: "));
    // Every task action needs a task.
    dialogos_.mensagens.clear();
    Seleciona(janela->ui()->ListBoxTarefas, 0);
    janela->ui()->SpeedButtonTarefaDetalheExcluir->click();
    janela->ui()->SpeedButtonTarefaDetalheExecutar->click();
    janela->ui()->SpeedButtonTarefaDetalheEditar->click();
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>(3, "Selecione uma tarefa!"));
    EXPECT_TRUE(dialogos_.perguntas.empty());
}

TEST_F(JanelaPrincipalTest, ListaSelecionaAPrimeiraETrocaDetalhesEHistorico) {
    inst_.InsereOpcoes();
    const int b = inst_.InsereTarefa("b");
    inst_.InsereTarefa("A");
    inst_.InsereLog(b, "b", 0);
    inst_.InsereLog(b, "b", 3);
    servico_.Define(kServicoExecutando, "ana");
    auto janela = Abre();
    EXPECT_TRUE(dialogos_.mensagens.empty());
    auto* lista = janela->ui()->ListBoxTarefas;
    ASSERT_EQ(Linhas(lista), 2);
    EXPECT_EQ(Texto(lista, 0), "A\nAtiva   (clique para mais detalhes)");
    EXPECT_EQ(lista->currentIndex().row(), 0);
    // A name cut in the list shows whole in its tool tip.
    EXPECT_EQ(lista->model()->index(0, 0).data(Qt::ToolTipRole).toString(), "A");
    EXPECT_EQ(janela->ui()->ListBoxTarefasDetalhe->item(1)->text(), "Nome da Tafera: A");
    EXPECT_EQ(LegendaVisivel(janela->ui()->LabelServico->text()), "Status do serviço: Executando como \"ana\".");
    EXPECT_TRUE(janela->MenuItemParar->isVisible());
    EXPECT_TRUE(janela->MenuItemReiniciar->isVisible());

    janela->ui()->TabControlTarefas->setCurrentIndex(1);
    Seleciona(lista, 1);
    // The history is read on a worker.
    ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
    EXPECT_EQ(janela->ui()->ListBoxTarefaHistorico->count(), 2);
    EXPECT_EQ(janela->ui()->LabelTarefaHistoricoTotalGeralQtd->text(), "2");
    EXPECT_EQ(janela->ui()->LabelTarefaHistoricoTotalErroQtd->text(), "1");
    EXPECT_EQ(janela->ui()->LabelTarefaHistoricoAproveitamentoQtd->text(), "50%");

    dialogos_.respostas = {true};
    janela->ui()->SpeedButtonTarefaHistoricoLimpar->click();
    EXPECT_EQ(dialogos_.perguntas.back(), "Excluir todos os registros de log da tarefa?");
    ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
    EXPECT_EQ(janela->ui()->ListBoxTarefaHistorico->count(), 0);
    EXPECT_EQ(janela->ui()->LabelTarefaHistoricoTotalGeralQtd->text(), "0");
    EXPECT_EQ(inst_.Log().Escalar("select count(*) from tb_tarefas_log").AsInteger(), 0);
}

TEST_F(JanelaPrincipalTest, ExcluirPerguntaApagaESelecionaARestante) {
    inst_.InsereOpcoes();
    inst_.InsereTarefa("A");
    const int b = inst_.InsereTarefa("B");
    auto janela = Abre();
    auto* lista = janela->ui()->ListBoxTarefas;
    Seleciona(lista, 0);
    dialogos_.respostas = {false};
    janela->ui()->SpeedButtonTarefaDetalheExcluir->click();
    EXPECT_EQ(dialogos_.perguntas.back(), "Confirma Exclusão?");
    EXPECT_EQ(Linhas(lista), 2);
    EXPECT_EQ(sincronizacoes_, 0);
    dialogos_.respostas = {true};
    janela->ui()->SpeedButtonTarefaDetalheExcluir->click();
    ASSERT_EQ(Linhas(lista), 1);
    EXPECT_EQ(lista->model()->index(0, 0).data(ModeloTarefas::PapelId).toInt(), b);
    EXPECT_EQ(lista->currentIndex().row(), 0);
    EXPECT_EQ(sincronizacoes_, 1);
    EXPECT_EQ(inst_.Principal().Escalar("select count(*) from tb_tarefas").AsInteger(), 1);
}

TEST_F(JanelaPrincipalTest, ExecutarPerguntaEBloqueiaVersaoDiferente) {
    inst_.InsereOpcoes();
    inst_.InsereTarefa("A");
    auto janela = Abre();
    dialogos_.respostas = {false};
    janela->ui()->SpeedButtonTarefaDetalheExecutar->click();
    EXPECT_EQ(dialogos_.perguntas.back(), "Executar Tarefa?");
    EXPECT_TRUE(dialogos_.mensagens.empty());
    // The test folder has no runner of this version: nothing starts and the user is told.
    dialogos_.respostas = {true};
    janela->ui()->SpeedButtonTarefaDetalheExecutar->click();
    EXPECT_EQ(dialogos_.mensagens.back(),
              "Existem uma diferença de versão entre os executáveis!\nReinstale a aplicação para resolver o problema.");
}

TEST_F(JanelaPrincipalTest, LoginCanceladoEncerraSemListar) {
    inst_.InsereOpcoes(InstalacaoTeste::kId, "admin", "x");
    inst_.InsereTarefa("A");
    auto janela = Abre("");
    EXPECT_EQ(logins_, 1);
    EXPECT_TRUE(janela->Encerrado());
    EXPECT_EQ(encerramentos_, 1);
    EXPECT_EQ(Linhas(janela->ui()->ListBoxTarefas), 0);
}

TEST_F(JanelaPrincipalTest, LoginAceitoListaENaoPedeDeNovo) {
    inst_.InsereOpcoes(InstalacaoTeste::kId, "admin", "x");
    inst_.InsereTarefa("A");
    auto janela = Abre("admin");
    EXPECT_FALSE(janela->Encerrado());
    EXPECT_EQ(encerramentos_, 0);
    EXPECT_EQ(janela->UsuarioLogado(), "admin");
    EXPECT_EQ(Linhas(janela->ui()->ListBoxTarefas), 1);
    janela->ObtemInfo();
    // ObtemInfo reads the service state on a worker: the test ends once that read has come back.
    ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
    EXPECT_EQ(logins_, 1);
}

// The keyboard: the focus starts on the task list, and Enter on a run of the history opens its log.
TEST_F(JanelaPrincipalTest, FocoNaListaEEnterNoHistoricoAbreOLog) {
    inst_.InsereOpcoes();
    const int id = inst_.InsereTarefa("Fiscal");
    inst_.InsereLog(id, "Fiscal", 0, "2024-03-01 08:00:00");
    inst_.InsereLog(id, "Fiscal", 2, "2024-03-02 08:00:00");
    auto janela = Abre();
    EXPECT_EQ(janela->focusWidget(), janela->ui()->ListBoxTarefas);
    janela->ui()->TabControlTarefas->setCurrentIndex(1);
    // The history's two runs, read on a worker; the focus is back on the list once the wait panel has gone.
    QListWidget* historico = janela->ui()->ListBoxTarefaHistorico;
    ASSERT_TRUE(EsperaAte([&] { return historico->count() == 2 && !janela->Ocupado(); })) << historico->count();
    EXPECT_EQ(janela->focusWidget(), janela->ui()->ListBoxTarefas);
    historico->setCurrentRow(1);
    // Enter opens the run's log in a modal window: once it shows a run, its date is read and it is closed.
    std::string aberto;
    QTimer fecha;
    QObject::connect(&fecha, &QTimer::timeout, [&] {
        auto* log = qobject_cast<TForm_TarefaHistorico*>(QApplication::activeModalWidget());
        if (!log) return;
        fecha.stop();
        EXPECT_TRUE(EsperaAte([&] { return log->isVisible() && !log->ui()->EditData->text().isEmpty(); }));
        aberto = log->ui()->EditData->text().toStdString();
        log->reject();
    });
    fecha.start(20);
    QTest::keyClick(historico, Qt::Key_Return);  // returns once the log window has closed
    fecha.stop();
    EXPECT_EQ(aberto, "01/03/2024 08:00:00");  // newest first: the second entry is the older run
}

TEST_F(JanelaPrincipalTest, ComandosDoServicoPeloMenu) {
    inst_.InsereOpcoes();
    servico_.Define(kServicoParado);
    servico_.falhaInicio = true;
    auto janela = Abre();
    EXPECT_EQ(LegendaVisivel(janela->ui()->LabelServico->text()), "Status do serviço: Parado.");
    EXPECT_TRUE(janela->MenuItemIniciar->isVisible());
    servico_.falhaInicio = false;
    janela->MenuItemIniciar->trigger();
    ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
    EXPECT_EQ(LegendaVisivel(janela->ui()->LabelServico->text()), "Status do serviço: Executando.");
    EXPECT_FALSE(janela->MenuItemIniciar->isVisible());
    EXPECT_TRUE(janela->MenuItemParar->isVisible());

    servico_.leiturasParando = 2;
    janela->MenuItemReiniciar->trigger();
    ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
    auto comandos = servico_.Comandos();
    ASSERT_GE(comandos.size(), 2u);
    EXPECT_EQ(comandos[comandos.size() - 2], "stop");
    EXPECT_EQ(comandos.back(), "start");  // only once the stop had finished
}

TEST_F(JanelaPrincipalTest, FalhaDeComandoDoServicoEMostrada) {
    inst_.InsereOpcoes();
    auto janela = Abre();
    janela->MenuItemIniciar->trigger();
    ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
    ASSERT_FALSE(dialogos_.mensagens.empty());
    EXPECT_NE(dialogos_.mensagens.back().find("not found"), std::string::npos) << dialogos_.mensagens.back();
    EXPECT_EQ(LegendaVisivel(janela->ui()->LabelServico->text()), "Status do serviço: Serviço não instalado!!!");
}

// The start removes the folders that connection tests left in the temporary root an hour ago or more; a fresh one
// may belong to a test still under way and stays.
TEST_F(JanelaPrincipalTest, InicioRemoveAsPastasDeTesteDeixadas) {
    // The temporary root of the options row the first start makes.
    const std::filesystem::path temp = inst_.Pasta() + "temp";
    std::filesystem::create_directories(temp / "ZelBackupTesteAb12Cd");
    std::filesystem::last_write_time(temp / "ZelBackupTesteAb12Cd",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    // A test under way, of another program of this user.
    ArquivoTeste vivo(temp.string());
    ASSERT_TRUE(vivo.Escreve("teste.rar", "x"));
    std::filesystem::last_write_time(std::filesystem::path(vivo.Caminho()).parent_path(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    auto janela = Abre();
    EXPECT_FALSE(std::filesystem::exists(temp / "ZelBackupTesteAb12Cd"));
    EXPECT_TRUE(std::filesystem::exists(vivo.Caminho()));
}

TEST_F(JanelaPrincipalTest, BancoQueNaoAbreMostraAJanelaDeErroEContinua) {
    ::unlink((inst_.Pasta() + "zelbackup.db3").c_str());
    auto janela = Abre();
    ASSERT_EQ(dialogos_.erros.size(), 1u);
    EXPECT_EQ(dialogos_.erros[0].rfind("Form_ZelBackupPrincipal - Obtem Informações | Desculpe, um erro inesperado "
                                       "ocorreu! | ", 0), 0u) << dialogos_.erros[0];
    // The listing failed too: no placeholder saying there are no tasks.
    EXPECT_EQ(Linhas(janela->ui()->ListBoxTarefas), 0);
}

// A click on the task already selected reads its report or its history again, so a run made since shows; a click
// that changes the task reads the new one once.
TEST_F(JanelaPrincipalTest, CliqueNaTarefaSelecionadaLeDeNovo) {
    inst_.InsereOpcoes();
    const int a = inst_.InsereTarefa("A");
    inst_.InsereTarefa("B");
    inst_.InsereLog(a, "A", 0);
    auto janela = Abre();
    int leituras[2] = {0, 0};  // report, history
    const auto leDetalhes = janela->leDetalhes;
    const auto leHistorico = janela->leHistorico;
    janela->leDetalhes = [&, leDetalhes](Conexao& b, int i, const std::string& conta,
                                         std::vector<LinhaRelatorio>& linhas) {
        ++leituras[0];
        leDetalhes(b, i, conta, linhas);
    };
    janela->leHistorico = [&, leHistorico](Conexao& b, int i, std::vector<ItemHistorico>& itens) {
        ++leituras[1];
        leHistorico(b, i, itens);
    };
    QListView* lista = janela->ui()->ListBoxTarefas;
    const auto clica = [&](int linha) {
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                          lista->visualRect(lista->model()->index(linha, 0)).center());
        EXPECT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
        EXPECT_EQ(lista->currentIndex().row(), linha);
    };
    for (const int aba : {0, 1}) {
        SCOPED_TRACE(aba);
        janela->ui()->TabControlTarefas->setCurrentIndex(aba);
        ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
        ASSERT_EQ(lista->currentIndex().row(), 0);
        leituras[0] = leituras[1] = 0;
        clica(0);
        EXPECT_EQ(leituras[aba], 1);
        clica(0);
        EXPECT_EQ(leituras[aba], 2);
        clica(1);
        EXPECT_EQ(leituras[aba], 3);
        clica(0);
        EXPECT_EQ(leituras[aba], 4);
        EXPECT_EQ(leituras[1 - aba], 0);
    }
    // A run recorded after the history was listed shows at the next click, with the totals.
    ASSERT_EQ(janela->ui()->ListBoxTarefaHistorico->count(), 1);
    inst_.InsereLog(a, "A", 2);
    clica(0);
    EXPECT_EQ(janela->ui()->ListBoxTarefaHistorico->count(), 2);
    EXPECT_EQ(janela->ui()->LabelTarefaHistoricoTotalGeralQtd->text(), "2");
    EXPECT_EQ(janela->ui()->LabelTarefaHistoricoTotalErroQtd->text(), "1");
    EXPECT_EQ(janela->ui()->LabelTarefaHistoricoAproveitamentoQtd->text(), "50%");
}

// When no task is left to show, the report, the history and its totals clear. A listing that found no task shows the
// placeholder; one that failed shows nothing, not a placeholder saying the tasks are gone.
TEST_F(JanelaPrincipalTest, SemTarefaParaMostrarLimpaListasETotais) {
    inst_.InsereOpcoes();
    const std::string banco = inst_.Pasta() + "zelbackup.db3";
    struct Caso {
        const char* nome;
        std::function<void(TForm_ZelBackupPrincipal&)> acao;
        std::function<void()> desfaz;
        QStringList tarefas;
    };
    const Caso casos[] = {
        {"exclusão da última",
         [&](TForm_ZelBackupPrincipal& j) {
             dialogos_.respostas = {true};
             j.ui()->SpeedButtonTarefaDetalheExcluir->click();
         },
         [] {}, {"Sem tarefas cadastradas"}},
        {"nenhuma tarefa",
         [&](TForm_ZelBackupPrincipal& j) {
             inst_.Principal().Executa("delete from tb_tarefas");
             j.ui()->SpeedButtonTarefasAtualizar->click();
         },
         [] {}, {"Sem tarefas cadastradas"}},
        {"falha da listagem",
         [&](TForm_ZelBackupPrincipal& j) {
             ASSERT_EQ(::rename(banco.c_str(), (banco + ".fora").c_str()), 0);
             j.ui()->SpeedButtonTarefasAtualizar->click();
         },
         [&] { ASSERT_EQ(::rename((banco + ".fora").c_str(), banco.c_str()), 0); }, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int id = inst_.InsereTarefa("Fiscal");
        for (int erros : {0, 2}) inst_.InsereLog(id, "Fiscal", erros);
        auto janela = Abre();
        auto* ui = janela->ui();
        ASSERT_GT(ui->ListBoxTarefasDetalhe->count(), 0);
        ui->TabControlTarefas->setCurrentIndex(1);
        ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
        ASSERT_EQ(ui->LabelTarefaHistoricoTotalGeralQtd->text(), "2");

        c.acao(*janela);
        ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
        c.desfaz();
        EXPECT_EQ(Itens(ui->ListBoxTarefas), c.tarefas);
        EXPECT_EQ(janela->TarefaSelecionada(), 0);
        EXPECT_EQ(ui->ListBoxTarefasDetalhe->count(), 0);
        EXPECT_EQ(ui->ListBoxTarefaHistorico->count(), 0);
        EXPECT_EQ(ui->LabelTarefaHistoricoTotalGeralQtd->text(), "0");
        EXPECT_EQ(ui->LabelTarefaHistoricoTotalSucessoQtd->text(), "0");
        EXPECT_EQ(ui->LabelTarefaHistoricoTotalErroQtd->text(), "0");
        EXPECT_EQ(ui->LabelTarefaHistoricoAproveitamentoQtd->text(), "0%");
        EXPECT_TRUE(dialogos_.erros.empty());
        inst_.Principal().Executa("delete from tb_tarefas");
        inst_.Log().Executa("delete from tb_tarefas_log");
    }
}

// Holds a worker's read until the test opens it (opened also when the test leaves early, so no worker is left
// waiting on it).
struct Portao {
    std::mutex mutex;
    std::condition_variable sinal;
    bool aberto = false;
    std::atomic<int> esperando{0};
    void Espera() {
        ++esperando;
        std::unique_lock<std::mutex> trava(mutex);
        sinal.wait(trava, [this] { return aberto; });
    }
    void Abre() {
        {
            std::lock_guard<std::mutex> trava(mutex);
            aberto = true;
        }
        sinal.notify_all();
    }
};
struct AbreAoSair {
    std::shared_ptr<Portao> portao;
    ~AbreAoSair() { portao->Abre(); }
};

// While the report or the history is read, the wait panel says so over the details area and the window goes on
// handling events; the list fills when the read returns.
TEST_F(JanelaPrincipalTest, LeiturasDaTarefaNoTrabalhoComOPainelDeEspera) {
    inst_.InsereOpcoes();
    const int id = inst_.InsereTarefa("Fiscal");
    inst_.InsereLog(id, "Fiscal", 0);
    auto janela = Abre();
    const auto leDetalhes = janela->leDetalhes;
    const auto leHistorico = janela->leHistorico;
    const auto* painel = janela->findChild<QWidget*>("CoberturaAguarde");
    ASSERT_NE(painel, nullptr);
    const auto* textoPainel = painel->findChild<QLabel*>("LabelAguarde");
    ASSERT_NE(textoPainel, nullptr);
    struct Caso {
        int aba;
        QString texto;
        QListWidget* lista;
    } casos[] = {{1, "Listando histórico da tarefa. . .", janela->ui()->ListBoxTarefaHistorico},
                 {0, "Listando informações da tarefa. . .", janela->ui()->ListBoxTarefasDetalhe}};
    for (const Caso& c : casos) {
        auto portao = std::make_shared<Portao>();
        AbreAoSair guarda{portao};
        janela->leDetalhes = [portao, leDetalhes](Conexao& b, int i, const std::string& conta,
                                                  std::vector<LinhaRelatorio>& linhas) {
            portao->Espera();
            leDetalhes(b, i, conta, linhas);
        };
        janela->leHistorico = [portao, leHistorico](Conexao& b, int i, std::vector<ItemHistorico>& itens) {
            portao->Espera();
            leHistorico(b, i, itens);
        };
        janela->ui()->TabControlTarefas->setCurrentIndex(c.aba);
        ASSERT_TRUE(EsperaAte([&] { return portao->esperando > 0; })) << c.aba;
        EXPECT_TRUE(painel->isVisible());
        EXPECT_EQ(textoPainel->text(), c.texto);
        EXPECT_EQ(c.lista->count(), 0);
        // The window is not blocked: a timer fires and a resize reaches the panel while the read waits.
        bool disparou = false;
        QTimer::singleShot(0, janela.get(), [&] { disparou = true; });
        QWidget* detalhes = janela->ui()->TabControlTarefas;
        const QSize antes = detalhes->size();
        janela->resize(janela->width() + 40, janela->height() + 20);
        EXPECT_TRUE(EsperaAte([&] {
            return disparou && detalhes->height() > antes.height() && painel->geometry() == detalhes->geometry();
        }));
        EXPECT_TRUE(janela->ui()->ListBoxTarefas->isEnabled());
        EXPECT_TRUE(janela->Ocupado());
        EXPECT_TRUE(painel->isVisible());
        portao->Abre();
        ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
        EXPECT_FALSE(painel->isVisible());
        EXPECT_GT(c.lista->count(), 0) << c.aba;
    }
    EXPECT_TRUE(dialogos_.erros.empty());
    EXPECT_TRUE(dialogos_.mensagens.empty());
}

// A failure connecting to the log database and one while listing have their own titles; the entries read before the
// failure stay listed and the totals keep what they showed.
TEST_F(JanelaPrincipalTest, ErrosDoHistoricoComTituloDaEtapaEListaParcial) {
    inst_.InsereOpcoes();
    const int id = inst_.InsereTarefa("Fiscal");
    for (int erros : {0, 2, 0}) inst_.InsereLog(id, "Fiscal", erros);
    auto janela = Abre();
    janela->ui()->TabControlTarefas->setCurrentIndex(1);
    ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
    ASSERT_EQ(janela->ui()->ListBoxTarefaHistorico->count(), 3);
    const auto leHistorico = janela->leHistorico;
    const std::string arquivoLog = inst_.Pasta() + "zelbackup_log.db3";
    struct Caso {
        std::string etapa;
        std::function<void()> prepara, desfaz;
        std::string titulo;
        int linhas;
        std::string mensagem;
    } casos[] = {
        {"listagem",
         [&] {
             // The first entry is read, then the read fails.
             janela->leHistorico = [leHistorico](Conexao& b, int i, std::vector<ItemHistorico>& itens) {
                 std::vector<ItemHistorico> todos;
                 leHistorico(b, i, todos);
                 itens.push_back(todos.at(0));
                 throw ErroBanco("disk I/O error");
             };
         },
         [&] { janela->leHistorico = leHistorico; }, "3 - Desculpe, um erro inesperado ocorreu!", 1, "disk I/O error"},
        {"conexão", [&] { ASSERT_EQ(::rename(arquivoLog.c_str(), (arquivoLog + ".fora").c_str()), 0); },
         [&] { ASSERT_EQ(::rename((arquivoLog + ".fora").c_str(), arquivoLog.c_str()), 0); },
         "2 - Desculpe, um erro inesperado ocorreu!", 0, ""},
    };
    for (const Caso& c : casos) {
        dialogos_.erros.clear();
        c.prepara();
        janela->ui()->SpeedButtonTarefasAtualizar->click();
        ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); })) << c.etapa;
        c.desfaz();
        ASSERT_EQ(dialogos_.erros.size(), 1u) << c.etapa;
        EXPECT_EQ(dialogos_.erros[0].rfind("Form_ZelBackupPrincipal - Histórico da Tarefa | " + c.titulo + " | " +
                                           c.mensagem, 0), 0u)
            << dialogos_.erros[0];
        EXPECT_EQ(janela->ui()->ListBoxTarefaHistorico->count(), c.linhas) << c.etapa;
        EXPECT_EQ(janela->ui()->LabelTarefaHistoricoTotalGeralQtd->text(), "3") << c.etapa;
        EXPECT_EQ(janela->ui()->LabelTarefaHistoricoAproveitamentoQtd->text(), "67%") << c.etapa;
    }
}

// A failure reading the report keeps the lines built so far and says so.
TEST_F(JanelaPrincipalTest, FalhaNoRelatorioMantemAsLinhasEAvisa) {
    inst_.InsereOpcoes();
    inst_.InsereTarefa("Fiscal");
    auto janela = Abre();
    janela->leDetalhes = [](Conexao&, int, const std::string&, std::vector<LinhaRelatorio>& linhas) {
        linhas.push_back({"Informações da Tarefa", true, 16, false});
        throw ErroBanco("database is locked");
    };
    janela->ui()->SpeedButtonTarefasAtualizar->click();
    ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
    EXPECT_EQ(dialogos_.mensagens,
              std::vector<std::string>{"Não foi possível obter as informações da tarefa, tente novamente."});
    ASSERT_EQ(janela->ui()->ListBoxTarefasDetalhe->count(), 1);
    EXPECT_EQ(janela->ui()->ListBoxTarefasDetalhe->item(0)->text(), "Informações da Tarefa");
}

// The reports of chosen tasks held each at its own gate until the test opens it (every gate opens when the test
// leaves, so no worker is left waiting).
struct LeiturasPresas {
    std::mutex mutex;
    std::map<int, std::shared_ptr<Portao>> portoes;
    std::shared_ptr<Portao> Prende(int id) {
        std::lock_guard<std::mutex> trava(mutex);
        return portoes[id] = std::make_shared<Portao>();
    }
    std::shared_ptr<Portao> De(int id) {
        std::lock_guard<std::mutex> trava(mutex);
        const auto p = portoes.find(id);
        return p == portoes.end() ? nullptr : p->second;
    }
    ~LeiturasPresas() {
        for (auto& [id, portao] : portoes) portao->Abre();
    }
};

// A look-up that hangs for one task (a path on a disk that stopped answering) leaves the rest of the window usable:
// the panel covers the details only, the task list keeps the focus and its keys, and the panel follows the latest
// read. A read that a later one replaced, or that an emptied list left, fills nothing and leaves the panel alone.
TEST_F(JanelaPrincipalTest, OutraTarefaSeMostraEnquantoALeituraDaPrimeiraEspera) {
    inst_.InsereOpcoes();
    const int a = inst_.InsereTarefa("A");
    const int b = inst_.InsereTarefa("B");
    auto janela = Abre();
    auto* ui = janela->ui();
    auto presas = std::make_shared<LeiturasPresas>();
    const auto leDetalhes = janela->leDetalhes;
    janela->leDetalhes = [presas, leDetalhes](Conexao& c, int id, const std::string& conta,
                                              std::vector<LinhaRelatorio>& linhas) {
        if (const auto portao = presas->De(id)) portao->Espera();
        leDetalhes(c, id, conta, linhas);
    };
    const auto* painel = janela->findChild<QWidget*>("CoberturaAguarde");
    ASSERT_NE(painel, nullptr);
    QListView* lista = ui->ListBoxTarefas;
    QListWidget* relatorio = ui->ListBoxTarefasDetalhe;
    const auto mostra = [&](const QString& nome) {
        return relatorio->count() > 1 && relatorio->item(1)->text() == "Nome da Tafera: " + nome;
    };
    const auto clicaNaPrimeira = [&] {
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                          lista->visualRect(lista->model()->index(0, 0)).center());
    };
    // The window's works whose result has not come back (each holds a watcher until its handler has run).
    const auto pendentes = [&] { return janela->findChildren<QFutureWatcherBase*>().size(); };

    {
        SCOPED_TRACE("a later read shows while the first one waits");
        auto portaoA = presas->Prende(a);
        clicaNaPrimeira();
        ASSERT_TRUE(EsperaAte([&] { return portaoA->esperando > 0; }));
        ASSERT_TRUE(painel->isVisible());
        EXPECT_EQ(painel->parentWidget(), ui->PanelDetalheTarefa);
        EXPECT_EQ(painel->geometry(), ui->TabControlTarefas->geometry());
        EXPECT_FALSE(ui->TabControlTarefas->isEnabled());
        for (QWidget* livre : std::initializer_list<QWidget*>{lista, ui->SpeedButtonTarefasNova,
                                                                ui->SpeedButtonTarefasAtualizar, ui->SpeedButtonOpcoes,
                                                                ui->LabelServico})
            EXPECT_TRUE(livre->isEnabled()) << livre->objectName().toStdString();
        EXPECT_EQ(janela->focusWidget(), lista) << "the list keeps the focus";
        QTest::keyClick(lista, Qt::Key_Down);
        EXPECT_EQ(lista->currentIndex().row(), 1);
        ASSERT_TRUE(EsperaAte([&] { return mostra("B") && !painel->isVisible(); }));
        EXPECT_TRUE(ui->TabControlTarefas->isEnabled());
        EXPECT_TRUE(janela->Ocupado()) << "the first read still waits";
        portaoA->Abre();
        ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado() && pendentes() == 0; }));
        EXPECT_TRUE(mostra("B")) << "the late result of the first task overwrites nothing";
        EXPECT_FALSE(painel->isVisible());
    }
    {
        SCOPED_TRACE("the first read returns while the later one waits");
        auto portaoA = presas->Prende(a);
        auto portaoB = presas->Prende(b);
        clicaNaPrimeira();
        ASSERT_TRUE(EsperaAte([&] { return portaoA->esperando > 0; }));
        QTest::keyClick(lista, Qt::Key_Down);
        ASSERT_TRUE(EsperaAte([&] { return portaoB->esperando > 0; }));
        portaoA->Abre();
        ASSERT_TRUE(EsperaAte([&] { return pendentes() == 1; }));
        EXPECT_TRUE(painel->isVisible()) << "the panel waits for the latest read";
        EXPECT_EQ(relatorio->count(), 0);
        portaoB->Abre();
        ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado() && pendentes() == 0; }));
        EXPECT_TRUE(mostra("B"));
        EXPECT_FALSE(painel->isVisible());
    }
    {
        SCOPED_TRACE("the list is emptied while a read waits");
        auto portaoA = presas->Prende(a);
        clicaNaPrimeira();
        ASSERT_TRUE(EsperaAte([&] { return portaoA->esperando > 0; }));
        inst_.Principal().Executa("delete from tb_tarefas");
        ui->SpeedButtonTarefasAtualizar->click();
        EXPECT_EQ(Itens(lista), QStringList{"Sem tarefas cadastradas"});
        EXPECT_FALSE(painel->isVisible());
        EXPECT_TRUE(ui->TabControlTarefas->isEnabled());
        portaoA->Abre();
        ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado() && pendentes() == 0; }));
        EXPECT_EQ(relatorio->count(), 0);
        EXPECT_FALSE(painel->isVisible());
    }
    EXPECT_TRUE(dialogos_.mensagens.empty());
}

// A task whose report (or history) read hangs holds one worker, however often the user comes back to it: each later
// stop on it waits for that read, the other task shows at once, and a refresh while it waits has it read again when
// it returns, so what shows is never older than the refresh.
TEST_F(JanelaPrincipalTest, UmaLeituraPorTarefaPorMaisVezesQueSejaSelecionada) {
    inst_.InsereOpcoes();
    const int b = inst_.InsereTarefa("B");
    const int c = inst_.InsereTarefa("C");
    inst_.InsereLog(b, "B", 0);
    inst_.InsereLog(c, "C", 0);
    auto janela = Abre();
    auto* ui = janela->ui();
    QListView* lista = ui->ListBoxTarefas;
    const auto leDetalhes = janela->leDetalhes;
    const auto leHistorico = janela->leHistorico;
    for (const int aba : {0, 1}) {
        SCOPED_TRACE("aba " + std::to_string(aba));
        QListWidget* mostrada = aba == 0 ? ui->ListBoxTarefasDetalhe : ui->ListBoxTarefaHistorico;
        const auto mostra = [&](const QString& nome) {
            return aba == 0 ? mostrada->count() > 1 && mostrada->item(1)->text() == "Nome da Tafera: " + nome
                            : mostrada->count() > 0 && mostrada->item(0)->text().contains(" - " + nome + "\n");
        };
        janela->leDetalhes = leDetalhes;
        janela->leHistorico = leHistorico;
        ui->TabControlTarefas->setCurrentIndex(aba);
        lista->setCurrentIndex(lista->model()->index(0, 0));
        lista->setFocus();
        ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado() && mostra("B"); }));
        ASSERT_EQ(janela->TarefaSelecionada(), b);

        auto portao = std::make_shared<Portao>();
        AbreAoSair guarda{portao};
        auto leiturasC = std::make_shared<std::atomic<int>>(0);
        janela->leDetalhes = [portao, leiturasC, c, leDetalhes](Conexao& con, int id, const std::string& conta,
                                                                std::vector<LinhaRelatorio>& linhas) {
            if (id == c && ++*leiturasC == 1) portao->Espera();
            leDetalhes(con, id, conta, linhas);
        };
        janela->leHistorico = [portao, leiturasC, c, leHistorico](Conexao& con, int id,
                                                                  std::vector<ItemHistorico>& itens) {
            if (id == c && ++*leiturasC == 1) portao->Espera();
            leHistorico(con, id, itens);
        };
        for (int vez = 0; vez < 100; ++vez) {
            QTest::keyClick(lista, Qt::Key_Down);
            ASSERT_EQ(janela->TarefaSelecionada(), c);
            QTest::keyClick(lista, Qt::Key_Up);
            ASSERT_EQ(janela->TarefaSelecionada(), b);
        }
        ASSERT_TRUE(EsperaAte([&] { return mostra("B"); })) << "B shows while C's read still waits";
        EXPECT_EQ(portao->esperando.load(), 1);
        EXPECT_EQ(leiturasC->load(), 1);

        // A refresh while C's read waits; back on C, that read is waited for and then done again.
        ui->SpeedButtonTarefasAtualizar->click();
        QTest::keyClick(lista, Qt::Key_Down);
        ASSERT_EQ(janela->TarefaSelecionada(), c);
        EXPECT_EQ(leiturasC->load(), 1);
        portao->Abre();
        ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado() && mostra("C"); }));
        EXPECT_EQ(leiturasC->load(), 2);
    }
    janela->leDetalhes = leDetalhes;
    janela->leHistorico = leHistorico;
}

// While a service command runs no second one starts, by the menu or the window's call; the options window, which
// has commands of its own, waits too. A report read meanwhile comes and goes under the command's panel.
TEST_F(JanelaPrincipalTest, UmComandoDoServicoPorVez) {
    inst_.InsereOpcoes();
    inst_.InsereTarefa("Fiscal");
    servico_.Define(kServicoParado);
    servico_.falhaInicio = true;  // the start of every start fails: the service stays stopped
    auto janela = Abre();
    auto* ui = janela->ui();
    servico_.falhaInicio = false;
    auto portao = std::make_shared<Portao>();
    AbreAoSair guarda{portao};
    servico_.aoIniciar = [portao] { portao->Espera(); };
    const size_t antes = servico_.Comandos().size();
    const auto* painel = janela->findChild<QWidget*>("CoberturaAguarde");
    ASSERT_NE(painel, nullptr);
    const auto* textoPainel = painel->findChild<QLabel*>("LabelAguarde");

    janela->MenuItemIniciar->trigger();
    ASSERT_TRUE(EsperaAte([&] { return portao->esperando > 0; }));
    EXPECT_TRUE(painel->isVisible());
    EXPECT_EQ(textoPainel->text(), "Aguarde...");
    EXPECT_FALSE(ui->LabelServico->isEnabled());
    EXPECT_FALSE(ui->SpeedButtonOpcoes->isEnabled());
    EXPECT_FALSE(ui->MenuItemOpcoes->isEnabled());
    janela->MenuItemIniciar->trigger();
    janela->MenuItemParar->trigger();
    janela->ComandoServico("restart");

    ui->SpeedButtonTarefasAtualizar->click();
    ASSERT_TRUE(EsperaAte([&] { return ui->ListBoxTarefasDetalhe->count() > 0; }));
    EXPECT_TRUE(painel->isVisible()) << "the command still runs";
    EXPECT_EQ(textoPainel->text(), "Aguarde...");

    portao->Abre();
    ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
    const std::vector<std::string> comandos = servico_.Comandos();
    EXPECT_EQ(std::vector<std::string>(comandos.begin() + static_cast<long>(antes), comandos.end()),
              std::vector<std::string>{"start"});
    EXPECT_FALSE(painel->isVisible());
    EXPECT_TRUE(ui->LabelServico->isEnabled());
    EXPECT_TRUE(ui->SpeedButtonOpcoes->isEnabled());
    EXPECT_TRUE(ui->MenuItemOpcoes->isEnabled());
    EXPECT_EQ(LegendaVisivel(ui->LabelServico->text()), "Status do serviço: Executando.");
}

// A window in front with unsaved edits: its close asks, and the user keeps editing.
class EditorComAlteracoes : public QDialog {
public:
    using QDialog::QDialog;
    bool mantem = true;
    int perguntas = 0;

protected:
    void closeEvent(QCloseEvent* evento) override {
        ++perguntas;
        if (mantem) evento->ignore();
        else QDialog::closeEvent(evento);
    }
};

TEST_F(JanelaPrincipalTest, FecharDeForaPassaPeloEditorAbertoComoOUsuario) {
    inst_.InsereOpcoes();
    auto janela = Abre();
    EditorComAlteracoes editor(janela.get());
    editor.setWindowModality(Qt::ApplicationModal);
    editor.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &editor);

    // The editor keeps its edits: nothing closes.
    janela->FechaComoUsuario();
    QTest::qWait(50);
    EXPECT_EQ(editor.perguntas, 1);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(janela->isVisible());

    // The editor lets go: then the main window closes too.
    editor.mantem = false;
    janela->FechaComoUsuario();
    EXPECT_TRUE(EsperaAte([&] { return !janela->isVisible(); }));
    EXPECT_EQ(editor.perguntas, 2);
    EXPECT_FALSE(editor.isVisible());
}

}  // namespace
}  // namespace zel::teste
