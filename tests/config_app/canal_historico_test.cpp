// The per-user local socket, the run-history window, and the run launch from the main window.
#include <sys/stat.h>
#include <sys/wait.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "apoio_config.h"
#include "config_app/form_principal_config.h"
#include "config_app/form_tarefa_historico.h"
#include "platform/process.h"
#include "platform/system.h"
#include "shared_qt/canal_local.h"
#include "support/test_files.h"
#include "ui_form_principal_config.h"
#include "ui_form_tarefa_historico.h"

namespace zel::teste {
namespace {

TEST(CanalLocalTest, MostrarEFecharChegamAQuemEscuta) {
    AplicacaoTeste();
    // A runtime folder of this test's own (mode 0700), never the user's real one.
    PastaTemporaria runtime{"zel_runtime_"};
    ::setenv("XDG_RUNTIME_DIR", runtime.Raiz().c_str(), 1);
    // The process id keeps test programs running at the same time from sharing a title.
    const QString titulo = QString("Zel Teste %1").arg(::getpid());
    // With nobody listening, both the query and the sending must report false at once.
    EXPECT_FALSE(CanalLocal::Existe(titulo));
    EXPECT_FALSE(CanalLocal::Envia(titulo, "show"));
    CanalLocal canal(titulo);
    ASSERT_TRUE(canal.Escuta());
    // The spies are attached before anything is sent; a signal emitted earlier would not be
    // counted.
    QSignalSpy mostrar(&canal, &CanalLocal::mostrar), fechar(&canal, &CanalLocal::fechar);
    EXPECT_TRUE(CanalLocal::Existe(titulo));
    EXPECT_TRUE(CanalLocal::Envia(titulo, "show"));
    EXPECT_TRUE(CanalLocal::Envia(titulo, "close"));
    ASSERT_TRUE(EsperaAte([&] { return mostrar.count() == 1 && fechar.count() == 1; }));
    // A second program under the same title does not take the name over.
    CanalLocal segundo(titulo);
    EXPECT_FALSE(segundo.Escuta());
    struct stat info {};
    ASSERT_EQ(::stat(CanalLocal::Caminho(titulo).toLocal8Bit().constData(), &info), 0);
    // The mask keeps the group and other bits: a mode of 0600 leaves 0, while 0660 would leave 060
    // and fail.
    EXPECT_EQ(info.st_mode & 077, 0u);  // this user only
    EXPECT_TRUE(CanalLocal::Caminho(titulo).startsWith(QString::fromStdString(runtime.Raiz())));
    ::unsetenv("XDG_RUNTIME_DIR");
}

class JanelaComTarefaTest : public ::testing::Test {
protected:
    void SetUp() override {
        AplicacaoTeste();
        inst_.InsereOpcoes();
        id_ = inst_.InsereTarefa("Fiscal");
    }
    // The fixture's members are destroyed after TearDown, so waiting here keeps the databases and
    // the fake service alive for work still running.
    void TearDown() override { EsperaTrabalhosDasJanelas(); }
    InstalacaoTeste inst_;
    ServicoFalso servico_;
    // Installs itself as the handler of dialogs when constructed; a question with no scripted
    // answer left gets "no".
    DialogosRoteiro dialogos_;
    int id_ = 0;
};

TEST_F(JanelaComTarefaTest, HistoricoMostraORunEExcluiQuandoConfirmado) {
    const int log = inst_.InsereLog(id_, "Fiscal", 2, "2024-03-05 14:07:09");
    TForm_TarefaHistorico janela(inst_.Modulo(), log);
    janela.show();
    EXPECT_EQ(janela.windowTitle(), "Histórico da Tarefa");
    EXPECT_EQ(janela.ui()->EditTarefa->text(), "Fiscal");
    // The row stores year, month and day; the window shows the day first.
    EXPECT_EQ(janela.ui()->EditData->text(), "05/03/2024 14:07:09");
    EXPECT_EQ(janela.ui()->EditErros->text(), "2");
    EXPECT_EQ(janela.ui()->MemoLog->toPlainText(), "linha 1\nlinha 2");
    EXPECT_TRUE(janela.ui()->MemoLog->isReadOnly());
    // A refusal comes first and must leave the window unmarked. Only the second click, answered
    // yes, deletes the row.
    dialogos_.respostas = {false};
    janela.ui()->SpeedButtonExcluir->click();
    EXPECT_EQ(dialogos_.perguntas.back(), "Excluir Log?");
    EXPECT_FALSE(janela.Excluido());
    dialogos_.respostas = {true};
    janela.ui()->SpeedButtonExcluir->click();
    EXPECT_TRUE(janela.Excluido());
    // Counted through the installation's own connection, not the window's, so the deletion must
    // have been committed to be seen.
    EXPECT_EQ(inst_.Log().Escalar("select count(*) from tb_tarefas_log").AsInteger(), 0);
}

// A runner stand-in of this build's version that records its arguments.
void EscreveRunner(const std::string& pasta) {
    {
        // The inner block closes the stream before the file is made executable and launched: a
        // file still open for writing may be incomplete and Linux refuses to execute it.
        std::ofstream s(pasta + "ZelBackupTask");
        // The version mark sits in a shell comment after the exit, so the shell never acts on it.
        // The zero byte is streamed as a character because inside a literal it would end the text.
        s << "#!/bin/sh\necho \"$@\" > '" << pasta << "argumentos'\nexit 0\n# " << PrefixoMarcaVersao()
          << VersaoCompilada() << '\0' << "\n";
    }
    ::chmod((pasta + "ZelBackupTask").c_str(), 0755);
}

TEST_F(JanelaComTarefaTest, ExecutarComTarefaMarcadaERunnerVivoPerguntaDiferenteEInicia) {
    EscreveRunner(inst_.Pasta());
    // The mark in the database alone does not settle the matter: together with a live runner,
    // simulated below, it leads to the question about a task already running.
    inst_.Principal().Executa("update tb_tarefas set executando_tarefa = 'S'");

    TForm_ZelBackupPrincipal janela(inst_.Modulo(), servico_, inst_.Pasta(), inst_.Ajustes());
    janela.sincronizaTarefas = [] {};
    // A runner is alive as far as the window can tell (the machine's process list is never asked).
    int consultas = 0;
    janela.runnerEmExecucao = [&] {
        ++consultas;
        return true;
    };
    janela.show();
    // The window loads in the background; the click has to wait until the tasks are visible and no
    // work is in progress.
    ASSERT_TRUE(EsperaAte([&] { return janela.ui()->PanelTarefas->isVisible() && !janela.Ocupado(); }));
    dialogos_.respostas = {true};
    janela.ui()->SpeedButtonTarefaDetalheExecutar->click();
    // One click must ask about the runner exactly once, and loading the window must not ask at
    // all.
    EXPECT_EQ(consultas, 1);
    EXPECT_EQ(dialogos_.perguntas.back(), "A tarefa já está em execução! Executar mesmo assim?");
    // The runner is a separate process, so its file appears some time after the click returns.
    EXPECT_TRUE(EsperaAte([&] { return !LeArquivo(inst_.Pasta() + "argumentos").empty(); }));
    // The runner receives the task's id and "M": for id 1 the file holds "1 M" and the line break
    // added by echo.
    EXPECT_EQ(LeArquivo(inst_.Pasta() + "argumentos"), std::to_string(id_) + " M\n");
}

}  // namespace
}  // namespace zel::teste
