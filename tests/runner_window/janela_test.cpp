// The runner window: its widgets by the design's names, the run on a worker thread that the window follows
// through queued signals, and a close during a run that waits for it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <string>

#include "shared/text.h"
#include "support/test_files.h"
#include "support/keyboard_check.h"
#include "support/qt_wait.h"
#include "support/runner_window.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// Releases the run when the test ends, so the window's destructor never waits forever.
struct LiberaAoSair {
    // A reference, so the controlled run must be declared before this object and outlive it.
    ExecucaoControlada& execucao;
    ~LiberaAoSair() { execucao.Libera(); }
};

template <typename T>
T* Widget(QWidget& janela, const char* nome) {
    // Searches the whole tree of children for an object with both this type and this name; a
    // widget of another type under the same name counts as missing.
    T* w = janela.findChild<T*>(nome);
    // EXPECT and not ASSERT, because the fatal form returns without a value and can't be used in a
    // function that returns one.
    EXPECT_NE(w, nullptr) << nome;
    return w;
}

TEST(JanelaExecucao, WidgetsCarryTheDesignNamesAndTexts) {
    AmbienteJanela ambiente;
    // Only the program name is passed and the window is not shown, so the texts and bars are
    // checked in their initial state.
    TForm_Principal janela(AmbienteJanela::Aplicacao(), {"ZelBackupTask"}, ambiente.pasta.Caminho());
    EXPECT_EQ(janela.windowTitle(), "Zel backup - Executar Tarefa");
    EXPECT_EQ(janela.size(), QSize(800, 503));
    EXPECT_EQ(Widget<QLabel>(janela, "LabelTarefa")->text(), "Tarefa");
    EXPECT_EQ(Widget<QLabel>(janela, "LabelLog")->text(), "Log");
    EXPECT_TRUE(Widget<QLineEdit>(janela, "EditTarefa")->isReadOnly());
    EXPECT_TRUE(Widget<QPlainTextEdit>(janela, "MemoLog")->isReadOnly());
    EXPECT_EQ(LegendaVisivel(Widget<QPushButton>(janela, "SpeedButtonFechar")->text()), "Fechar");
    EXPECT_NE(Widget<QProgressBar>(janela, "ProgressBarItem"), nullptr);
    EXPECT_NE(Widget<QProgressBar>(janela, "ProgressBarGeral"), nullptr);
    EXPECT_EQ(Widget<QLabel>(janela, "LabelProgressBarItem")->text(), "0%");
    EXPECT_EQ(Widget<QLabel>(janela, "LabelProgressbarGeral")->text(), "0%");
    EXPECT_NE(janela.findChild<QTimer*>("TimerEncerrar"), nullptr);
    EXPECT_FALSE(janela.TimerEncerrar->isActive());
}

TEST(JanelaExecucao, TheRunGoesOnAWorkerAndTheWindowFollowsIt) {
    AmbienteJanela ambiente;
    ExecucaoControlada execucao;
    QThread* threadJanela = QThread::currentThread();
    // Atomic because the worker writes it while the test reads it on the window's thread.
    std::atomic<bool> noTrabalhador{false};
    execucao.inicio = [&](ContextoExecucao& c, ListaArquivosTemp&) {
        noTrabalhador = QThread::currentThread() != threadJanela;
        execucao.MostraTarefa("Documentos");
        c.painel.AdicionaLinha("Zel Backup (3.0.0.1)");
        c.painel.AdicionaLinha("Cópia em andamento");
        // With a maximum of 4, six steps must stop at 4 and read "100%", not go on to 150%.
        c.painel.BarraGeral.maximo = 4;
        for (int i = 0; i < 6; ++i) c.painel.PassoProgresso();  // more steps than the maximum
        c.painel.BarraItem.maximo = 3;
        // 2 of 3 is 66.7%, which the label rounds to "67%".
        c.painel.DefineItem(2);
        c.painel.ProcessaMensagens();
    };
    execucao.fim = [](ContextoExecucao& c, ListaArquivosTemp&) { c.painel.AdicionaLinha("Fim"); };

    // The "7" is the task id that makes the window start a run, and the last argument supplies the
    // controlled run to execute.
    TForm_Principal janela(AmbienteJanela::Aplicacao(), {"ZelBackupTask", "7", "M"}, ambiente.pasta.Caminho(),
                           execucao.Executor());
    // Declared after the window so that it is destroyed first. If an ASSERT leaves the test early,
    // the run is released before the window's destructor waits for it.
    LiberaAoSair libera{execucao};
    janela.show();
    // The start of the run alone is not enough, since the text arrives through queued signals. An
    // empty memo already counts one block, so two blocks mean that both lines are there.
    ASSERT_TRUE(AguardaAte([&] { return execucao.Iniciada() && janela.MemoLog->blockCount() == 2; }));

    // While the worker waits, the window shows what it wrote.
    EXPECT_TRUE(noTrabalhador);
    EXPECT_TRUE(janela.EmExecucao());
    EXPECT_EQ(janela.MemoLog->toPlainText(), "Zel Backup (3.0.0.1)\nCópia em andamento");
    EXPECT_EQ(janela.EditTarefa->text(), "Documentos");
    EXPECT_EQ(janela.ProgressBarGeral->maximum(), 4);
    EXPECT_EQ(janela.ProgressBarGeral->value(), 4);
    EXPECT_EQ(janela.LabelProgressbarGeral->text(), "100%");
    EXPECT_EQ(janela.windowTitle(), "Zel Backup Pró - Executar Backup [100%]");
    EXPECT_EQ(janela.ProgressBarItem->value(), 2);
    EXPECT_EQ(janela.LabelProgressBarItem->text(), "67%");
    EXPECT_FALSE(janela.SpeedButtonFechar->isEnabled());
    // The live copy of the memo, in Windows-1252 with CR LF.
    const auto logs = fs::directory_iterator(ambiente.pasta.Arquivo("logs"));
    // An empty folder gives the end iterator, which must not be dereferenced below.
    ASSERT_NE(logs, fs::directory_iterator());
    const std::string copia = logs->path().string();
    // The accented letter takes one byte in this encoding and two in UTF-8, so the bytes of the
    // file differ from the text in the memo. No line end follows the last line.
    EXPECT_EQ(LeArquivo(copia), Utf8ParaWin1252("Zel Backup (3.0.0.1)\r\nCópia em andamento"));

    execucao.Libera();
    ASSERT_TRUE(AguardaAte([&] { return !janela.EmExecucao(); }));
    // The two lines from before the release plus "Fim", which the run adds after it.
    EXPECT_EQ(janela.MemoLog->blockCount(), 3);
    EXPECT_TRUE(janela.SpeedButtonFechar->isEnabled());
    // The live copy lasts only as long as the run.
    EXPECT_FALSE(fs::exists(copia));
}

// A cloud transfer's progress, written on the worker, reaches the item bar and its label on the window's thread.
TEST(JanelaExecucao, CloudTransferProgressReachesTheItemBar) {
    AmbienteJanela ambiente;
    ExecucaoControlada execucao;
    execucao.inicio = [](ContextoExecucao& c, ListaArquivosTemp&) {
        c.painel.IdHTTPNuvemWorkBegin(4096);
        c.painel.OneDriveParteAtual = 2;
        c.painel.OneDriveTotalPartes = 3;
        // Moving the start back replaces a real wait: 2048 bytes are 2 KB, and over 4 s they give
        // the "0,50 Kb/s" of the label. The same 2048 of 4096 give its 50%.
        c.painel.InicioTransferencia -= std::chrono::seconds(4);
        c.painel.IdHTTPNuvemWork(2048);
    };
    TForm_Principal janela(AmbienteJanela::Aplicacao(), {"ZelBackupTask", "7", "M"}, ambiente.pasta.Caminho(),
                           execucao.Executor());
    LiberaAoSair libera{execucao};
    janela.show();
    // Waits for the value set by the last call of the run, so the maximum and the label can be
    // checked after it.
    ASSERT_TRUE(AguardaAte([&] { return execucao.Iniciada() && janela.ProgressBarItem->value() == 2048; }));
    EXPECT_EQ(janela.ProgressBarItem->maximum(), 4096);
    EXPECT_EQ(janela.LabelProgressBarItem->text(), "50% (2/3 - 0,50 Kb/s)");
}

TEST(JanelaExecucao, CloseDuringARunWaitsForItsEndBeforeTheCleanUp) {
    // Real waits: the countdown would take 30 s, so a quick close after the run comes from the close asked for.
    AmbienteJanela ambiente("1");
    const std::string raiz = ambiente.Raiz();
    const std::string trabalho = raiz + "/Documentos_05032024140709";
    ExecucaoControlada execucao;
    std::atomic<bool> presenteAoFim{false};
    execucao.inicio = [&](ContextoExecucao& c, ListaArquivosTemp& temp) {
        // Puts the folder on the run's list of temporary files. Only the folder is listed, yet the
        // .rar beside it must be removed too.
        temp.push_back({trabalho, raiz});
        EscreveArquivo(trabalho + "/arquivos/em_uso.txt", "em uso");
        EscreveArquivo(trabalho + ".rar", "arquivo");
        c.painel.AdicionaLinha("fase em andamento");
    };
    execucao.fim = [&](ContextoExecucao&, ListaArquivosTemp&) {
        // Looked up on the worker as the run ends and kept in a flag, because by the time the test
        // can check, the files are already gone.
        presenteAoFim = fs::exists(trabalho + "/arquivos/em_uso.txt") && fs::exists(trabalho + ".rar");
    };

    TForm_Principal janela(AmbienteJanela::Aplicacao(), {"ZelBackupTask", "7", "M"}, ambiente.pasta.Caminho(),
                           execucao.Executor());
    LiberaAoSair libera{execucao};
    janela.show();
    ASSERT_TRUE(AguardaAte([&] { return execucao.Iniciada(); }));

    // The close is refused while the run is going, but the window has to remember it and act on it
    // later.
    EXPECT_FALSE(janela.close());
    // Keeps handling events for a while, so a close or a clean-up that came too early would have
    // time to show in the next checks.
    ProcessaPor(std::chrono::milliseconds(300));
    EXPECT_TRUE(janela.isVisible());
    EXPECT_TRUE(fs::exists(trabalho + "/arquivos/em_uso.txt"));
    EXPECT_TRUE(fs::exists(trabalho + ".rar"));

    const auto liberada = std::chrono::steady_clock::now();
    execucao.Libera();
    // The limit of 10 s is well under the 30 s countdown, so the countdown can't be what closed
    // the window.
    ASSERT_TRUE(AguardaAte([&] { return !janela.isVisible(); }, std::chrono::seconds(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - liberada, std::chrono::seconds(10));
    EXPECT_TRUE(execucao.Terminada());
    EXPECT_TRUE(presenteAoFim);
    // The clean-up came after the run.
    EXPECT_FALSE(fs::exists(trabalho));
    EXPECT_FALSE(fs::exists(trabalho + ".rar"));
}

TEST(JanelaExecucao, WithoutTaskIdsNothingRunsAndTheCountdownStarts) {
    AmbienteJanela ambiente("1");
    bool executou = false;
    TForm_Principal janela(AmbienteJanela::Aplicacao(), {"ZelBackupTask"}, ambiente.pasta.Caminho(),
                           [&](ContextoExecucao&, ListaArquivosTemp&, const std::function<void(const std::string&)>&) {
                               executou = true;
                               return 0;
                           });
    janela.show();
    ASSERT_TRUE(AguardaAte([&] { return janela.TimerEncerrar->isActive(); }));
    EXPECT_FALSE(executou);
    EXPECT_FALSE(janela.EmExecucao());
    EXPECT_EQ(janela.EditTarefa->text(), "Nenhuma tarefa informada.");
    EXPECT_TRUE(janela.SpeedButtonFechar->isEnabled());
    // The countdown starts from 30, so 29 shows that it has really moved on by a step.
    ASSERT_TRUE(AguardaAte([&] { return LegendaVisivel(janela.SpeedButtonFechar->text()) == "Fechar (29)"; }));
}

}  // namespace
}  // namespace zel::teste
