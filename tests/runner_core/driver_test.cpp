// The run of one task: its log header, phases and footer, log.log, the error totals of the failure paths, the
// removal permission and when the e-mail goes out.
#include <cstddef>
#include <cstdlib>
#include <optional>

#include "platform/system.h"
#include "runner_core/apoio_nucleo.h"
#include "shared/files.h"

namespace zel::teste {
namespace {

// Each test gets a new installation, panel and list of work files. The panel reads the fixed
// clock, so the dates in its lines can be compared exactly.
class DriverTeste : public ::testing::Test {
protected:
    ProgramaNucleo programa;
    PainelExecucao painel{&programa.relogio};
    ListaArquivosTemp temp;

    // Marker files lie directly in the program folder, outside the work root, so the clean-up of
    // temporary files does not account for a missing marker.
    std::string Marca(const std::string& nome) const { return programa.pasta.Caminho() + "marca_" + nome; }
    // Events that leave a file behind when they run.
    void EventosComMarca(int tarefa) {
        programa.InsereEvento("antes", tarefa, "/usr/bin/touch", Marca("antes"), 1);
        programa.InsereEvento("depois", tarefa, "/usr/bin/touch", Marca("depois"), 1);
    }
    // The expected log.log has a start line and an end line joined by CRLF, with no line break
    // after the last. The error total is in brackets, so a run with two errors ends in "[2]". Both
    // lines show the same time because the clock does not move.
    std::string LinhasLogLog(const std::string& nome, int erros) const {
        return std::string(kDataHora) + " - Tarefa " + nome + " iniciada\r\n" + kDataHora + " - Tarefa " + nome +
               " encerrada [" + std::to_string(erros) + "]";
    }
};

TEST_F(DriverTeste, FullRunWritesHeaderFooterLogLogAndOneArchive) {
    const std::string dados = programa.pasta.Caminho() + "dados";
    EscreveArquivo(dados + "/a.txt", "conteudo a");
    EscreveArquivo(dados + "/sub/b.txt", "conteudo b");
    const std::string destino = programa.pasta.Caminho() + "destino";
    fs::create_directories(destino);
    // The slash and the accented letters are dropped from the name while the space and the digit
    // stay, which gives "CpiaDiria 1". The cleaned form is expected in the log, the history and
    // the archive name.
    const int t = programa.InsereTarefa("Cópia/Diária 1", 0, 3);
    programa.InsereOrigem(t, dados + "/*.*");
    programa.InsereDestino(t, destino);

    EXPECT_EQ(ExecutaUma(programa, painel, t, temp), 0);

    const std::string nome = "CpiaDiria 1";
    const auto& linhas = painel.Linhas();
    std::vector<std::string> cabecalho = {
        std::string("Zel Backup (") + VersaoCompilada() + ")",
        "",
        std::string(kDataHora) + " - Início do backup completo [" + nome + "]",
        "",
        "Idioma e Região: " + GetUsersWindowsLanguage(),
        "",
        "Tipo de execução: Execução iniciada manualmente pelo aplicativo.",
    };
    // The user line appears only when a logged-in user is known. The header therefore has 8 or 9
    // lines, depending on the machine that runs the test.
    if (!UsuarioLogado().empty()) cabecalho.push_back("Usuário: " + UsuarioLogado());
    cabecalho.push_back("");
    ASSERT_GE(linhas.size(), cabecalho.size());
    EXPECT_EQ(std::vector<std::string>(linhas.begin(), linhas.begin() + cabecalho.size()), cabecalho);

    const int k = Linha(painel, "Atenciosamente");
    // The lines around the signature are read by offset, down to k - 3, so a missing signature
    // (-1) or one too near the top must stop the test here.
    ASSERT_GE(k, 3);
    EXPECT_EQ(linhas[k - 3], "");
    EXPECT_EQ(linhas[k - 2], std::string(kDataHora) + " - Fim do backup: 0 erros.");
    EXPECT_EQ(linhas[k - 1], "");
    EXPECT_EQ(linhas[k + 1], "Zel Backup");
    EXPECT_EQ(linhas[k + 2], kSite);
    // The capital letter matters: the closing line has "0 erros." even in a run without errors and
    // must not match.
    EXPECT_FALSE(ContemLinha(painel, "Erro"));

    EXPECT_EQ(programa.LogLog(), LinhasLogLog(nome, 0));

    // One archive at the destination; the work folder and the work archive are gone.
    const std::string arquivo = nome + "_" + kCarimbo + ".rar";
    std::vector<std::string> noDestino;
    for (const auto& e : fs::directory_iterator(destino)) noDestino.push_back(e.path().filename().string());
    EXPECT_EQ(noDestino, std::vector<std::string>{arquivo});
    // The run records its work path, without extension, in temp. The folder has that exact name
    // and the archive is the same path plus ".rar"; both must be gone at the end.
    ASSERT_EQ(temp.size(), 1u);
    EXPECT_EQ(temp[0].nomeTrabalho, programa.Raiz() + "/" + nome + "_" + kCarimbo);
    EXPECT_EQ(temp[0].raiz, programa.Raiz());
    EXPECT_FALSE(fs::exists(temp[0].nomeTrabalho));
    EXPECT_FALSE(fs::exists(temp[0].nomeTrabalho + ".rar"));
    const std::vector<long long> esperas = programa.espera.Milissegundos();
    // Reads the waits the run asked for, in milliseconds. The count is a lower limit, so further
    // waits do not break the test.
    EXPECT_GE(std::count(esperas.begin(), esperas.end(), 5000), 5);

    const ResultadoConsulta historico = programa.Historico();
    ASSERT_EQ(historico.linhas.size(), 1u);
    EXPECT_EQ(historico.linhas[0][1].AsString(), nome);
    // The error count stays 0 although the status shows a failed report. Failing to deliver the
    // log does not add to the task's errors.
    EXPECT_EQ(historico.linhas[0][2].AsInteger(), 0);
    EXPECT_EQ(historico.linhas[0][3].AsInteger(), 1);  // the web service did not answer
    EXPECT_NE(historico.linhas[0][4].AsString().find("Fim do backup: 0 erros."), std::string::npos);
}

// The phases come in their fixed order, each with its own lines: events before, file sources, compression, local
// destinations, events after, clean-up, footer and the run report.
TEST_F(DriverTeste, PhasesRunInTheirOrderWithTheirLines) {
    const std::string dados = programa.pasta.Caminho() + "dados";
    EscreveArquivo(dados + "/a.txt", "conteudo a");
    EscreveArquivo(dados + "/sub/b.txt", "conteudo b");
    const std::string destino = programa.pasta.Caminho() + "destino";
    fs::create_directories(destino);
    const int t = programa.InsereTarefa("Ordem", 0, 0);
    programa.InsereOrigem(t, dados + "/*.*");
    programa.InsereDestino(t, destino);
    EventosComMarca(t);

    ASSERT_EQ(ExecutaUma(programa, painel, t, temp), 0);

    const std::string dh(kDataHora);
    // Lines inside a phase are indented by five spaces and dated, while the phase headings and
    // their totals have neither.
    const std::string fase = "     " + dh + " - ";
    const std::string nome = std::string("Ordem_") + kCarimbo;
    const std::string trabalho = programa.Raiz() + "/" + nome;
    const std::string tamanho = dh + " - Tamanho do arquivo de backup: ";
    const std::vector<std::string> esperadas = {
        "",
        "Início da execução dos eventos anterioes ao backup:",
        fase + "Executando linha de comando: \"/usr/bin/touch\" \"" + Marca("antes") + "\"",
        fase + "Linha de comando executada.",
        "Fim da execução dos eventos anterioes ao backup: 0 erros.",
        "",
        "Início da cópia para pasta temporária:",
        fase + "Copiando pasta: \"" + dados + "/*.*\"",
        fase + "Pasta copiada: \"" + dados + "/*.*\"",
        "Fim da cópia para pasta temporária: 0 erros.",
        "",
        "Início da compactação RAR:",
        fase + "Pasta compactada: \"" + nome + "\"",
        "Fim da compactação RAR: 0 erros.",
        "",
        tamanho,
        "",
        "Início das cópias locais:",
        fase + "Arquivo copiado para o destino: \"" + destino + "\"",
        "Fim das cópias locais: 0 erros.",
        "",
        "Início da execução dos eventos posteriores ao backup:",
        fase + "Executando linha de comando: \"/usr/bin/touch\" \"" + Marca("depois") + "\"",
        fase + "Linha de comando executada.",
        "Fim da execução dos eventos posteriores ao backup: 0 erros.",
        "",
        "",
        "Início da exclusão dos arquivos temporários:",
        fase + "Arquivo excluído \"" + trabalho + ".rar\".",
        "Fim da exclusão dos arquivos temporários: 0 erros.",
        "",
        dh + " - Fim do backup: 0 erros.",
        "",
        "Atenciosamente",
        "Zel Backup",
        kSite,
        "",
        "Envio do log a página de monitoramento:",
    };
    // The run log after the header (which ends with its empty line after the mode and user lines).
    const int modo = Linha(painel, "Tipo de execução: Execução iniciada manualmente pelo aplicativo.");
    ASSERT_GE(modo, 0);
    // Skips the mode line and the empty line after it, plus the user line when there is one.
    // Without a user the mode line has index 6, so the comparison starts at index 8; with one it
    // starts at 9.
    const size_t inicio = static_cast<size_t>(modo) + (UsuarioLogado().empty() ? 2 : 3);
    std::vector<std::string> linhas(painel.Linhas().begin() + static_cast<std::ptrdiff_t>(inicio),
                                    painel.Linhas().end());
    // The archive's size depends on the archiver; only its line's place and text are fixed.
    for (std::string& linha : linhas)
        if (linha.rfind(tamanho, 0) == 0 && linha.size() > tamanho.size()) linha = tamanho;
    // The whole rest of the log is compared, so an additional, missing or moved line fails. The
    // list ends at the report heading, which means that the unanswered report adds no line of its
    // own.
    EXPECT_EQ(linhas, esperadas);
}

TEST_F(DriverTeste, ModeLetterChoosesTheModeLine) {
    // The letter is matched exactly: "s" is not "S". An unknown or empty mode writes no mode line
    // at all, which nullopt stands for here.
    const std::vector<std::pair<std::string, std::optional<std::string>>> casos = {
        {"S", "Tipo de execução: Execução iniciada por agendamento."},
        {"M", "Tipo de execução: Execução iniciada manualmente pelo aplicativo."},
        {"H", "Tipo de execução: Execução iniciada remotamente pelo site."},
        {"X", std::nullopt},
        {"", std::nullopt},
        {"s", std::nullopt},
    };
    const int t = programa.InsereTarefa("Modo", 7);  // no work name: the header alone is enough here
    for (const auto& [modo, linha] : casos) {
        // A new panel for each case keeps the mode line of an earlier case from being found.
        PainelExecucao p(&programa.relogio);
        ExecutaUma(programa, p, t, temp, {"", modo, "08:30", "2"});
        EXPECT_EQ(ContemLinha(p, "Tipo de execução"), linha.has_value()) << modo;
        if (linha) {
            EXPECT_GE(Linha(p, *linha), 0) << modo;
        }
    }
}

TEST_F(DriverTeste, NoSourceCountsTwoErrorsAndStillRunsTheEventsAfter) {
    const std::string destino = programa.pasta.Caminho() + "destino";
    fs::create_directories(destino);
    const int t = programa.InsereTarefa("Vazia", 0, 2);
    programa.InsereDestino(t, destino);
    EventosComMarca(t);

    // The two errors are the missing source and the archive without files that follows from it.
    // The missing source does not stop the run: both events still leave their markers and the
    // closing lines are written.
    EXPECT_EQ(ExecutaUma(programa, painel, t, temp), 2);
    EXPECT_GE(Linha(painel, std::string(kDataHora) + " - Erro no backup: Nenhuma orígem foi definida na tarefa!"), 0);
    EXPECT_GE(Linha(painel, std::string(kDataHora) +
                                " - Erro ao enviar o backup aos destinos: O arquivo RAR não contém arquivos!"),
              0);
    // A destination is defined, so the second error must come from the empty archive and not from
    // a lack of destinations.
    EXPECT_FALSE(ContemLinha(painel, "Nenhum destino"));
    EXPECT_TRUE(fs::exists(Marca("antes")));
    EXPECT_TRUE(fs::exists(Marca("depois")));
    EXPECT_TRUE(fs::is_empty(destino));
    EXPECT_GE(Linha(painel, std::string(kDataHora) + " - Fim do backup: 2 erros."), 0);
    EXPECT_EQ(programa.LogLog(), LinhasLogLog("Vazia", 2));
}

TEST_F(DriverTeste, NoDestinationIsOneError) {
    const std::string dados = programa.pasta.Caminho() + "dados";
    EscreveArquivo(dados + "/a.txt", "a");
    const int t = programa.InsereTarefa("SemDestino");
    programa.InsereOrigem(t, dados + "/*.*");

    EXPECT_EQ(ExecutaUma(programa, painel, t, temp), 1);
    EXPECT_GE(Linha(painel, std::string(kDataHora) + " - Erro no backup: Nenhum destino foi definido na tarefa!"), 0);
    // The archive must not be left in the work root when there is nowhere to copy it. Using at(0)
    // makes an empty list throw instead of reading past its end.
    EXPECT_FALSE(fs::exists(temp.at(0).nomeTrabalho + ".rar"));
}

TEST_F(DriverTeste, WorkRootThatIsAFileStopsThePhases) {
    // A plain file takes the path where the work folder should be, so the folder cannot be created
    // there.
    EscreveArquivo(programa.Raiz(), "não é pasta");
    const int t = programa.InsereTarefa("RaizRuim");
    programa.InsereOrigem(t, programa.pasta.Caminho() + "*.*");
    EventosComMarca(t);

    EXPECT_EQ(ExecutaUma(programa, painel, t, temp), 1);
    EXPECT_GE(Linha(painel, "Erro ao abrir o diretório temporário \"" + programa.Raiz() +
                                "\"! Diretório não encontrado. Altere o Diretório Temporário nas Opções do Zel "
                                "Backup."),
              0);
    // The run must leave the file as it found it, neither deleting it nor putting a folder in its
    // place.
    EXPECT_EQ(LeArquivo(programa.Raiz()), "não é pasta");
    EXPECT_FALSE(fs::exists(Marca("antes")));
    EXPECT_FALSE(fs::exists(Marca("depois")));
    // Although the phases are skipped, the run still closes normally: log.log gets its end line
    // and the history gets a row with one error.
    EXPECT_EQ(programa.LogLog(), LinhasLogLog("RaizRuim", 1));
    const ResultadoConsulta historico = programa.Historico();
    ASSERT_EQ(historico.linhas.size(), 1u);
    EXPECT_EQ(historico.linhas[0][2].AsInteger(), 1);
}

TEST(DriverSemRar, MissingArchiverStopsBeforeTheEventsBefore) {
    // The fixture class always provides the archiver, so this test builds its own installation
    // without it.
    ProgramaNucleo programa(false);
    PainelExecucao painel(&programa.relogio);
    ListaArquivosTemp temp;
    const int t = programa.InsereTarefa("SemRar");
    programa.InsereOrigem(t, programa.pasta.Caminho() + "*.*");
    programa.InsereDestino(t, programa.dirtemp);
    const std::string marca = programa.pasta.Caminho() + "marca_antes";
    programa.InsereEvento("antes", t, "/usr/bin/touch", marca, 1);
    // Both events would create the same marker, so one check on its absence covers the events
    // before and after.
    programa.InsereEvento("depois", t, "/usr/bin/touch", marca, 1);

    EXPECT_EQ(ExecutaUma(programa, painel, t, temp), 1);
    EXPECT_GE(Linha(painel, "Executável Rar.exe não encontrado!"), 0);
    EXPECT_FALSE(fs::exists(marca));
    // This is the shared beginning of the two event headings, so neither phase may have started.
    EXPECT_FALSE(ContemLinha(painel, "Início da execução dos eventos"));
    EXPECT_GE(Linha(painel, std::string(kDataHora) + " - Fim do backup: 1 erros."), 0);
    EXPECT_EQ(programa.LogLog(), std::string(kDataHora) + " - Tarefa SemRar iniciada\r\n" + kDataHora +
                                     " - Tarefa SemRar encerrada [1]");
}

TEST_F(DriverTeste, KindsWithoutAWorkNameStopWithOneErrorAndWriteNothing) {
    for (const int tipo : {7, -1}) {
        SCOPED_TRACE(tipo);
        PainelExecucao p(&programa.relogio);
        ListaArquivosTemp lista;
        // The passes share one program folder. log.log and the marker from the pass before are
        // removed so that the checks see only the current run.
        fs::remove(programa.pasta.Caminho() + "log.log");
        fs::remove(Marca("antes"));
        const int t = programa.InsereTarefa("Tipo" + std::to_string(tipo), tipo);
        programa.InsereOrigem(t, programa.pasta.Caminho() + "*.*");
        programa.InsereDestino(t, programa.dirtemp);
        EventosComMarca(t);

        EXPECT_EQ(ExecutaUma(programa, p, t, lista), 1);
        EXPECT_GE(Linha(p, std::string(kDataHora) + " - Erro no backup: Tipo de backup [" + std::to_string(tipo) +
                               "] não suportado nesta versão."),
                  0);
        EXPECT_EQ(tipo == 1, Linha(p, std::string(kDataHora) + " - Início do backup incremental [Tipo1]") >= 0);
        EXPECT_FALSE(fs::exists(programa.Raiz()));
        // With no work name nothing is recorded for removal, and the clean-up phase does not even
        // write its heading.
        EXPECT_TRUE(lista.empty());
        EXPECT_FALSE(fs::exists(Marca("antes")));
        EXPECT_FALSE(ContemLinha(p, "Início da exclusão"));
        EXPECT_EQ(programa.LogLog(), LinhasLogLog("Tipo" + std::to_string(tipo), 1));
    }
}

// A source phase with an error takes the removal permission away: the new copy is made and recorded, the older
// copy beyond the keep count stays, and the run log says why.
TEST_F(DriverTeste, ASourceErrorKeepsTheOldCopiesAndSaysWhy) {
    // ciclica tells whether the run is also expected to leave a row in tb_tarefas_backups, checked
    // at the end of each pass.
    struct Caso {
        int tipo;
        bool ciclica;
    };
    const std::string dados = programa.pasta.Caminho() + "dados";
    EscreveArquivo(dados + "/a.txt", "a");
    for (const Caso caso : {Caso{0, false}, Caso{2, true}}) {
        SCOPED_TRACE(caso.tipo);
        PainelExecucao p(&programa.relogio);
        ListaArquivosTemp lista;
        const std::string destino = programa.pasta.Caminho() + "destino" + std::to_string(caso.tipo);
        fs::create_directories(destino);
        // The keep count is 1. With the old copy and the new one there are two, so antiga.rar
        // would be surplus if removal were allowed.
        const int t = programa.InsereTarefa("Parcial" + std::to_string(caso.tipo), caso.tipo, 1);
        programa.InsereOrigem(t, dados + "/*.*");
        // This folder does not exist, which gives the single error. The other source is good, so
        // there is still something to archive.
        programa.InsereOrigem(t, dados + "/nao_existe/*.*");
        programa.InsereDestino(t, destino);
        // The id has to be read directly after the destination is inserted, since a later insert
        // would replace it.
        const int64_t idDestino = programa.banco.UltimoId();
        // A real file and a matching record are both needed for an old copy: the text has 6 bytes,
        // the size stored in the record below.
        EscreveArquivo(destino + "/antiga.rar", "antiga");
        programa.banco.Executa(
            "insert into tb_tarefas_arquivos (id_tarefa, id_tarefa_destino_p, data_hora, nomearquivobkp, tamanho) "
            "values (?, ?, '2024-01-01 00:00:00', 'antiga.rar', 6)",
            {t, idDestino});

        EXPECT_EQ(ExecutaUma(programa, p, t, lista), 1);

        EXPECT_GE(Linha(p, " - As cópias excedentes não serão removidas pois existem [1] erros na execução da tarefa."),
                  0);
        EXPECT_TRUE(ContemLinha(p, " - A remoção de arquivos antigos foi abortada pois existem erros de backup."));
        EXPECT_TRUE(fs::exists(destino + "/antiga.rar"));
        const ResultadoConsulta copias = programa.banco.Consulta(
            "select nomearquivobkp from tb_tarefas_arquivos where id_tarefa = ? order by id_tarefa_arquivo", {t});
        ASSERT_EQ(copias.linhas.size(), 2u);
        // Rows come in the order they were recorded, so the old copy is first and the one made by
        // this run second. The new name is read from the table and then looked for on disk.
        EXPECT_EQ(copias.linhas[0][0].AsString(), "antiga.rar");
        const std::string nova = copias.linhas[1][0].AsString();
        EXPECT_TRUE(fs::exists(destino + "/" + nova)) << nova;
        if (caso.ciclica) {
            const ResultadoConsulta ciclo =
                programa.banco.Consulta("select erros, sucesso from tb_tarefas_backups where id_tarefa = ?", {t});
            ASSERT_EQ(ciclo.linhas.size(), 1u);
            // The cycle row exists despite the error, but it holds the error count and is marked
            // as not successful.
            EXPECT_EQ(ciclo.linhas[0][0].AsInteger(), 1);
            EXPECT_EQ(ciclo.linhas[0][1].AsString(), "N");
        }
    }
}

// An incremental or differential run that cannot be recorded in its cycle has no work name: it stops with one
// error before anything is written under the work root.
TEST_F(DriverTeste, ACycleRowThatCannotBeWrittenStopsTheRun) {
    const std::string dados = programa.pasta.Caminho() + "dados";
    EscreveArquivo(dados + "/a.txt", "a");
    const std::string destino = programa.pasta.Caminho() + "destino";
    fs::create_directories(destino);
    const int t = programa.InsereTarefa("Ciclo", 1, 3);
    programa.InsereOrigem(t, dados + "/*.*");
    programa.InsereDestino(t, destino);
    EventosComMarca(t);
    // The steps of ExecutaUma are written out here because the password must change between
    // loading and running. The task loads through dm with the right password, and only the run
    // itself gets the wrong one.
    DadosTarefa carregada = CarregaTarefa(programa.dm, t);
    ContextoExecucao contexto = programa.Contexto(painel);
    contexto.senhaBanco = "nao-e-a-senha";  // every statement on the main database fails

    EXPECT_EQ(ExecutaTarefaTask(contexto, carregada, temp), 1);

    EXPECT_GE(Linha(painel, std::string(kDataHora) +
                                " - Erro no backup: Não foi possível registrar a execução no ciclo de backup."),
              0);
    // The heading of the incremental run is already in the log, so the failure comes after the
    // header and before the first phase.
    EXPECT_GE(Linha(painel, std::string(kDataHora) + " - Início do backup incremental [Ciclo]"), 0);
    EXPECT_TRUE(temp.empty());
    EXPECT_FALSE(fs::exists(programa.Raiz()));
    EXPECT_FALSE(fs::exists(Marca("antes")));
    EXPECT_TRUE(fs::is_empty(destino));
    // Counted through the fixture's own connection, which still has the right password.
    EXPECT_EQ(programa.banco.Escalar("select count(*) from tb_tarefas_backups").AsInteger(), 0);
    // log.log does not depend on the main database, so it still gets both of its lines.
    EXPECT_EQ(programa.LogLog(), LinhasLogLog("Ciclo", 1));
}

TEST_F(DriverTeste, EmailGoesOutOnlyWhenTheOptionsSaySo) {
    struct Caso {
        std::string somenteErros;
        bool comErro;
        bool enviado;
    };
    // "S" sends only after a run with errors, "N" sends in both cases, and another value such as
    // "X" does not send even after an error.
    const std::vector<Caso> casos = {
        {"S", false, false}, {"N", false, true}, {"S", true, true}, {"N", true, true}, {"X", true, false},
    };
    const std::string dados = programa.pasta.Caminho() + "dados";
    EscreveArquivo(dados + "/a.txt", "a");
    const std::string destino = programa.pasta.Caminho() + "destino";
    fs::create_directories(destino);
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.somenteErros + (caso.comErro ? " com erro" : " sem erro"));
        // The options are changed before the task is loaded, so each run sees the setting of its
        // own case.
        programa.ConfiguraEmail(caso.somenteErros);
        PainelExecucao p(&programa.relogio);
        ListaArquivosTemp lista;
        const int t = programa.InsereTarefa("Email");
        programa.InsereOrigem(t, dados + "/*.*");
        programa.InsereDestino(t, destino);
        // A command after the backup that cannot start: one error.
        if (caso.comErro) programa.InsereEvento("depois", t, programa.pasta.Caminho() + "nao_existe", "", 1);

        const int erros = ExecutaUma(programa, p, t, lista);
        const int daTarefa = caso.comErro ? 1 : 0;
        EXPECT_EQ(ContemLinha(p, "Erro ao enviar e-mail!"), caso.enviado);
        // The server cannot be reached, so an attempted send adds one error of its own. "N"
        // without a task error gives 0 + 1 = 1, "S" with one gives 1 + 1 = 2, and "X" with one
        // stays at 1.
        EXPECT_EQ(erros, daTarefa + (caso.enviado ? 1 : 0));
        // The fixed clock and the repeated task name give each case the same archive name, so the
        // destination is emptied before the next one.
        fs::remove_all(destino);
        fs::create_directories(destino);
    }
}

// A memo that fails once, when the footer's signature is written.
class PainelFalhaNoRodape : public PainelExecucao {
public:
    using PainelExecucao::PainelExecucao;

protected:
    // The test relies on this hook being called after a line is added, so that the signature is
    // the last line when it throws. The flag is set before the throw; otherwise the hook could
    // fail again while the error itself is being logged. The message has a CRLF to show how a text
    // of several lines is handled.
    void AoMudarLog() override {
        if (!falhou_ && !Linhas().empty() && Linhas().back() == "Atenciosamente") {
            falhou_ = true;
            throw std::runtime_error("falha\r\nna tela");
        }
    }

private:
    bool falhou_ = false;
};

TEST_F(DriverTeste, AnExceptionEndsTheRunWithOneMoreErrorAndNoReport) {
    PainelFalhaNoRodape p(&programa.relogio);
    const int t = programa.InsereTarefa("Excecao", 7);
    // Kind 7 already counts one error for having no work name, and the exception adds the second.
    EXPECT_EQ(ExecutaUma(programa, p, t, temp), 2);
    // The CRLF inside the message becomes a single space, so the error takes up one line in the
    // log.
    EXPECT_EQ(p.Linhas().back(), "falha na tela");
    // The exception comes before the end line is written, so log.log keeps only the start. The
    // history row and the report are skipped as well.
    EXPECT_EQ(programa.LogLog(), std::string(kDataHora) + " - Tarefa Excecao iniciada");
    EXPECT_TRUE(programa.Historico().linhas.empty());
    EXPECT_FALSE(ContemLinha(p, "Envio do log"));
}

using ValoresAmbiente = std::vector<std::pair<std::string, std::string>>;

// Replaces the locale variables for the length of a scope. The constructor saves and clears all
// three before it sets the given ones, so the settings of the machine cannot leak into a test; the
// destructor puts the old state back.
class Ambiente {
public:
    explicit Ambiente(std::vector<std::pair<std::string, std::string>> valores = {}) {
        for (const char* nome : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* v = std::getenv(nome);
            // The value is copied because the pointer from getenv may not survive the unsetenv
            // below. An unset variable is kept as nullopt, so it is later removed again and not
            // restored as an empty text.
            guardados_.emplace_back(nome, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(nome);
        }
        for (const auto& [nome, valor] : valores) setenv(nome.c_str(), valor.c_str(), 1);
    }
    ~Ambiente() {
        for (const auto& [nome, valor] : guardados_) {
            if (valor) setenv(nome.c_str(), valor->c_str(), 1);
            else unsetenv(nome.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> guardados_;
};

// Each of the first three blocks adds a stronger variable: LC_MESSAGES wins over LANG, and LC_ALL
// wins over both. The braces end each Ambiente before the next one saves the variables.
TEST(Idioma, NamesTheUsersLanguageAndRegion) {
    {
        Ambiente a(ValoresAmbiente{{"LANG", "pt_BR.UTF-8"}});
        EXPECT_EQ(GetUsersWindowsLanguage(), "Português (Brasil)");
    }
    {
        Ambiente a(ValoresAmbiente{{"LANG", "pt_BR.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}});
        EXPECT_EQ(GetUsersWindowsLanguage(), "Deutsch (Deutschland)");
    }
    {
        Ambiente a(ValoresAmbiente{{"LANG", "pt_BR.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}, {"LC_ALL", "es_ES.UTF-8"}});
        EXPECT_EQ(GetUsersWindowsLanguage(), "Español de España");
    }
    {
        // With none of the three variables set, the result is the plain locale name "C" and not an
        // empty text.
        Ambiente a;
        EXPECT_EQ(GetUsersWindowsLanguage(), "C");
    }
}

}  // namespace
}  // namespace zel::teste
