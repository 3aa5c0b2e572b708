// The built programs in a temporary program folder: the updater makes the databases, the runner runs real tasks
// to local folders and reports them to the vendor service, and ends by itself.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/system.h"
#include "shared/database.h"
#include "shared/text.h"
#include "support/archives.h"
#include "support/test_files.h"
#include "support/installation.h"
#include "support/program_folder.h"
#include "support/semeador_tarefas.h"
#include "support/vendor_server.h"
#include "task_runner/executa_tarefa.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// The test opens the databases made by the updater with this password, to seed tasks and to read
// what the runner stored.
constexpr const char* kSenha = kSenhaTeste;

std::vector<std::string> Arquivos(const std::string& pasta) {
    std::vector<std::string> nomes;
    std::error_code erro;
    // With the error code a missing folder gives an empty list instead of an exception, so an
    // empty result does not prove that the folder exists. The names are sorted because directory
    // order is unspecified.
    for (const auto& e : fs::directory_iterator(pasta, erro)) nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

// The file entries of an archive (folders left out), sorted.
std::vector<std::string> EntradasArquivo(const std::string& arquivo) {
    std::vector<std::string> arquivos;
    // Folder entries are told apart by their final slash. Sorting then lets the tests check the
    // files by position.
    for (const auto& nome : NomesNoZip(arquivo))
        if (nome.back() != '/') arquivos.push_back(nome);
    std::sort(arquivos.begin(), arquivos.end());
    return arquivos;
}

bool TerminaCom(const std::string& texto, const std::string& fim) {
    // The size check has to come first, or the subtraction would wrap around for a short text.
    // With "x/dados/a.txt" (13) and "dados/a.txt" (11) the comparison starts at position 2.
    return texto.size() >= fim.size() && texto.compare(texto.size() - fim.size(), fim.size(), fim) == 0;
}

// Each test gets its own program folder, vendor service and databases. SetUp installs with the
// real updater and then seeds the options; a test adds tasks with Tarefa and starts the runner as
// a separate process. The two sides meet in files alone, so results are read from the
// destinations, the databases, log.log and the service's own tables.
class RunnerE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // Written before any program starts, so that the installed programs call the test's
        // service and accept its certificate authority.
        pasta.EscreveConfiguracao({{"urls_api", servidor.UrlBase()}, {"ca_certificados", servidor.CaminhoCa()}});
        const ResultadoProcesso y = pasta.ExecutaInstalacao();
        ASSERT_EQ(y.codigoSaida, 0) << y.saida;
        // The exit code and the message must both be right. A fatal failure in SetUp makes the
        // framework skip the test body, so no test runs on a half-made installation.
        ASSERT_NE(y.saida.find("Banco atualizado com sucesso."), std::string::npos) << y.saida;

        // The options and tasks are seeded under this id, which is how the runner finds them as
        // its own.
        computador = pasta.IdComputador();
        dirtemp = pasta.Arquivo("temp");
        fs::create_directories(dirtemp);
        fs::create_directories(pasta.Arquivo("logs"));
        dados = pasta.Arquivo("dados");
        EscreveArquivo(dados + "/a.txt", "conteúdo a");
        // A file in a subfolder shows that the archive takes in the whole tree and not just the
        // top folder.
        EscreveArquivo(dados + "/sub/b.txt", "conteúdo b");

        // Opened after the updater has created the file, and kept open while the runner works on
        // the same database from its own process.
        banco.Abre(pasta.Arquivo("zelbackup.db3"), kSenha);
        SemeadorTarefas(banco, computador).Opcoes(dirtemp);
    }

    // A task with the folder source (mask *.*) and local destinations.
    int Tarefa(const std::string& nome, int tipo, int manter, const std::vector<std::string>& destinos) {
        auto tarefa = SemeadorTarefas(banco, computador).Tarefa(nome).Tipo(tipo).Manter(manter).Origem(dados + "/*.*");
        for (const auto& destino : destinos) {
            // The destination folders exist before the run, so a copy does not depend on the
            // runner creating them.
            fs::create_directories(destino);
            tarefa.Destino(destino);
        }
        return tarefa.Grava();
    }

    // The runner with a time limit: a runner that does not end by itself is killed and fails the test.
    ResultadoProcesso Runner(const std::vector<std::string>& argumentos) const {
        // KILL cannot be caught, so even a hung runner ends after 120 seconds. The timeout command
        // then returns a code other than 0, which the tests' exit code checks report.
        std::vector<std::string> argv{"timeout", "-s", "KILL", "120", pasta.Arquivo("ZelBackupTask")};
        argv.insert(argv.end(), argumentos.begin(), argumentos.end());
        OpcoesProcesso opcoes;
        // Lets Qt start without a display.
        opcoes.ambiente["QT_QPA_PLATFORM"] = "offscreen";
        opcoes.pastaTrabalho = pasta.Caminho();
        return ExecutaAguardando(argv, opcoes);
    }

    ResultadoConsulta Historico() const {
        // A new connection for each call, closed on return. Rows come in the order they were
        // written, and the tests use the column positions: 0 computer, 1 task, 3 errors, 4 status,
        // 5 log text.
        Conexao log;
        log.Abre(pasta.Arquivo("zelbackup_log.db3"), kSenha);
        return log.Consulta(
            "select id_computador, id_tarefa, tarefa, erros, status, log from tb_tarefas_log order by id_tarefa_log");
    }

    // The run logs of the history, for a failure's message.
    std::string LogsDoHistorico() const {
        std::string texto;
        for (const auto& linha : Historico().linhas) texto += linha[5].AsString() + "\n";
        return texto;
    }

    std::vector<std::string> LinhasLogLog() const {
        std::vector<std::string> linhas;
        // Splitting at the line feed alone leaves the carriage return at the end of each line,
        // which lets the tests check the line endings too.
        Split('\n', LeArquivo(pasta.Arquivo("log.log")), linhas);
        return linhas;
    }

    // Members are destroyed in reverse order: the database connection goes first, then the program
    // folder, and the service last.
    ServidorVendedor servidor;
    PastaProgramaTeste pasta{{"ZelBackupUpdate", "ZelBackupTask", "rar"}};
    std::string computador, dirtemp, dados;
    Conexao banco;
};

TEST_F(RunnerE2E, RunsListedTasksToEveryDestinationAndReportsThem) {
    const std::string d1 = pasta.Arquivo("destino1"), d2 = pasta.Arquivo("destino2");
    const int completa = Tarefa("Completa", 0, 0, {d1, d2});
    const int direta = Tarefa("Direta", 3, 0, {d1, d2});
    // Given against the name order, so that the order of execution checked below cannot come from
    // this list.
    const std::string ids = std::to_string(direta) + "," + std::to_string(completa);

    const ResultadoProcesso manual = Runner({ids, "M"});
    ASSERT_EQ(manual.codigoSaida, 0) << manual.saida << LogsDoHistorico();
    sleep(1);  // the next run's names carry another second
    // The time and the day number are not used to wait for anything here. They come back in the
    // reports of the scheduled run.
    const ResultadoProcesso agendada = Runner({ids, "S", "08:30", "2"});
    ASSERT_EQ(agendada.codigoSaida, 0) << agendada.saida << LogsDoHistorico();

    // Two runs of two tasks: each destination holds two archives of each task.
    for (const auto& destino : {d1, d2}) {
        const auto nomes = Arquivos(destino);
        ASSERT_EQ(nomes.size(), 4u) << destino;
        for (const auto& nome : nomes) {
            SCOPED_TRACE(destino + "/" + nome);
            EXPECT_TRUE(std::regex_match(nome, std::regex("(Completa|Direta)_[0-9]{14}\\.rar")));
            const auto entradas = EntradasArquivo(destino + "/" + nome);
            ASSERT_EQ(entradas.size(), 2u);
            EXPECT_TRUE(TerminaCom(entradas[0], "dados/a.txt")) << entradas[0];
            EXPECT_TRUE(TerminaCom(entradas[1], "dados/sub/b.txt")) << entradas[1];
        }
    }
    const auto arquivos = banco.Consulta(
        "select id_tarefa, nomearquivobkp, id_tarefa_destino_p from tb_tarefas_arquivos order by id_tarefa_arquivo");
    // Two runs of two tasks to two destinations make 8 rows, one for each copy and not one for
    // each archive.
    EXPECT_EQ(arquivos.linhas.size(), 8u);
    for (const auto& linha : arquivos.linhas) {
        const std::string nome = linha[1].AsString();
        EXPECT_TRUE(fs::exists(d1 + "/" + nome) || fs::exists(d2 + "/" + nome)) << nome;
        EXPECT_FALSE(linha[2].Nulo());
    }

    // History rows: this computer, no errors, report accepted.
    const ResultadoConsulta historico = Historico();
    ASSERT_EQ(historico.linhas.size(), 4u);
    std::vector<int64_t> ordem;
    for (const auto& linha : historico.linhas) {
        EXPECT_EQ(linha[0].AsString(), computador);
        EXPECT_EQ(linha[3].AsInteger(), 0);
        EXPECT_EQ(linha[4].AsInteger(), 0);
        const std::string log = linha[5].AsString();
        // Finding the text at position 0, with the search limited to that position, means that the
        // log starts with it.
        EXPECT_EQ(log.rfind("Zel Backup (", 0), 0u);
        EXPECT_NE(log.find("Fim do backup: 0 erros.\r\n\r\nAtenciosamente\r\nZel Backup\r\n"), std::string::npos);
        ordem.push_back(linha[1].AsInteger());
    }
    // "Completa" sorts before "Direta", whatever the order of the list.
    EXPECT_EQ(ordem, (std::vector<int64_t>{completa, direta, completa, direta}));
    EXPECT_NE(historico.linhas[0][5].AsString().find("Execução iniciada manualmente pelo aplicativo."),
              std::string::npos);
    EXPECT_NE(historico.linhas[2][5].AsString().find("Execução iniciada por agendamento."), std::string::npos);

    const std::regex inicio("[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} - Tarefa (Completa|Direta) iniciada");
    const std::regex fim(
        "[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} - Tarefa (Completa|Direta) encerrada \\[0\\]");
    const auto linhas = LinhasLogLog();
    // Four task runs write a start and an end line each. Tasks run one after another, so even
    // positions are starts and odd ones are ends.
    ASSERT_EQ(linhas.size(), 8u);
    for (size_t i = 0; i < linhas.size(); ++i) {
        std::string linha = linhas[i];
        // Line breaks stand between the entries and not after the last one, so the last line has
        // no carriage return to remove.
        if (i + 1 < linhas.size()) {
            ASSERT_FALSE(linha.empty());
            ASSERT_EQ(linha.back(), '\r') << i;
            linha.pop_back();
        }
        EXPECT_TRUE(std::regex_match(linha, i % 2 == 0 ? inicio : fim)) << linha;
    }

    const auto executando = banco.Consulta("select distinct executando_tarefa from tb_tarefas");
    // A single distinct value 'N' means that both tasks had their running flag cleared.
    ASSERT_EQ(executando.linhas.size(), 1u);
    EXPECT_EQ(executando.linhas[0][0].AsString(), "N");
    EXPECT_TRUE(Arquivos(dirtemp + "/ZelBackup").empty());
    EXPECT_TRUE(Arquivos(pasta.Arquivo("logs")).empty());  // the live copy of the log is gone

    // The run reports reached the vendor service.
    const ResultadoConsulta relatorios = servidor.Linhas("computador_log");
    ASSERT_EQ(relatorios.linhas.size(), 4u);
    auto campo = [&](size_t i, const char* nome) {
        return relatorios.linhas[i][relatorios.Coluna(nome)].AsString();
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(campo(i, "computador"), computador);
        EXPECT_EQ(campo(i, "tarefa"), i % 2 == 0 ? "Completa" : "Direta");
        EXPECT_EQ(campo(i, "sucesso"), "S");
        // Reports 0 and 1 come from the manual run and 2 and 3 from the scheduled one. The manual
        // ones send an empty time and day.
        EXPECT_EQ(campo(i, "tipo_execucao"), i < 2 ? "M" : "S");
        EXPECT_EQ(campo(i, "horario"), i < 2 ? "" : "08:30");
        EXPECT_EQ(campo(i, "dia"), i < 2 ? "" : "2");
        EXPECT_EQ(campo(i, "erros_c"), "0");
        EXPECT_EQ(campo(i, "erros_dp"), "0");
    }
}

TEST_F(RunnerE2E, RetentionKeepsTheLastCopies) {
    const std::string destino = pasta.Arquivo("retencao");
    const int t = Tarefa("Retencao", 0, 2, {destino});
    std::vector<std::string> vistos;
    for (int i = 0; i < 3; ++i) {
        if (i) sleep(1);
        const ResultadoProcesso r = Runner({std::to_string(t), "M"});
        ASSERT_EQ(r.codigoSaida, 0) << r.saida;
        // Collects names in order of first appearance. After the third run the oldest file is
        // already gone from the folder, but its name is still known here as vistos[0].
        for (const auto& nome : Arquivos(destino))
            if (std::find(vistos.begin(), vistos.end(), nome) == vistos.end()) vistos.push_back(nome);
    }
    ASSERT_EQ(vistos.size(), 3u);
    const auto restantes = Arquivos(destino);
    EXPECT_EQ(restantes, (std::vector<std::string>{vistos[1], vistos[2]}));
    const auto linhas = banco.Consulta("select nomearquivobkp from tb_tarefas_arquivos order by id_tarefa_arquivo");
    // Retention has to drop the record of the deleted copy together with its file, or the table
    // would list a backup that no longer exists.
    ASSERT_EQ(linhas.linhas.size(), 2u);
    EXPECT_EQ(linhas.linhas[0][0].AsString(), vistos[1]);
    EXPECT_EQ(linhas.linhas[1][0].AsString(), vistos[2]);
}

TEST_F(RunnerE2E, BadInputRunsNothingAndTheProgramStillEnds) {
    const int t = Tarefa("Valida", 0, 0, {pasta.Arquivo("destino")});
    for (const std::vector<std::string>& argumentos :
         {std::vector<std::string>{}, {"", "M"}, {std::to_string(t) + ",x", "M"}, {"99999", "M"}}) {
        SCOPED_TRACE(argumentos.empty() ? std::string("(sem argumentos)") : argumentos[0]);
        const ResultadoProcesso r = Runner(argumentos);
        EXPECT_EQ(r.codigoSaida, kSaidaNaoIniciou) << r.saida;
        EXPECT_FALSE(fs::exists(pasta.Arquivo("log.log")));
    }
    EXPECT_TRUE(Historico().linhas.empty());
    // The running flag of the valid task must not be left set by a refused start, and no history
    // row may exist.
    EXPECT_EQ(banco.Escalar("select executando_tarefa from tb_tarefas where id_tarefa = ?", {t}).AsString(), "N");
}

TEST_F(RunnerE2E, WithoutItsSettingsFileTheRunnerRunsNothing) {
    const int t = Tarefa("SemConfiguracao", 0, 0, {pasta.Arquivo("destino")});
    // Removed after the installation, which needs the file, so that just the runner meets its
    // absence.
    fs::remove(pasta.Arquivo("zelbackup.conf"));
    const auto inicio = std::chrono::steady_clock::now();
    const ResultadoProcesso r = Runner({std::to_string(t), "M"});
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    EXPECT_EQ(r.codigoSaida, kSaidaNaoIniciou) << r.saida;
    EXPECT_NE(r.saida.find("zelbackup.conf"), std::string::npos) << r.saida;
    // Nothing to wait for: the program ends at once, without the close countdown.
    EXPECT_LT(duracao, std::chrono::seconds(20));
    EXPECT_FALSE(fs::exists(pasta.Arquivo("log.log")));
    // Tarefa created this folder, so the empty list really means that nothing was copied.
    EXPECT_TRUE(Arquivos(pasta.Arquivo("destino")).empty());
}

TEST_F(RunnerE2E, PendingVersionReplacesTheRunnerAndRelaunchesIt) {
    // The pending version is a copy of the same program, so the relaunched runner behaves like the
    // first one. The leftover .old file is in the way of the renaming on purpose.
    pasta.CopiaPrograma("ZelBackupTask", "ZelBackupTask.ver");
    pasta.EscreveArquivo("ZelBackupTask.old", "sobra");
    const std::string anterior = pasta.LeArquivo("ZelBackupTask");
    const ResultadoProcesso r = Runner({});
    // The first process ends with 1 after handing over to the new copy. It had no arguments, so no
    // task was asked for.
    EXPECT_EQ(r.codigoSaida, 1) << r.saida;
    EXPECT_FALSE(fs::exists(pasta.Arquivo("ZelBackupTask.ver")));
    EXPECT_TRUE(fs::exists(pasta.Arquivo("ZelBackupTask")));
    // The replaced executable took the earlier .old's place, and the relaunched copy leaves it there.
    const std::string runner = fs::canonical(pasta.Arquivo("ZelBackupTask")).string();
    // The relaunched copy is not a child of the test and cannot be waited for directly. It is
    // polled every 0.1 seconds, up to 300 times, or about 30 seconds.
    for (int i = 0; i < 300 && ProcessExists(runner); ++i) usleep(100000);
    EXPECT_FALSE(ProcessExists(runner)) << "the relaunched copy did not end";
    // Compared after the copy has ended, so the check also covers whatever that copy did to the
    // file. The content must be the earlier executable's and no longer "sobra".
    EXPECT_EQ(pasta.LeArquivo("ZelBackupTask.old"), anterior);
}

}  // namespace
}  // namespace zel::teste
