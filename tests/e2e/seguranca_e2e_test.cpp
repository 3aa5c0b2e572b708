// The built runner against a hostile local user (links planted as "nobody" where the run's files go), crashes
// (kill -9 while the archiver works) and start failures, from a temporary program folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "shared/database.h"
#include "shared/text.h"
#include "support/test_files.h"
#include "support/installation.h"
#include "support/program_folder.h"
#include "support/semeador_tarefas.h"
#include "support/temp_folder.h"
#include "task_runner/executa_tarefa.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> Entradas(const std::string& pasta) {
    std::vector<std::string> nomes;
    std::error_code erro;
    for (const auto& e : fs::directory_iterator(pasta, erro)) nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

mode_t Modo(const std::string& caminho) {
    struct stat info {};
    lstat(caminho.c_str(), &info);
    return info.st_mode & 07777;
}

// The process is gone (or a zombie nobody reaped yet).
bool ProcessoMorto(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string linha;
    if (!std::getline(stat, linha)) return true;
    const auto fecha = linha.rfind(')');
    return fecha != std::string::npos && fecha + 2 < linha.size() && linha[fecha + 2] == 'Z';
}

template <typename Condicao>
bool Aguarda(Condicao condicao, std::chrono::seconds limite = 30s) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
        if (condicao()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condicao();
}

class SegurancaE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the runner must run as root, as the service runs it";
        pasta.EscreveConfiguracao();
        const ResultadoProcesso y = pasta.ExecutaInstalacao();
        ASSERT_EQ(y.codigoSaida, 0) << y.saida;
        fs::create_directories(pasta.Arquivo("logs"));
        // A folder every user may write, as /tmp: where the work root is.
        chmod(publica.Raiz().c_str(), 01777);
        dirtemp = publica.Raiz();
        dados = pasta.Arquivo("dados");
        EscreveArquivo(dados + "/a.txt", "conteúdo a");
        destino = pasta.Arquivo("destino");
        fs::create_directories(destino);
        // What the attacker wants: a folder only root may read or write.
        cofre = pasta.Arquivo("cofre");
        EscreveArquivo(cofre + "/segredo.txt", "segredo");
        chmod(cofre.c_str(), 0700);

        banco.Abre(pasta.Arquivo("zelbackup.db3"), kSenhaTeste);
        SemeadorTarefas(banco, pasta.IdComputador()).Opcoes(dirtemp);
    }

    int Tarefa(const std::string& nome) {
        return SemeadorTarefas(banco, pasta.IdComputador()).Tarefa(nome).Origem(dados + "/*.*").Destino(destino).Grava();
    }

    // limitado: under a time limit (a runner that does not end by itself is killed and fails the test).
    std::vector<std::string> ArgvRunner(const std::vector<std::string>& argumentos, bool limitado = true) const {
        std::vector<std::string> argv{pasta.Arquivo("ZelBackupTask")};
        if (limitado) argv.insert(argv.begin(), {"timeout", "-s", "KILL", "120"});
        argv.insert(argv.end(), argumentos.begin(), argumentos.end());
        return argv;
    }
    OpcoesProcesso Opcoes() const {
        OpcoesProcesso opcoes;
        opcoes.ambiente["QT_QPA_PLATFORM"] = "offscreen";
        opcoes.pastaTrabalho = pasta.Caminho();
        return opcoes;
    }
    ResultadoProcesso Runner(const std::vector<std::string>& argumentos) const {
        return ExecutaAguardando(ArgvRunner(argumentos), Opcoes());
    }

    // Runs a shell script as "nobody" with the arguments given.
    static void ComoNinguem(const std::string& script, const std::vector<std::string>& argumentos) {
        std::vector<std::string> argv{"runuser", "-u", "nobody", "--", "/bin/sh", "-c", script, "sh"};
        argv.insert(argv.end(), argumentos.begin(), argumentos.end());
        const ResultadoProcesso r = ExecutaAguardando(argv);
        ASSERT_EQ(r.codigoSaida, 0) << r.saida;
    }

    // The work names a run of the task may take in the next minutes (the name carries the second).
    std::vector<std::string> NomesPrevisiveis(const std::string& raiz, const std::string& tarefa) const {
        std::vector<std::string> nomes;
        const auto agora = std::chrono::system_clock::now();
        for (int s = -2; s < 90; ++s) nomes.push_back(raiz + "/" + tarefa + "_" + CarimboTempo(agora + std::chrono::seconds(s)));
        return nomes;
    }

    std::string UltimoLog() {
        Conexao log;
        log.Abre(pasta.Arquivo("zelbackup_log.db3"), kSenhaTeste);
        const ResultadoConsulta r = log.Consulta("select log from tb_tarefas_log order by id_tarefa_log");
        return r.linhas.empty() ? "" : r.linhas.back()[0].AsString();
    }

    void CofreIntacto() const {
        EXPECT_EQ(Entradas(cofre), std::vector<std::string>{"segredo.txt"});
        EXPECT_EQ(LeArquivo(cofre + "/segredo.txt"), "segredo");
    }

    PastaProgramaTeste pasta{{"ZelBackupUpdate", "ZelBackupTask", "rar"}};
    PastaTemporaria publica{"zel_publica_"};
    std::string dirtemp, dados, destino, cofre;
    Conexao banco;
};

TEST_F(SegurancaE2E, WorkRootMadeByAnotherUserWithPlantedLinksIsRefused) {
    const int t = Tarefa("Diaria");
    const std::string raiz = dirtemp + "/ZelBackup";
    ComoNinguem("mkdir -m 0777 \"$1\"", {raiz});
    std::vector<std::string> nomes = NomesPrevisiveis(raiz, "Diaria");
    std::vector<std::string> argumentos{cofre};
    argumentos.insert(argumentos.end(), nomes.begin(), nomes.end());
    ComoNinguem("d=$1; shift; for n; do ln -s \"$d\" \"$n\"; ln -s \"$d/segredo.txt\" \"$n.rar\"; done", argumentos);

    const ResultadoProcesso r = Runner({std::to_string(t), "S", "08:30", "2"});
    EXPECT_EQ(r.codigoSaida, kSaidaComErros) << r.saida;
    CofreIntacto();
    EXPECT_TRUE(Entradas(destino).empty());
    EXPECT_NE(UltimoLog().find("Erro ao abrir o diretório temporário \"" + raiz +
                               "\"! Diretório inseguro: pertence a outro usuário."),
              std::string::npos)
        << UltimoLog();
    for (const auto& nome : nomes) EXPECT_TRUE(fs::is_symlink(nome)) << nome;
}

TEST_F(SegurancaE2E, WorkRootPlantedAsALinkIsNeverFollowed) {
    const int t = Tarefa("Diaria");
    const std::string raiz = dirtemp + "/ZelBackup";
    ComoNinguem("ln -s \"$1\" \"$2\"", {cofre, raiz});

    const ResultadoProcesso r = Runner({std::to_string(t), "M"});
    EXPECT_EQ(r.codigoSaida, kSaidaComErros) << r.saida;
    CofreIntacto();
    EXPECT_TRUE(fs::is_symlink(raiz));
    EXPECT_NE(UltimoLog().find("Diretório inseguro: é um link simbólico."), std::string::npos) << UltimoLog();
}

TEST_F(SegurancaE2E, ArchivesAndWorkFoldersArePrivate) {
    // A file only root may read, in a folder only root may enter.
    EscreveArquivo(dados + "/privado/senhas.txt", "só root");
    chmod((dados + "/privado/senhas.txt").c_str(), 0600);
    chmod((dados + "/privado").c_str(), 0700);
    const int t = Tarefa("Privada");

    const ResultadoProcesso r = Runner({std::to_string(t), "M"});
    ASSERT_EQ(r.codigoSaida, 0) << r.saida << UltimoLog();
    EXPECT_EQ(Modo(dirtemp + "/ZelBackup"), 0700u);
    const auto arquivos = Entradas(destino);
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_EQ(Modo(destino + "/" + arquivos[0]), 0600u);
    // Another local user cannot read the backup of the file.
    const ResultadoProcesso leitura =
        ExecutaAguardando({"runuser", "-u", "nobody", "--", "cat", destino + "/" + arquivos[0]});
    EXPECT_NE(leitura.codigoSaida, 0);
}

TEST_F(SegurancaE2E, KilledRunnerTakesItsArchiverAlongAndTheNextRunCleansUp) {
    const int t = Tarefa("Morta");
    // An archiver that marks the archive, tells its pid and hangs, so the runner can be killed while it waits.
    const std::string marcaPid = pasta.Arquivo("rar.pid");
    fs::remove(pasta.Arquivo("rar"));
    pasta.EscreveArquivo("rar",
                         "#!/bin/sh\n"
                         "for a; do case \"$a\" in *.rar) echo parcial > \"$a\";; esac; done\n"
                         "echo $$ > " + marcaPid + ".novo && mv " + marcaPid + ".novo " + marcaPid + "\n"
                         "exec sleep 120\n");
    chmod(pasta.Arquivo("rar").c_str(), 0755);

    const int runner = IniciaProcesso(ArgvRunner({std::to_string(t), "M"}, false), Opcoes());
    ASSERT_GT(runner, 0);
    ASSERT_TRUE(Aguarda([&] { return fs::exists(marcaPid); })) << "the archiver never started";
    const int arquivador = std::stoi(LeArquivo(marcaPid));
    EXPECT_EQ(banco.Escalar("select executando_tarefa from tb_tarefas where id_tarefa = ?", {t}).AsString(), "S");

    // A second run of the same task while the first lives does not start.
    const ResultadoProcesso segunda = Runner({std::to_string(t), "M"});
    EXPECT_EQ(segunda.codigoSaida, kSaidaComErros) << segunda.saida;
    EXPECT_NE(segunda.saida.find("já está em execução"), std::string::npos) << segunda.saida;
    EXPECT_FALSE(ProcessoMorto(arquivador));

    ASSERT_EQ(kill(runner, SIGKILL), 0);
    EXPECT_TRUE(Aguarda([&] { return ProcessoMorto(arquivador); }, 10s)) << "the archiver outlived the runner";
    const std::string raiz = dirtemp + "/ZelBackup";
    ASSERT_TRUE(Aguarda([&] { return ProcessoMorto(runner); }, 10s));
    std::vector<std::string> sobras;
    for (const auto& nome : Entradas(raiz))
        if (nome.rfind("Morta_", 0) == 0) sobras.push_back(nome);
    EXPECT_GE(sobras.size(), 2u);  // the work folder and the partial archive (and the run's lock)
    EXPECT_EQ(banco.Escalar("select executando_tarefa from tb_tarefas where id_tarefa = ?", {t}).AsString(), "S");

    // The next run finds the mark stale, removes what the killed run left and runs.
    fs::remove(pasta.Arquivo("rar"));
    pasta.CopiaPrograma("rar");
    const ResultadoProcesso proxima = Runner({std::to_string(t), "M"});
    EXPECT_EQ(proxima.codigoSaida, 0) << proxima.saida << UltimoLog();
    EXPECT_TRUE(Entradas(raiz).empty()) << Entradas(raiz).size();
    EXPECT_EQ(banco.Escalar("select executando_tarefa from tb_tarefas where id_tarefa = ?", {t}).AsString(), "N");
    EXPECT_EQ(Entradas(destino).size(), 1u);
}

// The run's archive is a work file the archiver does not flush: a runner killed once it is written, before any
// destination got it, leaves every copy kept there as it was, and the next run clears what it left and delivers.
TEST_F(SegurancaE2E, KilledAfterTheArchiveIsWrittenLeavesEveryKeptCopyIntact) {
    const int t =
        SemeadorTarefas(banco, pasta.IdComputador()).Tarefa("Guardada").Manter(2).Origem(dados + "/*.*").Destino(destino).Grava();
    for (int i = 0; i < 2; ++i) {
        if (i) sleep(1);
        const ResultadoProcesso r = Runner({std::to_string(t), "M"});
        ASSERT_EQ(r.codigoSaida, 0) << r.saida << UltimoLog();
    }
    std::map<std::string, std::string> guardadas;
    for (const auto& nome : Entradas(destino)) guardadas[nome] = LeArquivo(destino + "/" + nome);
    ASSERT_EQ(guardadas.size(), 2u);

    // An archiver that writes the archive, then kills the runner before it can send the archive anywhere.
    const std::string marca = pasta.Arquivo("rar.status");
    fs::rename(pasta.Arquivo("rar"), pasta.Arquivo("rar.real"));
    pasta.EscreveArquivo("rar", "#!/bin/sh\n\"$0.real\" \"$@\"\nstatus=$?\necho $status > " + marca +
                                    "\nkill -KILL $PPID\nexit $status\n");
    chmod(pasta.Arquivo("rar").c_str(), 0755);
    sleep(1);
    const int runner = IniciaProcesso(ArgvRunner({std::to_string(t), "M"}, false), Opcoes());
    ASSERT_GT(runner, 0);
    ASSERT_TRUE(Aguarda([&] { return ProcessoMorto(runner); }, 60s)) << "the runner was not killed";
    ASSERT_EQ(LeArquivo(marca), "0\n");
    const std::string raiz = dirtemp + "/ZelBackup";
    std::vector<std::string> arquivos;
    for (const auto& nome : Entradas(raiz))
        if (nome.size() > 4 && nome.compare(nome.size() - 4, 4, ".rar") == 0) arquivos.push_back(nome);
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_EQ(ExecutaAguardando({"unzip", "-tq", raiz + "/" + arquivos[0]}).codigoSaida, 0);
    std::map<std::string, std::string> depois;
    for (const auto& nome : Entradas(destino)) depois[nome] = LeArquivo(destino + "/" + nome);
    EXPECT_TRUE(depois == guardadas);

    fs::remove(pasta.Arquivo("rar"));
    fs::rename(pasta.Arquivo("rar.real"), pasta.Arquivo("rar"));
    sleep(1);
    const ResultadoProcesso proxima = Runner({std::to_string(t), "M"});
    EXPECT_EQ(proxima.codigoSaida, 0) << proxima.saida << UltimoLog();
    EXPECT_TRUE(Entradas(raiz).empty()) << Entradas(raiz).size();
    // Two kept: the new copy and the later of the two before it, as it was.
    const auto agora = Entradas(destino);
    ASSERT_EQ(agora.size(), 2u);
    int antigas = 0;
    for (const auto& nome : agora) {
        if (guardadas.count(nome) == 0) continue;
        ++antigas;
        EXPECT_EQ(LeArquivo(destino + "/" + nome), guardadas[nome]) << nome;
    }
    EXPECT_EQ(antigas, 1);
}

TEST_F(SegurancaE2E, RunsThatCannotStartSayWhyAndExitWithTheirOwnStatus) {
    const int t = Tarefa("Inicio");
    const std::string excecoes = pasta.Arquivo("logs/Exception.log");
    struct Caso {
        const char* nome;
        std::function<void()> estraga;
        const char* motivo;         // on standard error
        const char* motivoExcecao;  // in the exception log
    };
    const std::string banco3 = pasta.Arquivo("zelbackup.db3");
    const std::string copia = pasta.Arquivo("zelbackup.db3.bom");
    fs::copy_file(banco3, copia);
    const std::vector<Caso> casos = {
        {"wrong database password", [&] { pasta.EscreveConfiguracao({{"senha_banco", "outra-senha"}}); },
         "Erro desconhecido ao iniciar o backup", "Função: FormShow"},
        {"damaged database",
         [&] {
             pasta.EscreveConfiguracao();
             EscreveArquivo(banco3, std::string(8192, 'x'));
         },
         "Erro desconhecido ao iniciar o backup", "Função: FormShow"},
        {"missing settings file", [&] { fs::remove(pasta.Arquivo("zelbackup.conf")); }, "zelbackup.conf",
         "zelbackup.conf"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        fs::copy_file(copia, banco3, fs::copy_options::overwrite_existing);
        caso.estraga();
        const std::string antes = LeArquivo(excecoes);
        const auto inicio = std::chrono::steady_clock::now();
        const ResultadoProcesso r = Runner({std::to_string(t), "M"});
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, 20s);
        EXPECT_EQ(r.codigoSaida, kSaidaNaoIniciou) << r.saida;
        EXPECT_NE(r.saida.find(caso.motivo), std::string::npos) << r.saida;
        const std::string novo = Win1252ParaUtf8(LeArquivo(excecoes).substr(antes.size()));
        EXPECT_NE(novo.find(caso.motivoExcecao), std::string::npos) << novo;
        EXPECT_FALSE(fs::exists(pasta.Arquivo("log.log")));
    }
}

}  // namespace
}  // namespace zel::teste
