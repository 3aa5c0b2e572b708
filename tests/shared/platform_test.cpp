/*
 * Exercises the platform layer: mapping program names to and from their Windows forms, locating
 * the running executable, starting child processes with or without waiting, and a scaled sleep.
 * Most process tests start the test program again in one of its child modes through ArgvFilho,
 * then compare exit code, start error and captured output. Two tests poll a pid until the system
 * no longer knows it, so they also depend on ended processes being reaped. One changes signal
 * settings and has to restore them for the tests that follow.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "apoio_teste.h"
#include "platform/process.h"
#include "platform/seams.h"
#include "platform/system.h"

namespace zel {
namespace {

using teste::ArgvFilho;
using teste::PastaTemporaria;

TEST(NomeArquivoPrograma, TabelaDosNomesWindows) {
    // Names outside the product just lose .exe in either case, as pg_dump.EXE does; the DLL
    // becomes a lib*.so, the stray capital in ZelBAckupTask.exe is corrected, and a bare .exe
    // stays because nothing would be left of it.
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"ZelBackup.exe", "ZelBackup"},
        {"ZelBackupTask.exe", "ZelBackupTask"},
        {"ZelBAckupTask.exe", "ZelBackupTask"},
        {"ZelBackupService.exe", "ZelBackupService"},
        {"ZelBackupTray.exe", "ZelBackupTray"},
        {"ZelBackupUpdate.exe", "ZelBackupUpdate"},
        {"rar.exe", "rar"},
        {"zelbackupcloud.exe", "zelbackupcloud"},
        {"AmazonS3.dll", "libAmazonS3.so"},
        {"gbak.exe", "gbak"},
        {"pg_dump.EXE", "pg_dump"},
        {"mysqldump", "mysqldump"},
        {".exe", ".exe"},
    };
    for (const auto& [windows, nome] : casos) EXPECT_EQ(NomeArquivoPrograma(windows), nome) << windows;
}

TEST(NomeWindowsPrograma, VoltaPelaMesmaTabela) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"ZelBackup", "ZelBackup.exe"},
        {"ZelBackupTask", "ZelBackupTask.exe"},
        {"ZelBackupService", "ZelBackupService.exe"},
        {"ZelBackupTray", "ZelBackupTray.exe"},
        {"ZelBackupUpdate", "ZelBackupUpdate.exe"},
        {"zelbackupcloud", "zelbackupcloud.exe"},
        {"libAmazonS3.so", "AmazonS3.dll"},
        // Not in the table (tests, the vendor service): the file's own name.
        {"zelbackup_api", "zelbackup_api"},
        {"zelbackuptask", "zelbackuptask"},
        {"", ""},
    };
    for (const auto& [nome, windows] : casos) {
        EXPECT_EQ(NomeWindowsPrograma(nome), windows) << nome;
        // Only names that changed are mapped back, proving that the two directions agree.
        if (windows != nome) {
            EXPECT_EQ(NomeArquivoPrograma(windows), nome) << windows;
        }
    }
}

TEST(Executavel, PastaNomeECaminho) {
    const std::string caminho = CaminhoExecutavel();
    ASSERT_FALSE(caminho.empty());
    EXPECT_EQ(caminho[0], '/');
    // The expected name is that of the test binary, so renaming the build target breaks this line.
    EXPECT_EQ(NomeExecutavel(), "test_shared");
    // PastaPrograma ends in a slash, so callers join a file name to it directly.
    EXPECT_EQ(PastaPrograma() + NomeExecutavel(), caminho);
    EXPECT_EQ(PastaPrograma().back(), '/');
}

TEST(ExecutaAguardando, CodigoDeSaidaESinal) {
    auto r = ExecutaAguardando(ArgvFilho({"sai", "7"}));
    EXPECT_TRUE(r.iniciado);
    EXPECT_EQ(r.codigoSaida, 7);

    r = ExecutaAguardando(ArgvFilho({"sinal", std::to_string(SIGKILL)}));
    EXPECT_TRUE(r.iniciado);
    // Death by signal is reported as 128 plus its number, as shells do: SIGKILL is 9, which gives
    // 137.
    EXPECT_EQ(r.codigoSaida, 128 + SIGKILL);
}

TEST(ExecutaAguardando, AmbienteSoDoFilho) {
    // If the variable were already set here, the later checks could not tell a leak from an
    // inherited value.
    ASSERT_EQ(std::getenv("ZEL_TESTE_SENHA"), nullptr);
    OpcoesProcesso opcoes;
    opcoes.ambiente["ZEL_TESTE_SENHA"] = "s3gr3do";
    auto r = ExecutaAguardando(ArgvFilho({"ambiente", "ZEL_TESTE_SENHA"}), opcoes);
    EXPECT_EQ(r.saida, "s3gr3do");
    EXPECT_EQ(std::getenv("ZEL_TESTE_SENHA"), nullptr);
    r = ExecutaAguardando(ArgvFilho({"ambiente", "ZEL_TESTE_SENHA"}));
    EXPECT_EQ(r.saida, "(ausente)");

    // HOME normally exists in the inherited environment, so this checks that an option replaces a
    // value and does not only add new ones.
    opcoes.ambiente = {{"HOME", "/outra/casa"}};
    r = ExecutaAguardando(ArgvFilho({"ambiente", "HOME"}), opcoes);
    EXPECT_EQ(r.saida, "/outra/casa");
}

TEST(ExecutaAguardando, PastaDeTrabalhoEPath) {
    PastaTemporaria pasta;
    OpcoesProcesso opcoes;
    opcoes.pastaTrabalho = pasta.Caminho();
    auto r = ExecutaAguardando(ArgvFilho({"pasta"}), opcoes);
    // getcwd gives no trailing slash, while Caminho ends in one.
    EXPECT_EQ(r.saida + "/", pasta.Caminho());

    // A bare name is searched in PATH; arguments go as they are, never through a shell.
    r = ExecutaAguardando({"printf", "%s|", "a b", "$HOME", ";x"});
    EXPECT_TRUE(r.iniciado);
    EXPECT_EQ(r.saida, "a b|$HOME|;x|");
}

// Runs of lines with the given start keep only their last line; every other line and the order stay.
TEST(ExecutaAguardando, ResumeLinhasRepetidas) {
    struct Caso {
        const char* nome;
        std::vector<std::string> argv;
        std::string esperada;
    };
    // The doubled backslashes reach printf as \r\n escapes, and printf repeats its format for each
    // argument, giving one line apiece. In the first case a and b are neighbours, so only b stays;
    // WARNING ends that run, so c is kept too. The 200000-line case makes a run span many reads of
    // the pipe.
    const std::vector<Caso> casos = {
        {"mistura", {"printf", "%s\\r\\n", "Creating x", "Adding    a", "Adding    b", "WARNING y", "Adding    c", "Done"},
         "Creating x\r\nAdding    b\r\nWARNING y\r\nAdding    c\r\nDone\r\n"},
        {"última sem quebra", {"printf", "Adding    a\nAdding    b"}, "Adding    b"},
        {"linha que só contém o início noutro lugar", {"printf", "x Adding    a\nAdding    b\n"},
         "x Adding    a\nAdding    b\n"},
        {"muitas leituras", {"/bin/sh", "-c", "seq -f 'Adding    %g' 1 200000; echo Done"}, "Adding    200000\nDone\n"},
    };
    OpcoesProcesso opcoes;
    opcoes.resumeLinhas = "Adding    ";
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const auto r = ExecutaAguardando(caso.argv, opcoes);
        EXPECT_EQ(r.codigoSaida, 0);
        EXPECT_EQ(r.saida, caso.esperada);
    }
    // Without the option every line is kept.
    EXPECT_EQ(ExecutaAguardando({"printf", "Adding    a\nAdding    b\n"}).saida, "Adding    a\nAdding    b\n");
}

TEST(ExecutaAguardando, FalhaAoIniciar) {
    PastaTemporaria pasta;
    auto r = ExecutaAguardando({pasta / "ausente"});
    EXPECT_FALSE(r.iniciado);
    EXPECT_EQ(r.erro, ENOENT);
    // A bare name is looked up in PATH, and finding it nowhere must give the same error as a full
    // path that does not exist.
    r = ExecutaAguardando({"zel-programa-que-nao-existe"});
    EXPECT_FALSE(r.iniciado);
    EXPECT_EQ(r.erro, ENOENT);
    // With no arguments there is no program to run; the call must report a failed start.
    r = ExecutaAguardando({});
    EXPECT_FALSE(r.iniciado);
}

TEST(ExecutaAguardando, NetoComOPipeAbertoNaoPrendeOChamador) {
    const auto inicio = std::chrono::steady_clock::now();
    // The grandchild keeps the pipe open for 5 seconds, so a reader waiting for end of file would
    // pass the 3-second limit; the call has to return once the child itself has ended.
    const auto r = ExecutaAguardando(ArgvFilho({"neto", "5000"}));
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(3));
    EXPECT_EQ(r.saida, "pai\n");
    EXPECT_EQ(r.codigoSaida, 0);
}

TEST(ExecutaAguardando, FilhoComecaSemSinaisBloqueadosOuIgnoradosEOChamadorFicaComoEstava) {
    sigset_t bloqueados, antes;
    sigemptyset(&bloqueados);
    sigaddset(&bloqueados, SIGUSR1);
    sigaddset(&bloqueados, SIGTERM);
    // Blocked and ignored signals are inherited across fork and exec, so the child starts clean
    // only if the launcher resets them.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &bloqueados, &antes), 0);
    const auto pipeAntes = std::signal(SIGPIPE, SIG_IGN);
    const auto hupAntes = std::signal(SIGHUP, SIG_IGN);

    const auto r = ExecutaAguardando(ArgvFilho({"sinais"}));

    sigset_t agora;
    // With a null new set, this only reads the current mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &agora);
    EXPECT_EQ(sigismember(&agora, SIGUSR1), 1);
    EXPECT_EQ(sigismember(&agora, SIGTERM), 1);
    // The test never touched SIGINT or SIGCHLD, so a difference from the earlier mask would mean
    // the launcher left its own change behind.
    EXPECT_EQ(sigismember(&agora, SIGINT), sigismember(&antes, SIGINT));
    EXPECT_EQ(sigismember(&agora, SIGCHLD), sigismember(&antes, SIGCHLD));
    // signal returns the previous handler, so one call both checks that SIGPIPE was still ignored
    // and restores what was there before the test.
    EXPECT_EQ(std::signal(SIGPIPE, pipeAntes), SIG_IGN);
    EXPECT_EQ(std::signal(SIGHUP, hupAntes), SIG_IGN);
    pthread_sigmask(SIG_SETMASK, &antes, nullptr);

    EXPECT_EQ(r.codigoSaida, 0);
    EXPECT_EQ(r.saida, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(ExecutaAguardando, InicioDeVariasThreadsAoMesmoTempo) {
    PastaTemporaria pasta;
    constexpr int kThreads = 6, kPorThread = 12;
    // Sized before the threads start, so each thread appends to its own inner vector and no lock
    // is needed.
    std::vector<std::vector<ResultadoProcesso>> resultados(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPorThread; ++i) {
                // Every third start fails: its error must stay with its own call.
                if (i % 3 == 2) {
                    resultados[t].push_back(ExecutaAguardando({pasta / ("ausente" + std::to_string(i))}));
                    continue;
                }
                OpcoesProcesso opcoes;
                // The id is unique to thread and turn, for example 3-4, so a value that crossed
                // into another thread's child would show in the output.
                opcoes.ambiente["ZEL_TESTE_ID"] = std::to_string(t) + "-" + std::to_string(i);
                resultados[t].push_back(ExecutaAguardando(ArgvFilho({"ambiente", "ZEL_TESTE_ID"}), opcoes));
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPorThread; ++i) {
            SCOPED_TRACE(std::to_string(t) + "-" + std::to_string(i));
            const auto& r = resultados[t][static_cast<size_t>(i)];
            // Turns 2, 5, 8 and 11 of each thread are the failed starts; the successes around them
            // must report error 0.
            if (i % 3 == 2) {
                EXPECT_FALSE(r.iniciado);
                EXPECT_EQ(r.erro, ENOENT);
            } else {
                EXPECT_TRUE(r.iniciado);
                EXPECT_EQ(r.erro, 0);
                EXPECT_EQ(r.codigoSaida, 0);
                EXPECT_EQ(r.saida, std::to_string(t) + "-" + std::to_string(i));
            }
        }
}

TEST(ExecutaAguardando, FilhoMorreQuandoOChamadorMorre) {
    PastaTemporaria pasta;
    const std::string arquivo = pasta / "neto.pid";
    // Builds a chain of two processes: this one runs a sleeper through ExecutaAguardando, and the
    // sleeper writes its pid into arquivo.
    const int chamador = IniciaProcesso(ArgvFilho({"espera-filho", arquivo, "60000"}));
    ASSERT_GT(chamador, 0);
    int neto = 0;
    for (int i = 0; i < 200 && neto <= 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Until the file appears the read fails and neto stays 0, so the loop tries again, for
        // about 10 seconds at most.
        std::ifstream(arquivo) >> neto;
    }
    ASSERT_GT(neto, 0);
    // Signal 0 delivers nothing and only tells whether the process exists.
    ASSERT_EQ(kill(neto, 0), 0);

    // SIGKILL cannot be caught, so the caller gets no chance to stop its child; the child's end
    // must not depend on code running in the caller.
    kill(chamador, SIGKILL);
    bool sumiu = false;
    for (int i = 0; i < 200 && !sumiu; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sumiu = kill(neto, 0) != 0 && errno == ESRCH;
    }
    EXPECT_TRUE(sumiu);
    // Keeps a failed test from leaving the 60-second sleeper behind.
    if (!sumiu) kill(neto, SIGKILL);
}

TEST(IniciaProcesso, SemEsperarEColhidoDepois) {
    // Starts at -1 so that the 0 expected after success must have been written by the call.
    int erro = -1;
    const int pid = IniciaProcesso(ArgvFilho({"dorme", "200"}), {}, &erro);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(erro, 0);
    EXPECT_EQ(kill(pid, 0), 0);
    // Reaped in the background: no zombie stays behind.
    bool sumiu = false;
    for (int i = 0; i < 100 && !sumiu; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A zombie still answers signal 0, so ESRCH proves that the child was collected and not
        // merely that it ended.
        sumiu = kill(pid, 0) != 0 && errno == ESRCH;
    }
    EXPECT_TRUE(sumiu);
}

TEST(IniciaProcesso, ProgramaAusente) {
    PastaTemporaria pasta;
    int erro = 0;
    errno = 0;
    EXPECT_EQ(IniciaProcesso({pasta / "ausente"}, {}, &erro), -1);
    EXPECT_EQ(erro, ENOENT);
    // The error is given both through the pointer and in errno, so cleanup after the failed start
    // must not overwrite errno.
    EXPECT_EQ(errno, ENOENT);
}

TEST(EsperaReal, EscalaAplicadaAoTempo) {
    auto inicio = std::chrono::steady_clock::now();
    // A scale of 0 turns even 30 seconds into no wait.
    EsperaReal(0).Dorme(std::chrono::seconds(30));
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(100));

    inicio = std::chrono::steady_clock::now();
    // 2000 ms times 0.05 is 100 ms, the lower limit; the upper limit of 1000 ms allows for a busy
    // machine yet still catches an unscaled sleep.
    EsperaReal(0.05).Dorme(std::chrono::milliseconds(2000));
    const auto decorrido = std::chrono::steady_clock::now() - inicio;
    EXPECT_GE(decorrido, std::chrono::milliseconds(100));
    EXPECT_LT(decorrido, std::chrono::milliseconds(1000));
}

}  // namespace
}  // namespace zel
