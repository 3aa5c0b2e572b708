// The main window driven offscreen: start-up, list, details, history, deletion, run launch, service control.
#include <QCloseEvent>
#include <QDialog>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTabWidget>
#include <QToolButton>

#include "apoio_config.h"
#include "support/keyboard_check.h"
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
    std::unique_ptr<TForm_ZelBackupPrincipal> Abre(const std::string& login = "") {
        auto janela = std::make_unique<TForm_ZelBackupPrincipal>(inst_.Modulo(), servico_, inst_.Pasta(),
                                                                 inst_.Ajustes());
        janela->loginUsuario = [this, login] {
            ++logins_;
            return login;
        };
        janela->sincronizaTarefas = [this] { ++sincronizacoes_; };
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
    EXPECT_EQ(janela->ui()->ListBoxTarefaHistorico->count(), 2);
    EXPECT_EQ(janela->ui()->LabelTarefaHistoricoTotalGeralQtd->text(), "2");
    EXPECT_EQ(janela->ui()->LabelTarefaHistoricoTotalErroQtd->text(), "1");
    EXPECT_EQ(janela->ui()->LabelTarefaHistoricoAproveitamentoQtd->text(), "50%");

    dialogos_.respostas = {true};
    janela->ui()->SpeedButtonTarefaHistoricoLimpar->click();
    EXPECT_EQ(dialogos_.perguntas.back(), "Excluir todos os registros de log da tarefa?");
    EXPECT_EQ(janela->ui()->ListBoxTarefaHistorico->count(), 0);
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
    EXPECT_EQ(Linhas(janela->ui()->ListBoxTarefas), 0);
}

TEST_F(JanelaPrincipalTest, LoginAceitoListaENaoPedeDeNovo) {
    inst_.InsereOpcoes(InstalacaoTeste::kId, "admin", "x");
    inst_.InsereTarefa("A");
    auto janela = Abre("admin");
    EXPECT_FALSE(janela->Encerrado());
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
    QListWidget* historico = janela->ui()->ListBoxTarefaHistorico;
    ASSERT_EQ(historico->count(), 2);
    historico->setCurrentRow(1);
    std::string aberto;
    QTimer fecha;
    QObject::connect(&fecha, &QTimer::timeout, [&] {
        if (auto* log = qobject_cast<TForm_TarefaHistorico*>(QApplication::activeModalWidget())) {
            aberto = log->ui()->EditData->text().toStdString();
            log->reject();
        }
    });
    fecha.start(20);
    QTest::keyClick(historico, Qt::Key_Return);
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

TEST_F(JanelaPrincipalTest, BancoQueNaoAbreMostraAJanelaDeErroEContinua) {
    ::unlink((inst_.Pasta() + "zelbackup.db3").c_str());
    auto janela = Abre();
    ASSERT_EQ(dialogos_.erros.size(), 1u);
    EXPECT_EQ(dialogos_.erros[0].rfind("Form_ZelBackupPrincipal - Obtem Informações | Desculpe, um erro inesperado "
                                       "ocorreu! | ", 0), 0u) << dialogos_.erros[0];
    EXPECT_EQ(Itens(janela->ui()->ListBoxTarefas), QStringList{"Sem tarefas cadastradas"});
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
