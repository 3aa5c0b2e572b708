// Key sequences and bad input of the database update.
#include <gtest/gtest.h>

#include <filesystem>

#include "banco_teste.h"
#include "support/program_folder.h"
#include "updater/atualiza_banco.h"

namespace zel::teste {
namespace {

// SetUp and Atualiza share this password, since a file made with one password can't be reopened
// with another; the wrong-password case passes its own string.
constexpr const char* kSenha = "senha-sequencias";

// Starts each test on files that the update itself has just created, so the run a test triggers
// through Atualiza is a second run on a current layout.
class ArquivoAtual : public ::testing::Test {
protected:
    void SetUp() override {
        std::string msg;
        ASSERT_TRUE(AtualizaBancoDados(pasta.Caminho(), kSenha, espera, msg)) << msg;
        c.Abre(pasta.Arquivo("zelbackup.db3"), kSenha);
        // Tasks reference tb_opcoes, so computer '1' has to exist before InsereTarefa can insert.
        // The statement fills each NOT NULL column that has no default; validade_logs falls back
        // to 90.
        c.Executa("INSERT INTO tb_opcoes (id_computador, dirtemp, emailsomenteerros, compactacao_compressao, proxy, "
                  "proxy_porta, verificarversaoauto, audio) VALUES ('1', '/tmp', 'N', 5, 'N', 80, 'X', 'S')");
    }

    // Closes the test's connection before the update opens the same file and reopens it
    // afterwards, so later reads through c see the result. The reopening also happens when the
    // update returns false, because the message check does not stop the test.
    bool Atualiza() {
        c.Fecha();
        std::string msg;
        const bool ok = AtualizaBancoDados(pasta.Caminho(), kSenha, espera, msg);
        EXPECT_EQ("", msg);
        c.Abre(pasta.Arquivo("zelbackup.db3"), kSenha);
        return ok;
    }

    // Returns the key that AUTOINCREMENT chose: one more than the larger of the stored counter and
    // the highest key in the table. That makes it a probe for what the update did to the counter.
    int64_t InsereTarefa() {
        c.Executa("INSERT INTO tb_tarefas (id_computador, nome, status, manter_copias) VALUES ('1', 't', 'A', 0)");
        return c.UltimoId();
    }

    PastaProgramaTeste pasta;
    EsperaGravada espera;
    Conexao c;
};

TEST_F(ArquivoAtual, TabelaEsvaziadaVoltaAoId1) {
    for (int i = 0; i < 3; ++i) InsereTarefa();
    // The explicit key 5 lifts this table's counter to 5, while the three inserts left the one of
    // tb_tarefas at 3. Deleting rows lowers neither, so without the update the next task would get
    // 4.
    c.Executa("INSERT INTO tb_tarefas_origens (id_tarefa_origem, id_tarefa, origem) VALUES (5, 1, 'x')");
    c.Executa("DELETE FROM tb_tarefas_origens");
    c.Executa("DELETE FROM tb_tarefas");
    ASSERT_TRUE(Atualiza());
    const auto seq = Sequencias(c);
    EXPECT_EQ(-1, seq.at("tb_tarefas"));          // plain maximum: NULL
    EXPECT_EQ(0, seq.at("tb_tarefas_origens"));   // coalesce(maximum, 0)
    EXPECT_EQ(1, InsereTarefa());
}

TEST_F(ArquivoAtual, IdDaUltimaLinhaApagadaEDadoDeNovo) {
    for (int i = 0; i < 3; ++i) InsereTarefa();
    // Rows 1 and 2 remain but the counter still says 3. The update has to bring it down to 2,
    // which makes the next key 3 instead of 4.
    c.Executa("DELETE FROM tb_tarefas WHERE id_tarefa = 3");
    ASSERT_TRUE(Atualiza());
    EXPECT_EQ(3, InsereTarefa());
}

TEST_F(ArquivoAtual, ContasGoogleNaoSaoReiniciadas) {
    for (int i = 0; i < 2; ++i)
        c.Executa("INSERT INTO tb_google_contas (id_computador, conta, token) VALUES ('1', 'g', 't')");
    // Leaves account 1 with the counter at 2. Here the counter has to stay above the highest key,
    // so the id of a deleted account is not handed out again.
    c.Executa("DELETE FROM tb_google_contas WHERE id_google_conta = 2");
    ASSERT_TRUE(Atualiza());
    EXPECT_EQ(2, Sequencias(c).at("tb_google_contas"));
}

// A second run on a current file changes only the key counters.
TEST_F(ArquivoAtual, SegundaExecucaoSoMudaOsContadores) {
    for (int i = 0; i < 4; ++i) InsereTarefa();
    c.Executa("DELETE FROM tb_tarefas WHERE id_tarefa = 4");
    // The sql column holds the full CREATE text, so a table rebuilt or altered by the second run
    // would differ here even if its rows came out equal. Fotografa leaves out sqlite_sequence,
    // where the permitted change takes place.
    const auto catalogo = Linhas(c, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    const auto linhas = Fotografa(c);
    ASSERT_EQ(4, Sequencias(c).at("tb_tarefas"));
    ASSERT_TRUE(Atualiza());
    EXPECT_EQ(catalogo, Linhas(c, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"));
    EXPECT_EQ(linhas, Fotografa(c));
    EXPECT_EQ(3, Sequencias(c).at("tb_tarefas"));
    EXPECT_TRUE(espera.esperas.size() == 2);  // only the first run created files
}

struct CasoArquivoRuim {
    const char* nome;
    bool senhaErrada;  // else: a damaged main file
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name;
// otherwise a failure would show the struct's raw bytes.
void PrintTo(const CasoArquivoRuim& caso, std::ostream* os) { *os << caso.nome; }

class ArquivoRuim : public ::testing::TestWithParam<CasoArquivoRuim> {};

TEST_P(ArquivoRuim, DevolveAMensagemDoDriverENaoMudaNada) {
    PastaProgramaTeste pasta;
    EsperaGravada espera;
    std::string msg;
    if (GetParam().senhaErrada) {
        ASSERT_TRUE(AtualizaBancoDados(pasta.Caminho(), kSenha, espera, msg)) << msg;
        // Removed so that its absence at the end proves the run stopped at the main file. In the
        // damaged case it was not created in the first place.
        std::filesystem::remove(pasta.Arquivo("zelbackup_log.db3"));
    } else {
        // Plain 'x' bytes can't decrypt to a valid first page under any realistic password, so the
        // driver reports the same error as for a wrong one.
        pasta.EscreveArquivo("zelbackup.db3", std::string(4096, 'x'));
    }
    const auto bytes = LeArquivo(pasta.Arquivo("zelbackup.db3"));

    EXPECT_FALSE(AtualizaBancoDados(pasta.Caminho(), "senha-errada", espera, msg));
    EXPECT_NE(std::string::npos, msg.find("is not a database")) << msg;
    EXPECT_EQ(std::string::npos, msg.find('\n'));
    EXPECT_EQ(bytes, LeArquivo(pasta.Arquivo("zelbackup.db3")));
    // The run ended at the main file: the log file was not looked at.
    EXPECT_FALSE(std::filesystem::exists(pasta.Arquivo("zelbackup_log.db3")));
}

INSTANTIATE_TEST_SUITE_P(Entradas, ArquivoRuim,
                         ::testing::Values(CasoArquivoRuim{"SenhaErrada", true},
                                           CasoArquivoRuim{"ArquivoDanificado", false}),
                         [](const auto& caso) { return std::string(caso.param.nome); });

TEST(CriacaoQueFalha, PastaInexistenteDevolveFalso) {
    PastaProgramaTeste pasta;
    EsperaGravada espera;
    std::string msg;
    // The parent folder is absent and SQLite creates files but not folders, so the failure comes
    // from creating the main file, which the message has to name.
    EXPECT_FALSE(AtualizaBancoDados(pasta.Arquivo("nao/existe"), kSenha, espera, msg));
    EXPECT_NE(std::string::npos, msg.find("Erro ao criar o banco de dados")) << msg;
    EXPECT_NE(std::string::npos, msg.find("zelbackup.db3")) << msg;
}

TEST(CriacaoQueFalha, ArquivoSemCriptografiaEhRecusadoERemovido) {
    PastaProgramaTeste pasta;
    EsperaGravada espera;
    std::string msg;
    EXPECT_FALSE(AtualizaBancoDados(pasta.Caminho(), "", espera, msg));
    EXPECT_NE(std::string::npos, msg.find("não foi criptografado")) << msg;
    EXPECT_FALSE(std::filesystem::exists(pasta.Arquivo("zelbackup.db3")));
    EXPECT_FALSE(std::filesystem::exists(pasta.Arquivo("zelbackup_log.db3")));
}

TEST(ArquivoDeLog, ExistenteComTabelaNaoEhTocado) {
    PastaProgramaTeste pasta;
    EsperaGravada espera;
    std::string msg;
    ASSERT_TRUE(AtualizaBancoDados(pasta.Caminho(), kSenha, espera, msg)) << msg;
    {
        // The inner block ends this connection before the bytes are read, so the comparison starts
        // from a file that nobody is writing. Task 7 doesn't exist in the main file, which is fine
        // because the log table declares no references.
        Conexao log;
        log.Abre(pasta.Arquivo("zelbackup_log.db3"), kSenha);
        log.Executa("INSERT INTO tb_tarefas_log (id_computador, id_tarefa, tarefa, data_hora, log) "
                    "VALUES ('1', 7, 't', 'agora', 'texto')");
    }
    const auto bytes = LeArquivo(pasta.Arquivo("zelbackup_log.db3"));
    ASSERT_TRUE(AtualizaBancoDados(pasta.Caminho(), kSenha, espera, msg)) << msg;
    EXPECT_EQ(bytes, LeArquivo(pasta.Arquivo("zelbackup_log.db3")));
}

}  // namespace
}  // namespace zel::teste
