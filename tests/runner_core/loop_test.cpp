// The loop over the listed tasks: order, skipped ids, the running mark and the loader's error lines.
#include <functional>

#include "runner_core/apoio_nucleo.h"
#include "shared/text.h"
#include "shared/trava_tarefa.h"

namespace zel::teste {
namespace {

// Calls aoLimpar each time the memo is cleared (the loop clears it right after setting the running mark), and
// keeps the overall bar of every caption change (each progress step), one list per task.
class PainelEspiao : public PainelExecucao {
public:
    using PainelExecucao::PainelExecucao;
    // May stay empty, and is then skipped. A test that sets it gets control inside the loop,
    // between a task's start and its work: to read the marks, to read the bar's maximum, or to
    // throw into the loop.
    std::function<void()> aoLimpar;
    std::vector<std::vector<BarraProgresso>> passos;

protected:
    // A change that leaves the memo without lines is taken as a clear; a change that leaves lines
    // returns at once. The task's list is opened before the hook runs, so a hook that throws still
    // finds its task recorded.
    void AoMudarLog() override {
        if (!Linhas().empty()) return;
        passos.emplace_back();
        if (aoLimpar) aoLimpar();
    }
    // Caption changes before the first clear belong to no task and are dropped, which also keeps
    // back() off an empty vector.
    void AoMudarTitulo() override {
        if (!passos.empty()) passos.back().push_back(BarraGeral);
    }
};

class LoopTeste : public ::testing::Test {
protected:
    // Must stay above painel, which keeps the address of this object's clock: members are built in
    // this order and destroyed in reverse.
    ProgramaNucleo programa;
    PainelEspiao painel{&programa.relogio};
    ListaArquivosTemp temp;
    std::vector<std::string> mostradas;

    // The loop's exit status.
    int Executa(const std::string& ids, const std::string& modo = "M") {
        // The panel, the temporary list and mostradas belong to the fixture, so a test that calls
        // this several times keeps adding to the same mostradas. Only the context is new for each
        // call.
        ContextoExecucao contexto = programa.Contexto(painel, {ids, modo, "", ""});
        return ExecutaTarefasListadas(contexto, temp, [this](const std::string& nome) { mostradas.push_back(nome); });
    }
    std::vector<std::string> LinhasLogLog() const {
        std::vector<std::string> linhas;
        // Splitting at \n alone leaves the \r of each CRLF on its line. That is why the expected
        // lines end in \r, except the last one.
        Split('\n', programa.LogLog(), linhas);
        return linhas;
    }
};

TEST_F(LoopTeste, RunsTheFoundTasksInQueryOrderWithTheirMarkSet) {
    // Kind 7 has no work name: each run is short and writes only its report.
    const int b = programa.InsereTarefa("B", 7, 0, 7);
    const int a = programa.InsereTarefa("A", 7, 0, 3);
    programa.InsereOpcoes("9999");
    // Listed as 5 but owned by computer 9999, while 41 has no row at all. Both ids must be passed
    // over without being shown, logged or counted as an error line of their own.
    programa.InsereTarefa("Outro computador", 7, 0, 5, "9999");
    std::vector<std::string> marcas;
    // Joins the marks of A and B at each clear. "SN" while A runs and "NS" while B runs show that
    // A's mark is taken off before B's is set, so the two never overlap here.
    painel.aoLimpar = [&] { marcas.push_back(programa.Executando(a) + programa.Executando(b)); };

    Executa("7,3,5,41");

    EXPECT_EQ(mostradas, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(marcas, (std::vector<std::string>{"SN", "NS"}));
    EXPECT_EQ(programa.Executando(a), "N");
    EXPECT_EQ(programa.Executando(b), "N");
    EXPECT_EQ(programa.Executando(5), "N");
    // The start and end lines of a task stay together, and [1] in the end line shows that a run of
    // kind 7 finishes with an error. An error in A does not keep B from running.
    const std::vector<std::string> esperado = {
        std::string(kDataHora) + " - Tarefa A iniciada\r", std::string(kDataHora) + " - Tarefa A encerrada [1]\r",
        std::string(kDataHora) + " - Tarefa B iniciada\r", std::string(kDataHora) + " - Tarefa B encerrada [1]"};
    EXPECT_EQ(LinhasLogLog(), esperado);
    EXPECT_EQ(programa.Historico().linhas.size(), 2u);
    EXPECT_EQ(painel.BarraItem.rotulo, "100%");
    EXPECT_FALSE(programa.dm.FDConnection.Connected());
}

TEST_F(LoopTeste, OverallBarCountsTheTasksRowsPlusTheDriversOwnSteps) {
    const int t = programa.InsereTarefa("Barra", 7);
    programa.InsereOrigem(t, "/a/*.*");
    programa.InsereOrigem(t, "/b/*.*");
    programa.InsereDestino(t, "/c");
    programa.InsereEvento("antes", t, "/bin/true", "", 1);
    programa.InsereEvento("depois", t, "/bin/true", "", 1);
    // Account 99 was never inserted. If this row counted, the maximum would be 11 instead of 10.
    programa.banco.Executa(
        "insert into tb_tarefas_destinos_nuvem (id_tarefa, id_nuvem, destino, id_dropbox_conta) values (?, 0, '/x', 99)",
        {t});
    int64_t maximo = -1;
    // Reads the maximum at the clear, so the loop must have counted the task's rows and set the
    // bar before it empties the memo.
    painel.aoLimpar = [&] { maximo = painel.BarraGeral.maximo; };

    Executa(std::to_string(t));
    // The cloud row without its account does not count; the driver adds five steps of its own.
    EXPECT_EQ(maximo, 2 + 1 + 1 + 1 + 5);
}

// Each step of a task's overall bar: within its maximum, the label never above "100%", full at the end.
void VerificaPassos(const std::vector<BarraProgresso>& passos) {
    // ASSERT only leaves this helper, not the calling test, but it does stop the back() calls
    // below from reading an empty list.
    ASSERT_FALSE(passos.empty());
    for (size_t i = 0; i < passos.size(); ++i) {
        SCOPED_TRACE("passo " + std::to_string(i + 1) + ": " + passos[i].rotulo);
        EXPECT_LE(passos[i].posicao, passos[i].maximo);
        // Works the label out again from the same position and maximum, so a caption that was not
        // updated along with the bar fails at the step where it happened.
        EXPECT_EQ(passos[i].rotulo, RetornaPorcentagem(static_cast<double>(passos[i].maximo),
                                                       static_cast<double>(passos[i].posicao)));
        if (i) {
            // A bar may stand still between two steps but never go back. The first step has no
            // predecessor and is left out.
            EXPECT_GE(passos[i].posicao, passos[i - 1].posicao);
        }
    }
    EXPECT_EQ(passos.back().posicao, passos.back().maximo);
    EXPECT_EQ(passos.back().rotulo, "100%");
}

TEST_F(LoopTeste, OverallBarOfAFolderToALocalDestinationEndsAtOneHundredPercent) {
    const std::string dados = programa.pasta.Caminho() + "dados";
    EscreveArquivo(dados + "/a.txt", "a");
    const std::string destino = programa.pasta.Caminho() + "destino";
    fs::create_directories(destino);
    const int t = programa.InsereTarefa("Pasta", 0);
    programa.InsereOrigem(t, dados + "/*.*");
    programa.InsereDestino(t, destino);

    Executa(std::to_string(t));

    ASSERT_EQ(programa.Historico().linhas.size(), 1u);
    // Column 2 of a history row is the run's error status. It must be 0 here, otherwise the steps
    // checked below would be those of a failed run.
    EXPECT_EQ(programa.Historico().linhas[0][2].AsInteger(), 0);
    // One task gives one clear, hence one list. The ASSERT guards the index on the next line.
    ASSERT_EQ(painel.passos.size(), 1u);
    VerificaPassos(painel.passos[0]);
    // The source, the compression, the destination, the clean-up, the web report and the end.
    EXPECT_EQ(painel.passos[0].size(), 6u);
}

TEST_F(LoopTeste, EachTasksOverallBarStartsEmptyAndEndsFull) {
    programa.ConfiguraEmail("N");  // every run sends its e-mail: one more step
    const std::string dados = programa.pasta.Caminho() + "dados";
    EscreveArquivo(dados + "/a.txt", "a");
    std::vector<int> ids;
    for (const char* nome : {"A", "B"}) {
        const std::string destino = programa.pasta.Caminho() + "destino" + nome;
        fs::create_directories(destino);
        // The id is stored first because the source and destination rows below refer to it through
        // ids.back().
        ids.push_back(programa.InsereTarefa(nome, 0));
        programa.InsereOrigem(ids.back(), dados + "/*.*");
        programa.InsereDestino(ids.back(), destino);
    }
    // Without a source the third task skips the compression and the destinations.
    ids.push_back(programa.InsereTarefa("C", 0));

    Executa(std::to_string(ids[0]) + "," + std::to_string(ids[1]) + "," + std::to_string(ids[2]));

    ASSERT_EQ(painel.passos.size(), 3u);
    // The same check has to hold for task C, which skips phases: the steps it does not take must
    // still be made up for, so that its bar ends at its maximum.
    for (const auto& passos : painel.passos) {
        VerificaPassos(passos);
        // Starting at 1 shows that the bar was reset for this task and did not carry on from the
        // full bar of the one before.
        EXPECT_EQ(passos.front().posicao, 1);
    }
    // One more than the six steps of the same kind of run without e-mail.
    EXPECT_EQ(painel.passos[0].size(), 7u);
    EXPECT_EQ(painel.BarraGeral.rotulo, "100%");
}

TEST_F(LoopTeste, BadIdListReportsTheLoaderErrorAndRunsNothing) {
    const int t = programa.InsereTarefa("A", 7, 0, 3);
    // Id 3 is valid and comes first, but the list is rejected as a whole: the "x" after it must
    // stop the run before task 3 is shown or marked.
    Executa("3,x");

    const std::vector<std::string> esperado = {
        "Erro desconhecido ao iniciar o backup: \"'x' não é um código de tarefa válido\"", "3,x"};
    // The comparison covers the entire memo: the loader's message, then the id list exactly as it
    // was given.
    EXPECT_EQ(painel.Linhas(), esperado);
    EXPECT_TRUE(mostradas.empty());
    // The start line of a task is what would create this log, so its absence shows that no task
    // got that far.
    EXPECT_FALSE(fs::exists(programa.pasta.Caminho() + "log.log"));
    EXPECT_EQ(programa.Executando(t), "N");
    EXPECT_FALSE(programa.dm.FDConnection.Connected());
}

TEST_F(LoopTeste, AnExceptionDuringATaskClearsItsMarkAndEndsTheLoop) {
    const int a = programa.InsereTarefa("A", 7);
    const int b = programa.InsereTarefa("B", 7);
    // The hook runs once the mark is set, so the exception leaves the loop with A marked as
    // running and something to undo.
    painel.aoLimpar = [] { throw std::runtime_error("memo\r\nindisponível"); };

    Executa(std::to_string(a) + "," + std::to_string(b));

    // B is never shown: an exception ends the whole loop, unlike an error that a task reports
    // itself.
    EXPECT_EQ(mostradas, std::vector<std::string>{"A"});
    EXPECT_EQ(programa.Executando(a), "N");
    EXPECT_EQ(programa.Executando(b), "N");
    // Needed before the index below: size() is unsigned, and size() - 2 would wrap round to a huge
    // number with fewer than two lines.
    ASSERT_GE(painel.Linhas().size(), 2u);
    const auto& linhas = painel.Linhas();
    // The exception text held "\r\n" between its two words. It arrives as a single space, which
    // keeps the message on one memo line.
    EXPECT_EQ(linhas[linhas.size() - 2], "Erro desconhecido ao iniciar o backup: \"memo indisponível\"");
    EXPECT_EQ(linhas.back(), std::to_string(a) + "," + std::to_string(b));
    EXPECT_FALSE(fs::exists(programa.pasta.Caminho() + "log.log"));
}

TEST_F(LoopTeste, NoConnectionToTheDatabaseIsReportedAndRunsNothing) {
    const int t = programa.InsereTarefa("A", 7);
    // With the file gone the loop cannot load its tasks, although the id it is given did exist.
    fs::remove(programa.pasta.Caminho() + "zelbackup.db3");
    Executa(std::to_string(t));
    ASSERT_EQ(painel.Linhas().size(), 2u);
    // Only the fixed opening is compared, because the text inside the quotes comes from the failed
    // connection.
    EXPECT_EQ(painel.Linhas()[0].rfind("Erro desconhecido ao iniciar o backup: \"", 0), 0u);
    EXPECT_TRUE(mostradas.empty());
}

TEST_F(LoopTeste, ExitStatusTellsAClearRunFromOneWithErrorsAndOneThatCouldNotStart) {
    const std::string dados = programa.pasta.Caminho() + "dados";
    EscreveArquivo(dados + "/a.txt", "a");
    const int boa = programa.InsereTarefa("Boa");
    programa.InsereOrigem(boa, dados + "/*.*");
    programa.InsereDestino(boa, programa.pasta.Caminho() + "destino");
    fs::create_directories(programa.pasta.Caminho() + "destino");
    const int ruim = programa.InsereTarefa("Ruim", 7);

    EXPECT_EQ(Executa(std::to_string(boa)), 0);
    // A task that ran and failed gives kSaidaComErros, which is kept apart from kSaidaNaoIniciou
    // below, where no task ran at all.
    EXPECT_EQ(Executa(std::to_string(ruim)), kSaidaComErros);
    // One failing task decides the status of the whole list, even next to one that succeeds.
    EXPECT_EQ(Executa(std::to_string(boa) + "," + std::to_string(ruim)), kSaidaComErros);
    // An id without a task gives the same status as a list that cannot be parsed: in both cases
    // there was nothing to run.
    EXPECT_EQ(Executa("4711"), kSaidaNaoIniciou);
    EXPECT_EQ(Executa("3,x"), kSaidaNaoIniciou);
}

TEST_F(LoopTeste, AHistoryRowThatCannotBeWrittenIsAnError) {
    const std::string dados = programa.pasta.Caminho() + "dados";
    EscreveArquivo(dados + "/a.txt", "a");
    const int t = programa.InsereTarefa("SemHistorico");
    programa.InsereOrigem(t, dados + "/*.*");
    programa.InsereDestino(t, programa.pasta.Caminho() + "destino");
    fs::create_directories(programa.pasta.Caminho() + "destino");
    Conexao log;
    log.Abre(programa.pasta.Caminho() + "zelbackup_log.db3", kSenha);
    // Dropped through a separate connection to the log database. The copy itself can still
    // succeed, so the missing history row is the only error left to report.
    log.Executa("drop table tb_tarefas_log");

    EXPECT_EQ(Executa(std::to_string(t)), kSaidaComErros);
    EXPECT_GE(Linha(painel, std::string(kDataHora) + " - Erro ao gravar o histórico da tarefa \"SemHistorico\"!"), 0);
    // The end line carries [1] although the files were copied: the history failure has to be
    // counted before that line is written.
    EXPECT_NE(LinhasLogLog().back().find("encerrada [1]"), std::string::npos) << programa.LogLog();
}

TEST_F(LoopTeste, ATaskALiveRunHoldsIsNotStartedAgain) {
    const int t = programa.InsereTarefa("Ocupada", 7);
    // Held by the test itself in place of another process. The lock is tied to the program's
    // folder and the task id, so the loop meets it when it tries to take the same one.
    TravaTarefa outraExecucao;
    ASSERT_EQ(outraExecucao.Obtem(programa.pasta.Caminho(), t), TravaTarefa::Estado::Obtida);
    // Sets the mark as the other run would have done, so that the test can see whether the refused
    // run touches it.
    programa.banco.Executa("update tb_tarefas set executando_tarefa = 'S' where id_tarefa = ?", {t});

    // A refused task counts as an error and not as kSaidaNaoIniciou: the list was loaded, but one
    // of its tasks could not be taken.
    EXPECT_EQ(Executa(std::to_string(t)), kSaidaComErros);
    EXPECT_GE(Linha(painel, std::string(kDataHora) + " - Erro ao iniciar a tarefa \"Ocupada\": a tarefa já está em "
                                                     "execução em outro processo. Esta execução não foi iniciada."),
              0);
    EXPECT_FALSE(fs::exists(programa.pasta.Caminho() + "log.log"));
    // A refusal leaves its trace only in the memo; neither log.log nor the history gets an entry,
    // since the task did not run.
    EXPECT_TRUE(programa.Historico().linhas.empty());
    EXPECT_EQ(programa.Executando(t), "S");  // the other run's mark is left alone

    // Once that run is gone (however it ended), its mark is stale and the task runs.
    outraExecucao.Libera();
    std::vector<std::string> marcas;
    // The mark is still 'S' from the first half when the second run begins. The lock, not the
    // mark, decides whether a task is busy.
    painel.aoLimpar = [&] { marcas.push_back(programa.Executando(t)); };
    Executa(std::to_string(t));
    EXPECT_EQ(marcas, std::vector<std::string>{"S"});
    EXPECT_EQ(programa.Executando(t), "N");
    // One start line and one end line, both from the second run.
    EXPECT_EQ(LinhasLogLog().size(), 2u);
}

TEST_F(LoopTeste, StoredValuesThatCannotBeUsedStopOnlyTheirTask) {
    struct Caso {
        std::string nome;
        std::string sql;  // applied to the bad task (?)
        std::string linha;
    };
    const std::string raiz = programa.Raiz();
    // Each statement has a single ? for the bad task's id. The first three spoil the task's own
    // row, the last two its destination row, so the checks must cover both tables.
    const std::vector<Caso> casos = {
        {"kind as text", "update tb_tarefas set tipo_backup = 'x' where id_tarefa = ?",
         "Tipo de backup inválido [x] na tarefa!"},
        {"keep count with a fraction", "update tb_tarefas set manter_copias = '1.9' where id_tarefa = ?",
         "Quantidade de cópias a manter inválida [1.9] na tarefa!"},
        {"negative keep count", "update tb_tarefas set manter_copias = -1 where id_tarefa = ?",
         "Quantidade de cópias a manter inválida [-1] na tarefa!"},
        {"relative destination", "update tb_tarefas_destinos_p set destino = 'backups' where id_tarefa = ?",
         "O destino \"backups\" não é um caminho absoluto!"},
        {"destination in the work root",
         "update tb_tarefas_destinos_p set destino = '" + raiz + "/guardados' where id_tarefa = ?",
         "O destino \"" + raiz + "/guardados\" fica dentro do diretório temporário \"" + raiz + "\"!"},
    };
    const std::string dados = programa.pasta.Caminho() + "dados";
    EscreveArquivo(dados + "/a.txt", "a");
    const std::string destino = programa.pasta.Caminho() + "destino";
    fs::create_directories(destino);
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const int ruim = programa.InsereTarefa("Ruim " + caso.nome);
        programa.InsereOrigem(ruim, dados + "/*.*");
        programa.InsereDestino(ruim, destino);
        programa.banco.Executa(caso.sql, {ruim});
        const int boa = programa.InsereTarefa("Boa " + caso.nome);
        programa.InsereOrigem(boa, dados + "/*.*");
        programa.InsereDestino(boa, destino);
        // The panel and the temporary list are new for each case, but the database is shared, so
        // tasks and history rows pile up from case to case.
        PainelExecucao p(&programa.relogio);
        ListaArquivosTemp lista;
        ContextoExecucao contexto = programa.Contexto(p, {std::to_string(ruim) + "," + std::to_string(boa), "M", "", ""});
        EXPECT_EQ(ExecutaTarefasListadas(contexto, lista, {}), kSaidaComErros);

        // The history row of each task (they run in the order of the task query, by name).
        const ResultadoConsulta historico = programa.Historico();
        // Looks the row up by task id, not by position: the history still holds earlier cases, and
        // "Boa" sorts before "Ruim" although the bad id is listed first.
        const auto daTarefa = [&](int id) {
            for (const auto& linha : historico.linhas)
                if (linha[0].AsInteger() == id) return linha;
            ADD_FAILURE() << "no history row for task " << id;
            // Five blank values keep the reads of columns 2 and 4 in range; the failure has
            // already been recorded.
            return std::vector<Valor>(5);
        };
        const std::vector<Valor> linhaRuim = daTarefa(ruim);
        const std::vector<Valor> linhaBoa = daTarefa(boa);
        EXPECT_EQ(linhaRuim[2].AsInteger(), 1);
        EXPECT_NE(linhaRuim[4].AsString().find(std::string(kDataHora) + " - Erro no backup: " + caso.linha),
                  std::string::npos)
            << linhaRuim[4].AsString();
        // The value has to be refused before the copy phase opens, not halfway through it.
        EXPECT_EQ(linhaRuim[4].AsString().find("Início da cópia"), std::string::npos);
        EXPECT_EQ(linhaBoa[2].AsInteger(), 0) << linhaBoa[4].AsString();
        // For the destination inside the work root, the refusal must come before anything creates
        // the folder.
        EXPECT_FALSE(fs::exists(raiz + "/guardados"));
    }
}

TEST_F(LoopTeste, CompressionLevelOutOfRangeStopsTheTasks) {
    // Written into the SQL as they stand, so "'x'" is stored as text and the others as numbers:
    // one above the range, one below it and one with a fraction.
    for (const char* nivel : {"'x'", "9", "-1", "2.5"}) {
        SCOPED_TRACE(nivel);
        // Changes the options themselves and not a task, so the level applies to whichever task
        // runs next.
        programa.banco.Executa(std::string("update tb_opcoes set compactacao_compressao = ") + nivel);
        const int t = programa.InsereTarefa("Nivel");
        PainelExecucao p(&programa.relogio);
        ListaArquivosTemp lista;
        ContextoExecucao contexto = programa.Contexto(p, {std::to_string(t), "M", "", ""});
        EXPECT_EQ(ExecutaTarefasListadas(contexto, lista, {}), kSaidaComErros);
        const ResultadoConsulta historico = programa.Historico();
        ASSERT_FALSE(historico.linhas.empty());
        // The message shows the stored value without the SQL quotes: "'x'" is reported as [x],
        // while "2.5" stays [2.5].
        const std::string texto = nivel[0] == '\'' ? "x" : nivel;
        // Each pass adds its own history row, so the last one belongs to the level just set.
        EXPECT_NE(historico.linhas.back()[4].AsString().find(" - Erro no backup: Nível de compressão inválido [" +
                                                              texto + "] nas opções!"),
                  std::string::npos)
            << historico.linhas.back()[4].AsString();
    }
}

}  // namespace
}  // namespace zel::teste
