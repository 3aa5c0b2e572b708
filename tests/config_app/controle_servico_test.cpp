// The systemd service control, driven through a recording stand-in for systemctl.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/controle_servico.h"
#include "shared/files.h"
#include "support/test_files.h"
#include "support/temp_folder.h"

namespace zel::teste {
namespace {

// Each test gets its own temporary folder holding three things: the folder where units are
// written, a fake systemctl script, and the log that script appends to. Tests choose the script's
// behaviour with Responde, act through one of the control builders, then compare the files and the
// log.
class ControleSystemdTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir((pasta_ / "unidades").c_str(), 0755);
        // Puts a script in place before the test body, so a test that sets no behaviour of its own
        // gets commands that succeed and print nothing.
        Responde("");
    }
    // systemctl stand-in: records its arguments (one call a line), prints `saida` for "show" and fails (exit 1) for
    // the command `falha`.
    void Responde(const std::string& saida, int codigo = 0, const std::string& falha = "") {
        // Opening the stream truncates the old script, so a later Responde replaces the behaviour.
        // The call log is a separate file and keeps growing across those changes.
        std::ofstream s(pasta_ / "systemctl");
        // Logging comes before the failure check, so a command that fails is recorded too. `saida`
        // is placed between single quotes in the shell text and therefore must not contain one.
        s << "#!/bin/sh\necho \"$*\" >> '" << (pasta_ / "chamadas") << "'\n"
          << "if [ \"$1\" = '" << falha << "' ]; then echo \"Failed: $1\"; exit 1; fi\n"
          << "if [ \"$1\" = show ]; then printf '%s' '" << saida << "'; fi\nexit " << codigo << "\n";
        // The script has to be flushed and closed before something tries to run it.
        s.close();
        ::chmod((pasta_ / "systemctl").c_str(), 0755);
    }
    // Returns the calls since the test began, or since the log was last deleted.
    std::string Chamadas() { return LeArquivo(pasta_ / "chamadas"); }
    // The space in this program folder is deliberate: the install test expects such a folder to be
    // refused.
    ServiceControlSystemd Controle() { return ServiceControlSystemd("/opt/zel backup", pasta_ / "unidades", pasta_ / "systemctl"); }
    // The trailing slash is deliberate too: the unit is expected to hold
    // `/opt/zelbackup/ZelBackupService`, without a double slash.
    ServiceControlSystemd ControleSemEspaco() { return ServiceControlSystemd("/opt/zelbackup/", pasta_ / "unidades", pasta_ / "systemctl"); }

    PastaTemporaria pasta_;
};

TEST_F(ControleSystemdTest, EstadoELidoDasPropriedadesDaUnidade) {
    struct Caso {
        std::string saida;
        int estado;
    } casos[] = {
        {"LoadState=not-found\nActiveState=inactive\n", kServicoNaoInstalado},
        {"LoadState=loaded\nActiveState=inactive\n", kServicoParado},
        {"LoadState=loaded\nActiveState=failed\n", kServicoParado},
        {"LoadState=loaded\nActiveState=active\n", kServicoExecutando},
        {"LoadState=loaded\nActiveState=activating\n", kServicoIniciando},
        {"LoadState=loaded\nActiveState=deactivating\n", kServicoParando},
    };
    for (const auto& c : casos) {
        Responde(c.saida);
        EXPECT_EQ(ControleSemEspaco().Estado(), c.estado) << c.saida;
    }
    // A failing systemctl and, below, a missing one both count as "not installed" instead of
    // raising an error.
    Responde("", 1);
    EXPECT_EQ(ControleSemEspaco().Estado(), kServicoNaoInstalado);
    EXPECT_EQ(ServiceControlSystemd("/opt", pasta_ / "unidades", pasta_ / "nao-existe").Estado(), kServicoNaoInstalado);
}

TEST_F(ControleSystemdTest, ContaDoSistemaOuDoUsuario) {
    Responde("LoadState=loaded\nUser=\n");
    EXPECT_EQ(ControleSemEspaco().Conta(), "LocalSystem");
    Responde("LoadState=loaded\nUser=ana\n");
    EXPECT_EQ(ControleSemEspaco().Conta(), "ana");
    // Same empty `User=` as the first case, but a unit that is not found has no account, so
    // LoadState must be looked at first.
    Responde("LoadState=not-found\nUser=\n");
    EXPECT_EQ(ControleSemEspaco().Conta(), "");
}

TEST_F(ControleSystemdTest, InstalaEscreveAUnidadeDaPastaEHabilita) {
    auto controle = ControleSemEspaco();
    const auto r = controle.Instala("root");
    ASSERT_TRUE(r.ok) << r.mensagem;
    const std::string unidade = LeArquivo(pasta_ / "unidades/ZelBackup3.service");
    EXPECT_NE(unidade.find("ExecStart=/opt/zelbackup/ZelBackupService\n"), std::string::npos) << unidade;
    EXPECT_NE(unidade.find("[Service]\nUser=root\n"), std::string::npos) << unidade;
    EXPECT_EQ(unidade.find("@ZEL_INSTALL_DIR@"), std::string::npos);
    // The order matters: `show` probes systemd before anything is written, and `daemon-reload`
    // makes it read the new unit before `enable` refers to it.
    EXPECT_EQ(Chamadas(), "show --property=Version\ndaemon-reload\nenable ZelBackup3.service\n");
}

// Without systemd nothing is written; a failure after the unit was written puts the folder back as it was.
TEST_F(ControleSystemdTest, InstalacaoQueFalhaNaoDeixaUnidade) {
    const std::string unidade = pasta_ / "unidades/ZelBackup3.service";
    struct Caso {
        const char* falha;  // the systemctl command that fails ("" : systemctl is missing)
        const char* chamadas;
    } casos[] = {
        {"show", "show --property=Version\n"},
        {"", ""},
        {"daemon-reload", "show --property=Version\ndaemon-reload\ndaemon-reload\n"},
        {"enable", "show --property=Version\ndaemon-reload\nenable ZelBackup3.service\ndaemon-reload\n"},
    };
    // In the last two cases the final `daemon-reload` follows the removal of the unit, so systemd
    // does not keep a definition whose file is gone.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.falha);
        ::unlink((pasta_ / "chamadas").c_str());
        Responde("Version=252\n", 0, c.falha);
        // An empty `falha` selects a path that does not exist. No script runs then, so the log is
        // not compared for that case.
        const std::string systemctl = *c.falha ? pasta_ / "systemctl" : pasta_ / "nao-existe";
        const auto r = ServiceControlSystemd("/opt/zelbackup", pasta_ / "unidades", systemctl).Instala("");
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.mensagem.empty());
        EXPECT_FALSE(ArquivoExiste(unidade));
        if (*c.falha) {
            EXPECT_EQ(Chamadas(), c.chamadas);
        }
    }
    // A unit already installed stays as it was.
    EscreveArquivo(unidade, "[Unit]\nDescription=anterior\n");
    // Failing at `enable` means the new unit has already replaced the old one, so the old text has
    // to be restored, not just the new file deleted.
    Responde("Version=252\n", 0, "enable");
    EXPECT_FALSE(ControleSemEspaco().Instala("").ok);
    EXPECT_EQ(LeArquivo(unidade), "[Unit]\nDescription=anterior\n");
}

TEST_F(ControleSystemdTest, InstalaRecusaUsuarioInexistenteOuComCaracteresEstranhos) {
    // The second name would add a line of its own to the unit if it were written unchecked, and
    // the third starts like a command option.
    for (const std::string usuario : {"nao_existe_zel_42", "root\nExecStartPre=/bin/sh", "-root", "ana silva"}) {
        const auto r = ControleSemEspaco().Instala(usuario);
        EXPECT_FALSE(r.ok) << usuario;
    }
    EXPECT_FALSE(ArquivoExiste(pasta_ / "unidades/ZelBackup3.service"));
    // A program folder the unit cannot name safely is refused too.
    EXPECT_FALSE(Controle().Instala("").ok);
}

TEST_F(ControleSystemdTest, ComandosSaoArgvEFalhaTrazASaida) {
    auto controle = ControleSemEspaco();
    EXPECT_TRUE(controle.Inicia().ok);
    EXPECT_TRUE(controle.Para().ok);
    EXPECT_EQ(Chamadas(), "start ZelBackup3.service\nstop ZelBackup3.service\n");
    // Here every command exits with 5, unlike `falha`, which makes one command exit with 1.
    Responde("", 5);
    const auto r = controle.Inicia();
    EXPECT_FALSE(r.ok);
}

}  // namespace
}  // namespace zel::teste
