// ZelBackupUpdate run as a process in its own program folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "banco_teste.h"
#include "platform/acesso_grupo.h"
#include "shared/settings.h"
#include "support/program_folder.h"

namespace zel::teste {
namespace {

// Runs the real updater binary as a child process and judges it by its exit code, its printed text
// and the files it leaves behind. A test prepares the folder and its configuration first, then
// starts the program, and only afterwards opens the databases, reads logs or checks permissions.
// Refusals and failures here also end with exit code 0, so the printed text is what tells the
// outcomes apart. The tests share the constant configuration and change only copies of it.
constexpr const char* kPrograma = "ZelBackupUpdate";
constexpr const char* kSucesso = "Banco atualizado com sucesso.";
constexpr const char* kRecusa = "Parâmetros inválidos, atualização abortada.";
// Exception reports go nowhere: nothing listens there.
const std::map<std::string, std::string> kConfiguracao = {{"senha_banco", "senha-programa"},
                                                          {"urls_api", "https://127.0.0.1:9/"}};

TEST(ProgramaAtualizador, ModoYCriaOsBancosEImprimeOSucesso) {
    PastaProgramaTeste pasta({kPrograma});
    pasta.EscreveConfiguracao(kConfiguracao);
    const auto r = pasta.Executa(kPrograma, {"Y"});
    ASSERT_TRUE(r.iniciado);
    EXPECT_EQ(0, r.codigoSaida);
    EXPECT_EQ(kSucesso, r.saida);
    for (const char* arquivo : {"zelbackup.db3", "zelbackup_log.db3"}) {
        // Two halves of one proof: the file is not plain, and it opens with the password from the
        // configuration.
        EXPECT_FALSE(ArquivoSemCriptografia(pasta.Arquivo(arquivo))) << arquivo;
        Conexao c;
        EXPECT_NO_THROW(c.Abre(pasta.Arquivo(arquivo), "senha-programa")) << arquivo;
    }
}

// The default temporary root of new installations: only root and the system group may write it, also after
// someone opened it up.
TEST(ProgramaAtualizador, ModoYFazAPastaTemporariaSoDeRootEDoGrupo) {
    if (geteuid() != 0) GTEST_SKIP() << "only root gives a folder to root and the group";
    PastaProgramaTeste pasta({kPrograma});
    pasta.EscreveConfiguracao(kConfiguracao);
    // A group id of -1 means the system group does not exist on this machine; the folder is then
    // expected to belong to group 0.
    const gid_t grupo = GrupoDoSistema() != static_cast<gid_t>(-1) ? GrupoDoSistema() : 0;
    // The first round checks the folder as the program creates it; the second starts from the 0777
    // left by the end of the first and shows that an existing folder is tightened again.
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        EXPECT_EQ(kSucesso, pasta.Executa(kPrograma, {"Y"}).saida);
        // lstat does not follow links, so a symbolic link named temp would fail the directory
        // check below.
        struct stat info {};
        ASSERT_EQ(lstat(pasta.Arquivo("temp").c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask 07777 also compares the setuid, setgid and sticky bits, not just the rwx ones.
        EXPECT_EQ(info.st_mode & 07777, kModoPastaTemporaria);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_gid, grupo);
        chmod(pasta.Arquivo("temp").c_str(), 0777);
    }
}

TEST(ProgramaAtualizador, SegundaExecucaoMantemLayoutELinhasEMudaSoOsContadores) {
    PastaProgramaTeste pasta({kPrograma});
    pasta.EscreveConfiguracao(kConfiguracao);
    ASSERT_EQ(kSucesso, pasta.Executa(kPrograma, {"Y"}).saida);

    Conexao c;
    c.Abre(pasta.Arquivo("zelbackup.db3"), "senha-programa");
    c.Executa("INSERT INTO tb_opcoes (id_computador, dirtemp, emailsomenteerros, compactacao_compressao, proxy, "
              "proxy_porta, verificarversaoauto, audio) VALUES ('1', '/tmp', 'N', 5, 'N', 80, 'X', 'S')");
    // In the new, empty table these rows get the ids 1, 2 and 3, which the agenda row and the
    // DELETE below rely on.
    for (const char* nome : {"a", "b", "c"})
        c.Executa("INSERT INTO tb_tarefas (id_computador, nome, status, manter_copias) VALUES ('1', ?, 'A', 0)",
                  {nome});
    c.Executa("INSERT INTO tb_tarefas_agenda (id_tarefa, horario, dom, seg, ter, qua, qui, sex, sab) "
              "VALUES (2, '10:00', 'S', 'S', 'S', 'S', 'S', 'S', 'S')");
    // Removing the highest id makes the counter (3) differ from the highest id still present (2);
    // without that gap the counter change could not be seen.
    c.Executa("DELETE FROM tb_tarefas WHERE id_tarefa = 3");
    const auto catalogo = Linhas(c, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    const auto linhas = Fotografa(c);
    auto sequencias = Sequencias(c);
    // The snapshots are complete, so the connection is closed before another process works on the
    // same file.
    c.Fecha();

    const auto r = pasta.Executa(kPrograma, {"Y"});
    EXPECT_EQ(kSucesso, r.saida);
    c.Abre(pasta.Arquivo("zelbackup.db3"), "senha-programa");
    EXPECT_EQ(catalogo, Linhas(c, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"));
    EXPECT_EQ(linhas, Fotografa(c));
    ASSERT_EQ(3, sequencias.at("tb_tarefas"));
    // The run sets the counter back to the highest remaining id, from 3 to 2, so the next task
    // would get id 3 again. The other counters must stay as they were.
    sequencias["tb_tarefas"] = 2;
    EXPECT_EQ(sequencias, Sequencias(c));
}

TEST(ProgramaAtualizador, SenhaErradaImprimeAMensagemDoDriverENaoMudaNada) {
    PastaProgramaTeste pasta({kPrograma});
    pasta.EscreveConfiguracao(kConfiguracao);
    ASSERT_EQ(kSucesso, pasta.Executa(kPrograma, {"Y"}).saida);
    // Whole file contents are kept, so even a change that leaves the rows equal would be noticed.
    const auto principal = LeArquivo(pasta.Arquivo("zelbackup.db3"));
    const auto log = LeArquivo(pasta.Arquivo("zelbackup_log.db3"));

    auto outra = kConfiguracao;
    outra["senha_banco"] = "senha-errada";
    pasta.EscreveConfiguracao(outra);
    const auto r = pasta.Executa(kPrograma, {"Y"});
    EXPECT_EQ(0, r.codigoSaida);
    // This is SQLite's own text for a file whose header it cannot recognise, which is how a wrong
    // key shows up.
    EXPECT_NE(std::string::npos, r.saida.find("is not a database")) << r.saida;
    EXPECT_EQ(std::string::npos, r.saida.find(kSucesso));
    // The message is a single line, without even a trailing line break.
    EXPECT_EQ(std::string::npos, r.saida.find('\n'));
    EXPECT_EQ(principal, LeArquivo(pasta.Arquivo("zelbackup.db3")));
    EXPECT_EQ(log, LeArquivo(pasta.Arquivo("zelbackup_log.db3")));
    const std::string excecoes = pasta.LeArquivo("logs/Exception.log");
    EXPECT_NE(std::string::npos, excecoes.find("AtualizaBancoDados")) << excecoes;
    EXPECT_NE(std::string::npos, excecoes.find("is not a database")) << excecoes;
    // The log names the failing step and the reason but must not reveal the password that was
    // tried.
    EXPECT_EQ(std::string::npos, excecoes.find("senha-errada"));
}

TEST(ProgramaAtualizador, ConfiguracaoInvalidaImprimeOMotivo) {
    PastaProgramaTeste pasta({kPrograma});
    auto configuracao = kConfiguracao;
    configuracao["senha_banco"] = "";
    pasta.EscreveConfiguracao(configuracao);
    const auto r = pasta.Executa(kPrograma, {"Y"});
    EXPECT_EQ(0, r.codigoSaida);
    EXPECT_EQ("A configuração não define senha_banco.", r.saida);
    // The refusal comes before the main database is created.
    EXPECT_FALSE(std::filesystem::exists(pasta.Arquivo("zelbackup.db3")));
}

// The parameter is a whole argument list, so starting without arguments can be a case too.
class ArgumentoRecusado : public ::testing::TestWithParam<std::vector<std::string>> {};

// X (the program update) is not built yet and is refused like the rest.
TEST_P(ArgumentoRecusado, ImprimeParametrosInvalidosENaoCriaBancos) {
    PastaProgramaTeste pasta({kPrograma});
    pasta.EscreveConfiguracao(kConfiguracao);
    const auto r = pasta.Executa(kPrograma, GetParam());
    EXPECT_EQ(0, r.codigoSaida);
    EXPECT_EQ(kRecusa, r.saida);
    EXPECT_FALSE(std::filesystem::exists(pasta.Arquivo("zelbackup.db3")));
}

// Lowercase "y" shows that the mode is case-sensitive, and "YY" that the whole argument must
// match, not just its first letter.
INSTANTIATE_TEST_SUITE_P(Argumentos, ArgumentoRecusado,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"y"},
                                           std::vector<std::string>{"Z"}, std::vector<std::string>{"YY"},
                                           std::vector<std::string>{"X"}));

// Without zelbackup.conf the updater creates it (a random password, for root and the system's group only) and waits
// its real times; the folder and the databases get the same access.
TEST(ProgramaAtualizador, SemConfiguracaoCriaOArquivoComSenhaAleatoria) {
    PastaProgramaTeste pasta({kPrograma});
    const auto r = pasta.Executa(kPrograma, {"Y"});
    EXPECT_EQ(kSucesso, r.saida);
    struct stat st {};
    ASSERT_EQ(0, ::stat(pasta.Arquivo("zelbackup.conf").c_str(), &st));
    EXPECT_EQ(0660u, st.st_mode & 07777);
    for (const char* banco : {"zelbackup.db3", "zelbackup_log.db3"}) {
        ASSERT_EQ(0, ::stat(pasta.Arquivo(banco).c_str(), &st));
        EXPECT_EQ(0660u, st.st_mode & 07777) << banco;
    }
    // The empty name stands for the program folder itself. The leading 2 in 02770 is the setgid
    // bit, through which new files inherit the folder's group.
    for (const char* subpasta : {"", "logs", "execucoes"}) {
        ASSERT_EQ(0, ::stat(pasta.Arquivo(subpasta).c_str(), &st));
        EXPECT_EQ(02770u, st.st_mode & 07777) << subpasta;
    }
    // The password is read back from the file the program wrote, so opening the database with it
    // proves that both belong together.
    const auto configuracao = Configuracao::Carrega(pasta.Caminho());
    const std::string senha = configuracao.Valor("senha_banco");
    EXPECT_GE(senha.size(), 16u);
    Conexao c;
    EXPECT_NO_THROW(c.Abre(pasta.Arquivo("zelbackup.db3"), senha));
    EXPECT_EQ(std::string::npos, r.saida.find(senha));
}

}  // namespace
}  // namespace zel::teste
