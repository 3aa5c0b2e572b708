// The installation's access model with real users: a member of the system group (made with useradd) runs a task by
// hand, the service (root) runs it on its schedule, the member runs it again, and a user outside the group can read
// nothing of the program folder. Needs root; users and the group made here are removed at the end.
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <thread>

#include "platform/process.h"
#include "platform/system.h"
#include "shared/database.h"
#include "shared/files.h"
#include "shared/text.h"
#include "support/installation.h"
#include "support/program_folder.h"
#include "support/semeador_tarefas.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool Roda(const std::vector<std::string>& argv) { return ExecutaAguardando(argv).codigoSaida == 0; }

struct Modo {
    uid_t dono = 0;
    std::string grupo;
    mode_t bits = 0;
};

Modo ModoDe(const std::string& caminho) {
    struct stat info {};
    if (::lstat(caminho.c_str(), &info) != 0) return {};
    const group* g = ::getgrgid(info.st_gid);
    return {info.st_uid, g ? g->gr_name : std::to_string(info.st_gid), info.st_mode & 07777};
}

class AcessoInstalacao : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "precisa de root (useradd, setpriv)";
        for (const char* ferramenta : {"/usr/sbin/useradd", "/usr/sbin/userdel", "/usr/bin/setpriv"})
            if (!fs::exists(ferramenta)) GTEST_SKIP() << ferramenta << " não encontrado";
        if (!::getgrnam(kGrupoSistema)) {
            ASSERT_TRUE(Roda({"/usr/sbin/groupadd", "--system", kGrupoSistema}));
            criouGrupo_ = true;
        }
        const std::string sufixo = std::to_string(::getpid() % 100000);
        membro_ = "zbmembro" + sufixo;
        fora_ = "zbfora" + sufixo;
        ASSERT_TRUE(Roda({"/usr/sbin/useradd", "-M", "-N", "-s", "/usr/sbin/nologin", "-G", kGrupoSistema, membro_}));
        ASSERT_TRUE(Roda({"/usr/sbin/useradd", "-M", "-N", "-s", "/usr/sbin/nologin", fora_}));
        const passwd* pw = ::getpwnam(membro_.c_str());
        ASSERT_NE(pw, nullptr);
        uidMembro_ = pw->pw_uid;

        programa_ = std::make_unique<PastaProgramaTeste>(
            std::vector<std::string>{"ZelBackupUpdate", "ZelBackupService", "ZelBackupTask", "rar"});
        programa_->EscreveConfiguracao();
        const ResultadoProcesso y = programa_->Executa("ZelBackupUpdate", {"Y"});
        ASSERT_EQ(y.codigoSaida, 0) << y.saida;

        // Sources readable by everybody; the destination and the temporary root of root and the group, as a set-up
        // makes them (the temporary root sticky, so each user's work root stays its own).
        fs::permissions(dados_.Raiz(), fs::perms(0755));
        EscreveArquivo(dados_ / "planilha.txt", "conteudo da planilha");
        fs::permissions(dados_ / "planilha.txt", fs::perms(0644));
        for (const auto& [pasta, modo] : {std::pair{destino_.Raiz(), 02770}, std::pair{temporario_.Raiz(), 01770}}) {
            ASSERT_EQ(::chown(pasta.c_str(), 0, ::getgrnam(kGrupoSistema)->gr_gid), 0);
            ASSERT_EQ(::chmod(pasta.c_str(), static_cast<mode_t>(modo)), 0);
        }

        id_ = programa_->IdComputador();
        Conexao banco;
        banco.Abre(programa_->Arquivo("zelbackup.db3"), kSenhaTeste);
        SemeadorTarefas semeador(banco, id_);
        semeador.Opcoes(temporario_.Raiz());
        tarefa_ = semeador.Tarefa("Acesso").Tipo(1).Manter(3).Origem(dados_.Raiz() + "/*.*").Destino(destino_.Raiz())
                      .Grava();
        // Due at 10:15 every day, for the service.
        banco.Executa("insert into tb_tarefas_agenda (id_tarefa, horario, dom, seg, ter, qua, qui, sex, sab) "
                      "values (?, '10:15', 'S', 'S', 'S', 'S', 'S', 'S', 'S')",
                      {Valor(tarefa_)});
    }

    void TearDown() override {
        if (servico_ > 0) ::kill(servico_, SIGKILL);
        programa_.reset();
        for (const std::string& u : {membro_, fora_})
            if (!u.empty()) Roda({"/usr/sbin/userdel", u});
        if (criouGrupo_) Roda({"/usr/sbin/groupdel", kGrupoSistema});
    }

    // Runs argv as the user, with the groups the system gives that user.
    ResultadoProcesso ComoUsuario(const std::string& usuario, const std::vector<std::string>& argv) {
        const passwd* pw = ::getpwnam(usuario.c_str());
        std::vector<std::string> comando{"/usr/bin/setpriv", "--reuid=" + usuario,
                                         "--regid=" + std::to_string(pw->pw_gid), "--init-groups", "--"};
        comando.insert(comando.end(), argv.begin(), argv.end());
        OpcoesProcesso opcoes;
        opcoes.ambiente = {{"QT_QPA_PLATFORM", "offscreen"}, {"HOME", "/tmp"}, {"XDG_RUNTIME_DIR", ""}};
        opcoes.pastaTrabalho = "/";
        return ExecutaAguardando(comando, opcoes);
    }

    std::vector<std::string> LinhasLogLog() const {
        std::vector<std::string> linhas;
        Split('\n', Win1252ParaUtf8(LeArquivo(programa_->Arquivo("log.log"))), linhas);
        return linhas;
    }
    int64_t Historico() const {
        Conexao log;
        log.Abre(programa_->Arquivo("zelbackup_log.db3"), kSenhaTeste);
        return log.Escalar("select count(*) from tb_tarefas_log where id_tarefa = ? and erros = 0", {Valor(tarefa_)})
            .AsInteger();
    }
    int Arquivos() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(destino_.Raiz())) n += e.path().extension() == ".rar";
        return n;
    }

    // A run by hand as the member: everything it made in the program folder is the group's.
    void ExecucaoDoMembro(int64_t historico) {
        const ResultadoProcesso r =
            ComoUsuario(membro_, {programa_->Arquivo("ZelBackupTask"), std::to_string(tarefa_), "M"});
        ASSERT_EQ(r.codigoSaida, 0) << r.saida;
        EXPECT_EQ(Historico(), historico);
        ASSERT_FALSE(LinhasLogLog().empty());
        EXPECT_NE(LinhasLogLog().back().find("Tarefa Acesso encerrada [0]"), std::string::npos) << LinhasLogLog().back();
    }

    // One scheduled run of the service (root), from a test clock just before 10:15.
    void ExecucaoDoServico(int64_t historico) {
        const std::time_t t = std::time(nullptr);
        std::tm hoje{};
        localtime_r(&t, &hoje);
        char data[16];
        std::strftime(data, sizeof data, "%Y-%m-%d", &hoje);
        OpcoesProcesso opcoes;
        opcoes.ambiente["QT_QPA_PLATFORM"] = "offscreen";
        opcoes.pastaTrabalho = programa_->Caminho();
        servico_ = IniciaProcesso(
            {programa_->Arquivo("ZelBackupService"), "--relogio-teste", std::string(data) + " 10:14:57"}, opcoes);
        ASSERT_GT(servico_, 0);
        const auto limite = std::chrono::steady_clock::now() + 90s;
        while (Historico() < historico && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(250ms);
        // The end line comes right after the history row.
        std::this_thread::sleep_for(1s);
        ::kill(servico_, SIGTERM);
        ::waitpid(servico_, nullptr, 0);
        servico_ = -1;
        ASSERT_EQ(Historico(), historico) << "a execução agendada não terminou bem";
    }

    std::unique_ptr<PastaProgramaTeste> programa_;
    PastaTemporaria dados_{"zel_acesso_dados_"}, destino_{"zel_acesso_destino_"}, temporario_{"zel_acesso_tmp_"};
    std::string membro_, fora_, id_;
    uid_t uidMembro_ = 0;
    int tarefa_ = 0;
    int servico_ = -1;
    bool criouGrupo_ = false;
};

TEST_F(AcessoInstalacao, MembroEServicoExecutamEQuemEstaForaNaoLeNada) {
    const std::string pasta = programa_->Caminho();
    for (const char* arquivo : {"zelbackup.conf", "zelbackup.db3", "zelbackup_log.db3"}) {
        const Modo m = ModoDe(pasta + arquivo);
        EXPECT_EQ(m.grupo, kGrupoSistema) << arquivo;
        EXPECT_EQ(m.bits, 0660u) << arquivo;
    }
    EXPECT_EQ(ModoDe(pasta).bits, 02770u);
    EXPECT_EQ(ModoDe(pasta).grupo, kGrupoSistema);

    ExecucaoDoMembro(1);
    // The member's work root is the member's alone.
    const Modo raizMembro = ModoDe(temporario_.Raiz() + "/ZelBackup-" + membro_);
    EXPECT_EQ(raizMembro.dono, uidMembro_);
    EXPECT_EQ(raizMembro.bits, 0700u);
    // What the run made in the program folder is the group's.
    std::vector<std::string> compartilhados{"log.log", "execucoes/" + std::to_string(tarefa_) + ".lock"};
    for (const auto& e : fs::directory_iterator(pasta))
        if (std::regex_match(e.path().filename().string(), std::regex("zelbackup[0-9]+_t_[0-9]+_o_[0-9]+\\.db3")))
            compartilhados.push_back(e.path().filename().string());
    ASSERT_EQ(compartilhados.size(), 3u) << "sem arquivo de índice da origem";
    for (const auto& nome : compartilhados) {
        const Modo m = ModoDe(pasta + nome);
        EXPECT_EQ(m.dono, uidMembro_) << nome;
        EXPECT_EQ(m.grupo, kGrupoSistema) << nome;
        EXPECT_EQ(m.bits, 0660u) << nome;
    }

    // The service's next scheduled run works on the member's files, and the member's next run on the service's.
    ExecucaoDoServico(2);
    const Modo raizServico = ModoDe(temporario_.Raiz() + "/ZelBackup");
    EXPECT_EQ(raizServico.dono, 0u);
    EXPECT_EQ(raizServico.bits, 0700u);
    ExecucaoDoMembro(3);
    EXPECT_EQ(Arquivos(), 3);

    // An exception report written by a root program is the group's too.
    AdLinhaTxt(pasta + "logs/Exception.log", "Data: 05/03/2024 14:07:09", false);
    compartilhados.push_back("logs/Exception.log");
    compartilhados.insert(compartilhados.end(), {"zelbackup.conf", "zelbackup.db3", "zelbackup_log.db3"});

    // Inside the group every file reads; outside nothing does, and the folders do not even list.
    for (const auto& nome : compartilhados) {
        EXPECT_EQ(ComoUsuario(membro_, {"/bin/cat", pasta + nome}).codigoSaida, 0) << nome;
        EXPECT_NE(ComoUsuario(fora_, {"/bin/cat", pasta + nome}).codigoSaida, 0) << nome;
    }
    for (const std::string& lista : {pasta, pasta + "logs", pasta + "execucoes", temporario_.Raiz() + "/ZelBackup-" + membro_})
        EXPECT_NE(ComoUsuario(fora_, {"/bin/ls", lista}).codigoSaida, 0) << lista;
}

}  // namespace
}  // namespace zel::teste
