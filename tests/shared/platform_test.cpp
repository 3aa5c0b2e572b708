#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "apoio_teste.h"
#include "platform/process.h"
#include "platform/seams.h"
#include "platform/system.h"

namespace zel {
namespace {

using teste::ArgvFilho;
using teste::PastaTemporaria;

TEST(NomeArquivoPrograma, TabelaDosNomesWindows) {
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
        if (windows != nome) {
            EXPECT_EQ(NomeArquivoPrograma(windows), nome) << windows;
        }
    }
}

TEST(Executavel, PastaNomeECaminho) {
    const std::string caminho = CaminhoExecutavel();
    ASSERT_FALSE(caminho.empty());
    EXPECT_EQ(caminho[0], '/');
    EXPECT_EQ(NomeExecutavel(), "test_shared");
    EXPECT_EQ(PastaPrograma() + NomeExecutavel(), caminho);
    EXPECT_EQ(PastaPrograma().back(), '/');
}

TEST(ExecutaAguardando, CodigoDeSaidaESinal) {
    auto r = ExecutaAguardando(ArgvFilho({"sai", "7"}));
    EXPECT_TRUE(r.iniciado);
    EXPECT_EQ(r.codigoSaida, 7);

    r = ExecutaAguardando(ArgvFilho({"sinal", std::to_string(SIGKILL)}));
    EXPECT_TRUE(r.iniciado);
    EXPECT_EQ(r.codigoSaida, 128 + SIGKILL);
}

TEST(ExecutaAguardando, AmbienteSoDoFilho) {
    ASSERT_EQ(std::getenv("ZEL_TESTE_SENHA"), nullptr);
    OpcoesProcesso opcoes;
    opcoes.ambiente["ZEL_TESTE_SENHA"] = "s3gr3do";
    auto r = ExecutaAguardando(ArgvFilho({"ambiente", "ZEL_TESTE_SENHA"}), opcoes);
    EXPECT_EQ(r.saida, "s3gr3do");
    EXPECT_EQ(std::getenv("ZEL_TESTE_SENHA"), nullptr);
    r = ExecutaAguardando(ArgvFilho({"ambiente", "ZEL_TESTE_SENHA"}));
    EXPECT_EQ(r.saida, "(ausente)");

    opcoes.ambiente = {{"HOME", "/outra/casa"}};
    r = ExecutaAguardando(ArgvFilho({"ambiente", "HOME"}), opcoes);
    EXPECT_EQ(r.saida, "/outra/casa");
}

TEST(ExecutaAguardando, PastaDeTrabalhoEPath) {
    PastaTemporaria pasta;
    OpcoesProcesso opcoes;
    opcoes.pastaTrabalho = pasta.Caminho();
    auto r = ExecutaAguardando(ArgvFilho({"pasta"}), opcoes);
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
    r = ExecutaAguardando({"zel-programa-que-nao-existe"});
    EXPECT_FALSE(r.iniciado);
    EXPECT_EQ(r.erro, ENOENT);
    r = ExecutaAguardando({});
    EXPECT_FALSE(r.iniciado);
}

TEST(ExecutaAguardando, NetoComOPipeAbertoNaoPrendeOChamador) {
    const auto inicio = std::chrono::steady_clock::now();
    const auto r = ExecutaAguardando(ArgvFilho({"neto", "5000"}));
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(3));
    EXPECT_EQ(r.saida, "pai\n");
    EXPECT_EQ(r.codigoSaida, 0);
}

TEST(IniciaProcesso, SemEsperarEColhidoDepois) {
    int erro = -1;
    const int pid = IniciaProcesso(ArgvFilho({"dorme", "200"}), {}, &erro);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(erro, 0);
    EXPECT_EQ(kill(pid, 0), 0);
    // Reaped in the background: no zombie stays behind.
    bool sumiu = false;
    for (int i = 0; i < 100 && !sumiu; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
    EXPECT_EQ(errno, ENOENT);
}

TEST(EsperaReal, EscalaAplicadaAoTempo) {
    auto inicio = std::chrono::steady_clock::now();
    EsperaReal(0).Dorme(std::chrono::seconds(30));
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(100));

    inicio = std::chrono::steady_clock::now();
    EsperaReal(0.05).Dorme(std::chrono::milliseconds(2000));
    const auto decorrido = std::chrono::steady_clock::now() - inicio;
    EXPECT_GE(decorrido, std::chrono::milliseconds(100));
    EXPECT_LT(decorrido, std::chrono::milliseconds(1000));
}

}  // namespace
}  // namespace zel
