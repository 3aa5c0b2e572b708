// The built ZelBackupTray in a program folder of its own: one instance per user, a second start touching nothing.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/system.h"
#include "shared/files.h"
#include "shared_qt/canal_local.h"
#include "support/program_folder.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool Espera(const std::function<bool()>& condicao, std::chrono::milliseconds limite = 20s) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!condicao()) {
        if (std::chrono::steady_clock::now() > fim) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TEST(ProgramaBandeja, SegundaInstanciaTerminaSemTocarNoLog) {
    PastaProgramaTeste programa({"ZelBackupTray", "ZelBackupUpdate"});
    programa.EscreveConfiguracao();
    ASSERT_EQ(programa.Executa("ZelBackupUpdate", {"Y"}).codigoSaida, 0);
    // The user's private runtime folder, for the tray started here and for this test's own messages to it.
    PastaTemporaria runtime{"zel_runtime_"};
    ::setenv("XDG_RUNTIME_DIR", runtime.Raiz().c_str(), 1);
    // Its temporary folder too: the tray clears old installer downloads there at start.
    PastaTemporaria tmp{"zel_tmpdir_"};
    OpcoesProcesso opcoes;
    opcoes.ambiente = {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", runtime.Raiz()}, {"TMPDIR", tmp.Raiz()}};

    const int primeira = IniciaProcesso({programa.Arquivo("ZelBackupTray")}, opcoes);
    ASSERT_GT(primeira, 0);
    ASSERT_TRUE(Espera([] { return CanalLocal::Existe("Zel Backup 3.0"); })) << "a bandeja não respondeu";
    // The first instance emptied log.log at its start; a runner writes meanwhile.
    ASSERT_TRUE(Espera([&] { return fs::exists(programa.Arquivo("log.log")); }));
    AdLinhaTxt(programa.Arquivo("log.log"), "05/03/2024 14:07:09 - Tarefa Fiscal iniciada", false);
    const std::string antes = programa.LeArquivo("log.log");

    const auto inicio = std::chrono::steady_clock::now();
    const ResultadoProcesso segunda = ExecutaAguardando({programa.Arquivo("ZelBackupTray")}, opcoes);
    EXPECT_EQ(segunda.codigoSaida, 0) << segunda.saida;
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);
    EXPECT_EQ(programa.LeArquivo("log.log"), antes);
    // The socket and its lock live in the private folder.
    EXPECT_TRUE(fs::exists(runtime / "Zel_Backup_3.0.sock"));
    EXPECT_TRUE(fs::exists(runtime / "Zel_Backup_3.0.lock"));

    // "close" ends the first one.
    ASSERT_TRUE(CanalLocal::Envia("Zel Backup 3.0", "close"));
    EXPECT_TRUE(Espera([&] { return ::kill(primeira, 0) != 0; })) << "a bandeja não terminou";
    ::kill(primeira, SIGKILL);
    ::unsetenv("XDG_RUNTIME_DIR");
}

// Another local user made the tray's folder names first (there is no private runtime folder): the tray takes the
// next free name, where the configuration program finds it too; with every name taken it stops and says why.
TEST(ProgramaBandeja, PastaTomadaPorOutroUsuario) {
    PastaProgramaTeste programa({"ZelBackupTray", "ZelBackupUpdate"});
    programa.EscreveConfiguracao();
    ASSERT_EQ(programa.Executa("ZelBackupUpdate", {"Y"}).codigoSaida, 0);
    PastaTemporaria tmp{"zel_tmpdir_"};
    const auto nome = [&](int i) {
        return tmp / ("zelbackup-" + std::to_string(::geteuid()) + (i > 0 ? "-" + std::to_string(i) : ""));
    };
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(::mkdir(nome(i).c_str(), 0700), 0);
        // As a user that cannot give folders away, a folder others may enter.
        ASSERT_EQ(::geteuid() == 0 ? ::chown(nome(i).c_str(), 65534, 65534) : ::chmod(nome(i).c_str(), 0755), 0);
    }
    OpcoesProcesso opcoes;
    opcoes.ambiente = {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", ""}, {"TMPDIR", tmp.Raiz()}};

    const auto inicio = std::chrono::steady_clock::now();
    const ResultadoProcesso recusada = ExecutaAguardando({programa.Arquivo("ZelBackupTray")}, opcoes);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);
    EXPECT_EQ(recusada.codigoSaida, 1) << recusada.saida;
    EXPECT_NE(recusada.saida.find("Não foi possível criar a pasta particular do Zel Backup: as pastas " + nome(0) +
                                  " a " + nome(9)),
              std::string::npos)
        << recusada.saida;
    EXPECT_FALSE(fs::exists(programa.Arquivo("log.log")));

    // Only the first name taken: the tray starts in the next one, and the user's other programs find it there.
    for (int i = 1; i < 10; ++i) fs::remove(nome(i));
    const int pid = IniciaProcesso({programa.Arquivo("ZelBackupTray")}, opcoes);
    ASSERT_GT(pid, 0);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", tmp.Raiz().c_str(), 1);
    EXPECT_TRUE(Espera([] { return CanalLocal::Existe("Zel Backup 3.0"); })) << "a bandeja não respondeu";
    EXPECT_TRUE(fs::exists(nome(1) + "/Zel_Backup_3.0.sock"));
    EXPECT_TRUE(CanalLocal::Envia("Zel Backup 3.0", "close"));
    EXPECT_TRUE(Espera([&] { return ::kill(pid, 0) != 0; })) << "a bandeja não terminou";
    ::kill(pid, SIGKILL);
    ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace zel::teste
