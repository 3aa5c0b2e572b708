// The service's start (work folder), its update timer with the self-replacement, and web calls kept off the
// scheduler's way.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <thread>

#include "apoio_servico.h"
#include "platform/process.h"
#include "platform/system.h"
#include "shared/files.h"
#include "shared/text.h"
#include "support/test_files.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Raiz is the dirtemp that SetUp stores for this computer. The service works in the ZelBackup
// folder below it, and cleaning must stay inside that folder.
class InicioServico : public ServicoTeste {
protected:
    std::string Raiz() const { return pasta_ + "temp"; }
    std::string Trabalho() const { return Raiz() + "/ZelBackup"; }
};

// With no runner reported, ServiceStart may clear what runs left. It removes entries directly in
// the work folder that are named like a run's; the same kind of name inside destino must survive.
TEST_F(InicioServico, SemRunnerSoAsSobrasDeExecucoesSaoRemovidas) {
    EscreveArquivo(Trabalho() + "/Diaria_01022026101010/arquivos/sub/velho.txt", "x");
    EscreveArquivo(Trabalho() + "/Diaria_01022026101010.rar", "parcial");
    EscreveArquivo(Trabalho() + "/Semanal_INC_2_01022026101010.rar", "parcial");
    // A destination placed in the work root and a file of the user are not what runs leave.
    EscreveArquivo(Trabalho() + "/destino/Diaria_01012026101010.rar", "cópia guardada");
    EscreveArquivo(Trabalho() + "/notas.txt", "do usuário");
    chmod(Trabalho().c_str(), 0700);
    RelogioTeste relogio;
    LancadorGravado lancador;
    TZelBackup3& servico = Servico(relogio, lancador);
    servico.ServiceStart();
    EXPECT_EQ(servico.DirTempServico(), Raiz());
    ASSERT_TRUE(fs::is_directory(Trabalho()));
    std::vector<std::string> restantes;
    for (const auto& e : fs::directory_iterator(Trabalho())) restantes.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before the comparison.
    std::sort(restantes.begin(), restantes.end());
    EXPECT_EQ(restantes, (std::vector<std::string>{"destino", "notas.txt"}));
    EXPECT_EQ(LeArquivo(Trabalho() + "/destino/Diaria_01012026101010.rar"), "cópia guardada");
}

TEST_F(InicioServico, PastaDeTrabalhoDeOutroUsuarioNaoETocada) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
    EscreveArquivo(Trabalho() + "/Diaria_01022026101010.rar", "de outro usuário");
    // Only the folder changes hands; the file in it keeps its owner. The folder's owner alone has
    // to stop the cleaning.
    ASSERT_EQ(chown(Trabalho().c_str(), 65534, 65534), 0);
    const std::string log = PastaPrograma() + "logs/Exception.log";
    const std::string antes = LeArquivo(log);
    RelogioTeste relogio;
    LancadorGravado lancador;
    Servico(relogio, lancador).ServiceStart();
    ASSERT_TRUE(segundoPlano_.AguardaTodos(std::chrono::seconds(30)));
    EXPECT_EQ(LeArquivo(Trabalho() + "/Diaria_01022026101010.rar"), "de outro usuário");
    const std::string novo = Win1252ParaUtf8(LeArquivo(log).substr(antes.size()));
    EXPECT_NE(novo.find("pertence a outro usuário"), std::string::npos) << novo;
}

TEST_F(InicioServico, PastaDeTrabalhoCriadaQuandoFalta) {
    // The level "nivel" does not exist yet and the path ends with a slash, so missing parents have
    // to be created and the slash accepted.
    banco_->Executa("UPDATE tb_opcoes SET dirtemp = ? WHERE id_computador = ?", {Raiz() + "/nivel/", kMinhaMaquina});
    RelogioTeste relogio;
    LancadorGravado lancador;
    Servico(relogio, lancador).ServiceStart();
    EXPECT_TRUE(fs::is_directory(Raiz() + "/nivel/ZelBackup"));
}

TEST_F(InicioServico, SemLinhaDeOpcoesNadaECriado) {
    // Without an options row there is no temporary folder to work in, so the path stays empty and
    // nothing may be created.
    banco_->Executa("DELETE FROM tb_opcoes WHERE id_computador = ?", {kMinhaMaquina});
    RelogioTeste relogio;
    LancadorGravado lancador;
    TZelBackup3& servico = Servico(relogio, lancador);
    servico.ServiceStart();
    EXPECT_EQ(servico.DirTempServico(), "");
    EXPECT_FALSE(fs::exists(Trabalho()));
}

TEST_F(InicioServico, LinkNoLugarDaPastaNuncaESeguido) {
    const std::string fora = pasta_ + "fora";
    fs::create_directories(fora + "/dados");
    EscreveArquivo(fora + "/dados/importante.txt", "guardar");
    fs::create_directories(Raiz());
    // The link stands exactly where the work folder belongs. Cleaning through it would reach files
    // outside the temporary folder, so both the target's content and the link itself have to
    // remain.
    fs::create_directory_symlink(fora, Trabalho());
    RelogioTeste relogio;
    LancadorGravado lancador;
    Servico(relogio, lancador).ServiceStart();
    EXPECT_EQ(LeArquivo(fora + "/dados/importante.txt"), "guardar");
    EXPECT_TRUE(fs::is_symlink(Trabalho()));
}

TEST_F(InicioServico, FalhaNaPastaDeTrabalhoVaiParaOLogDeExcecoes) {
    // A file where the work folder belongs: neither removed nor replaced, and the failure is reported.
    fs::create_directories(Raiz());
    EscreveArquivo(Trabalho(), "arquivo do usuario");
    const std::string log = PastaPrograma() + "logs/Exception.log";
    const std::string antes = LeArquivo(log);
    RelogioTeste relogio;
    LancadorGravado lancador;
    Servico(relogio, lancador).ServiceStart();
    ASSERT_TRUE(segundoPlano_.AguardaTodos(std::chrono::seconds(30)));

    EXPECT_EQ(LeArquivo(Trabalho()), "arquivo do usuario");
    const std::string depois = LeArquivo(log);
    ASSERT_GT(depois.size(), antes.size());
    const std::string novo = Win1252ParaUtf8(depois.substr(antes.size()));
    // The function tag must stand directly before the exception line, and the path is searched
    // from there on, so a mention in an earlier block does not count.
    const auto bloco = novo.find("Função: DeletaTempFolder\r\nException: ");
    ASSERT_NE(bloco, std::string::npos) << novo;
    EXPECT_NE(novo.find(Trabalho(), bloco), std::string::npos) << novo;
}

TEST_F(InicioServico, RunnerEmExecucaoMantemAPasta) {
    fs::create_directories(Trabalho());
    EscreveArquivo(Trabalho() + "/Diaria_01022026101010.rar", "do runner");
    // A process named like the runner.
    const std::string falso = pasta_ + "ZelBackupTask";
    // The check goes by process name, so a copy of sleep under the runner's name is enough to look
    // like a run in progress.
    fs::copy_file("/bin/sleep", falso);
    fs::permissions(falso, fs::perms::owner_all);
    const int pid = IniciaProcesso({falso, "30"});
    ASSERT_GT(pid, 0);
    // The new process may take a moment to show up under its name; this waits up to 50 times 20
    // ms, one second.
    for (int i = 0; i < 50 && !ProcessExists("ZelBackupTask.exe"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    RelogioTeste relogio;
    LancadorGravado lancador;
    servico_ = std::make_unique<TZelBackup3>(
        DependenciasServico{*dm_, relogio, lancador, segundoPlano_, pasta_, "", 0.0, {}});  // the real process check
    servico_->ServiceStart();
    ::kill(pid, SIGTERM);
    EXPECT_EQ(LeArquivo(Trabalho() + "/Diaria_01022026101010.rar"), "do runner");

    // Second half: a running runner forbids removing things, not creating them. With the folder
    // gone and a runner reported, ServiceStart still has to make it.
    fs::remove_all(Trabalho());
    servico_ = std::make_unique<TZelBackup3>(
        DependenciasServico{*dm_, relogio, lancador, segundoPlano_, pasta_, "", 0.0, [] { return true; }});
    servico_->ServiceStart();
    EXPECT_TRUE(fs::is_directory(Trabalho()));
}

class Atualizacao : public ServicoTeste {
protected:
    void SetUp() override {
        ServicoTeste::SetUp();
        exe_ = pasta_ + "ZelBackupService";
        // Plain text stands in for the program, as the tests only compare its content and
        // permissions and never run it.
        EscreveArquivo(exe_, "versao antiga");
        fs::permissions(exe_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
    // Runs the loop until its first wait (every start-up timer is due at once with escala_esperas 0).
    int UmaVolta(TZelBackup3& servico) {
        int voltas = 0;
        // Returning true from the wait function ends the loop, so Executa comes back after one
        // round with its exit code: 1 after a replacement, 0 otherwise.
        return servico.Executa([&](std::chrono::milliseconds) { return ++voltas >= 1; });
    }
    std::string exe_;
};

TEST_F(Atualizacao, VersaoEntregueSubstituiOExecutavelESaiComCodigo1) {
    EscreveArquivo(exe_ + ".ver", "versao nova");
    // The delivered file has no execute bit, so the replacement must supply it; otherwise the next
    // start would fail.
    fs::permissions(exe_ + ".ver", fs::perms::owner_read | fs::perms::owner_write);
    EscreveArquivo(exe_ + ".old", "sobra");
    // Mode X would normally start the updater, so the empty launcher list below shows that a
    // version already delivered goes first.
    banco_->Executa("UPDATE tb_opcoes SET verificarversaoauto = 'X'");
    RelogioTeste relogio;
    LancadorGravado lancador;
    TZelBackup3& servico = Servico(relogio, lancador, exe_);

    EXPECT_EQ(UmaVolta(servico), 1);
    EXPECT_EQ(LeArquivo(exe_), "versao nova");
    EXPECT_NE(fs::status(exe_).permissions() & fs::perms::owner_exec, fs::perms::none);
    // The older leftover has given way to the version just replaced, which is the one to go back
    // to.
    EXPECT_EQ(LeArquivo(exe_ + ".old"), "versao antiga");
    EXPECT_FALSE(fs::exists(exe_ + ".ver"));
    EXPECT_TRUE(lancador.chamadas.empty());  // no updater started; the service does not start itself again
}

// Removing the old file and then putting the new one in place would leave a gap without a program.
// Such a gap is short, so the exchange is repeated 200 times under a thread that looks without
// pause.
TEST_F(Atualizacao, ExecutavelNuncaFaltaDuranteATroca) {
    // Someone polls the program file while the replacement runs: it is there at every look.
    for (int rodada = 0; rodada < 200; ++rodada) {
        EscreveArquivo(exe_ + ".ver", "nova " + std::to_string(rodada));
        std::atomic<bool> fim{false};
        std::atomic<int> faltas{0};
        std::thread observador([&] {
            while (!fim) {
                struct stat st {};
                if (::stat(exe_.c_str(), &st) != 0) ++faltas;
            }
        });
        RelogioTeste relogio;
        LancadorGravado lancador;
        // EXPECT and not ASSERT, because returning here would destroy a thread that is still
        // joinable, which ends the whole program. The ASSERT on faltas comes only after join.
        EXPECT_TRUE(Servico(relogio, lancador, exe_).TimerAtualizarTimer());
        fim = true;
        observador.join();
        ASSERT_EQ(faltas, 0) << "rodada " << rodada;
    }
}

TEST_F(Atualizacao, AtualizadorSomenteComAtualizacaoAutomatica) {
    struct Caso {
        std::string modo;
        bool inicia;
    };
    for (const Caso& caso : {Caso{"X", true}, Caso{"S", false}, Caso{"N", false}}) {
        SCOPED_TRACE(caso.modo);
        banco_->Executa("UPDATE tb_opcoes SET verificarversaoauto = ?", {caso.modo});
        EscreveArquivo(exe_ + ".old", "sobra");
        RelogioTeste relogio;
        LancadorGravado lancador;
        TZelBackup3& servico = Servico(relogio, lancador, exe_);
        EXPECT_EQ(UmaVolta(servico), 0);
        // Without a new version the replaced one stays, for a person to go back to.
        EXPECT_EQ(LeArquivo(exe_ + ".old"), "sobra");
        EXPECT_EQ(LeArquivo(exe_), "versao antiga");
        if (caso.inicia) {
            // Only mode X starts the updater, once, and passes the mode on as its argument.
            EXPECT_THAT(lancador.chamadas, ElementsAre(ElementsAre(pasta_ + "ZelBackupUpdate", "X")));
        } else {
            EXPECT_TRUE(lancador.chamadas.empty());
        }
    }
}

// Web calls and failure reports must run in the background: a server that accepts but never
// answers may not hold up the thread that ticks.
TEST_F(ServicoTeste, ServicoMudoNaoAtrasaOsTiques) {
    const int64_t a = Tarefa("Contabilidade");
    Agenda(a, "08:30", "NSNNNNN");
    PortaEscuta muda;
    UsaApi(Configuracao::DeTexto("senha_banco=" + kSenha + "\nescala_esperas=1\nurls_api=" + muda.Url() + "\n"));
    RelogioTeste relogio;
    LancadorFalho lancador("sem runner");  // its report goes to the mute service too
    TZelBackup3& servico = Servico(relogio, lancador);

    const auto inicio = std::chrono::steady_clock::now();
    // Both calls contact the mute server and must return at once. Of the two ticks, only 08:30 has
    // an agenda row, so one start is expected.
    servico.TimerServiceStartTimer();
    servico.TimerSincronizaTarefasTimer();
    relogio.agora = HoraLocal(2024, 1, 1, 8, 30, 0);
    servico.TimerTimer();
    relogio.agora = HoraLocal(2024, 1, 1, 8, 31, 0);
    servico.TimerTimer();
    const auto duracao = std::chrono::steady_clock::now() - inicio;

    EXPECT_EQ(lancador.chamadas.size(), 1u);
    EXPECT_LT(duracao, std::chrono::milliseconds(1000));
    // Shows that calls really were hanging while the ticks ran; without this, the time limit above
    // would prove nothing.
    EXPECT_GE(segundoPlano_.EmExecucao(), 2);  // the calls still hang
    // Closing the port releases the hung calls, so it has to come before the wait for them.
    muda.Fecha();
    EXPECT_TRUE(segundoPlano_.AguardaTodos(std::chrono::seconds(40)));
}

}  // namespace
}  // namespace zel::teste
