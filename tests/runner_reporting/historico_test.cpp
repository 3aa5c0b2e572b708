// The history row of a run in the log database.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio_relatorio.h"
#include "shared/database.h"
#include "task_runner/relatorio.h"

namespace zel::teste {
namespace {

// Checks the row GravaLogdoMemo adds to tb_tarefas_log and the value it returns. A test fills the
// panel's log through ctx_, calls the function, then reads the table back over a separate
// connection, so the checks rest on what was stored. CriaBancos is not part of a SetUp: tests that
// need the databases call it first, and the test without a log database depends on leaving it out.
class GravaLogdoMemoTest : public ::testing::Test {
protected:
    void CriaBancos() { teste::CriaBancos(pasta_.Caminho(), kSenhaBanco); }

    // Opens a new connection on each call instead of borrowing the one in ctx_.dm, so reading does
    // not disturb the checks on its state. Ordering by id puts the oldest row first and the newest
    // at back().
    ResultadoConsulta Linhas() {
        Conexao c;
        c.Abre(pasta_.Caminho() + "zelbackup_log.db3", kSenhaBanco);
        return c.Consulta(
            "select id_tarefa_log, id_computador, id_tarefa, tarefa, data_hora, log, erros, status "
            "from tb_tarefas_log order by id_tarefa_log");
    }

    // Must stay declared before ctx_, whose initializer reads this folder's path. Members are
    // destroyed in reverse, so the context goes before the folder does.
    PastaTemporaria pasta_{"zel_relatorio_"};
    ContextoTeste ctx_{pasta_.Caminho()};
};

TEST_F(GravaLogdoMemoTest, GravaUmaLinhaComTodasAsColunasEFechaAConexao) {
    CriaBancos();
    ctx_.painel.AdicionaLinha("Zel Backup (3.0.0.1)");
    ctx_.painel.AdicionaLinha("");
    ctx_.painel.AdicionaLinha("05/03/2024 14:07:09 - Início do backup completo [Fotos]");

    EXPECT_TRUE(GravaLogdoMemo(ctx_.contexto, 7, "Fotos_2024", 3, 1));

    const ResultadoConsulta r = Linhas();
    ASSERT_EQ(r.linhas.size(), 1u);
    const auto& l = r.linhas[0];
    EXPECT_EQ(l[r.Coluna("id_computador")].AsString(), kIdComputador);
    EXPECT_EQ(l[r.Coluna("id_tarefa")].AsInteger(), 7);
    EXPECT_EQ(l[r.Coluna("tarefa")].AsString(), "Fotos_2024");
    // The expected time is a constant, so the row's time has to come from the test context and not
    // from the system clock.
    EXPECT_EQ(l[r.Coluna("data_hora")].AsString(), "2024-03-05 14:07:09");
    // The empty panel line survives as two CR LF pairs in a row, and there is no line end after
    // the last line.
    EXPECT_EQ(l[r.Coluna("log")].AsString(),
              "Zel Backup (3.0.0.1)\r\n\r\n05/03/2024 14:07:09 - Início do backup completo [Fotos]");
    EXPECT_EQ(l[r.Coluna("erros")].AsInteger(), 3);
    EXPECT_EQ(l[r.Coluna("status")].AsInteger(), 1);

    // The call must leave neither the log connection nor its dataset open behind it.
    EXPECT_FALSE(ctx_.dm.FDConnectionLog.Connected());
    EXPECT_FALSE(ctx_.dm.Logs.Active());
}

TEST_F(GravaLogdoMemoTest, CadaExecucaoAcrescentaUmaLinha) {
    CriaBancos();
    ctx_.painel.AdicionaLinha("primeira");
    ASSERT_TRUE(GravaLogdoMemo(ctx_.contexto, 7, "Fotos", 0, 0));
    // The whole panel text goes into the row, so without this the second row would also hold
    // "primeira".
    ctx_.painel.LimpaLog();
    ctx_.painel.AdicionaLinha("segunda");
    ASSERT_TRUE(GravaLogdoMemo(ctx_.contexto, 9, "Contas", 1, 1));

    const ResultadoConsulta r = Linhas();
    ASSERT_EQ(r.linhas.size(), 2u);
    EXPECT_EQ(r.linhas[0][r.Coluna("log")].AsString(), "primeira");
    EXPECT_EQ(r.linhas[0][r.Coluna("status")].AsInteger(), 0);
    EXPECT_EQ(r.linhas[1][r.Coluna("log")].AsString(), "segunda");
    EXPECT_EQ(r.linhas[1][r.Coluna("id_tarefa")].AsInteger(), 9);
    EXPECT_EQ(r.linhas[1][r.Coluna("erros")].AsInteger(), 1);
}

TEST_F(GravaLogdoMemoTest, LongoHistoricoFicaIntactoEANovaLinhaVemDepois) {
    CriaBancos();
    {
        Conexao c;
        c.Abre(pasta_.Caminho() + "zelbackup_log.db3", kSenhaBanco);
        c.Transacao([&] {
            // The remainders mix the rows: i = 5 gives this computer, task 5, erros 1 and status
            // 2, while i = 6 belongs to computer 9999. A write that touched old rows by computer
            // or by task would therefore show below.
            for (int i = 0; i < 3000; ++i)
                c.Executa(
                    "insert into tb_tarefas_log (id_computador, id_tarefa, tarefa, data_hora, log, erros, status) "
                    "values (?, ?, ?, ?, ?, ?, ?)",
                    {Valor(i % 3 == 0 ? std::string("9999") : std::string(kIdComputador)), Valor(int64_t{i % 7}),
                     Valor("Tarefa " + std::to_string(i)), Valor(std::string("2023-01-02 03:04:05")),
                     Valor("log " + std::to_string(i) + "\r\nlinha"), Valor(int64_t{i % 2}),
                     Valor(int64_t{i % 3})});
        });
    }
    const ResultadoConsulta antes = Linhas();
    ASSERT_EQ(antes.linhas.size(), 3000u);
    ctx_.painel.AdicionaLinha("nova");

    ASSERT_TRUE(GravaLogdoMemo(ctx_.contexto, 5, "Fotos", 2, 1));

    const ResultadoConsulta depois = Linhas();
    ASSERT_EQ(depois.linhas.size(), antes.linhas.size() + 1);
    // ASSERT stops at the first row that differs, instead of reporting up to 3000 of them.
    for (size_t i = 0; i < antes.linhas.size(); ++i) ASSERT_EQ(depois.linhas[i], antes.linhas[i]) << "linha " << i;
    const auto& nova = depois.linhas.back();
    EXPECT_EQ(nova[depois.Coluna("id_tarefa_log")].AsInteger(),
              antes.linhas.back()[antes.Coluna("id_tarefa_log")].AsInteger() + 1);
    EXPECT_EQ(nova[depois.Coluna("id_computador")].AsString(), kIdComputador);
    EXPECT_EQ(nova[depois.Coluna("id_tarefa")].AsInteger(), 5);
    EXPECT_EQ(nova[depois.Coluna("tarefa")].AsString(), "Fotos");
    EXPECT_EQ(nova[depois.Coluna("data_hora")].AsString(), "2024-03-05 14:07:09");
    EXPECT_EQ(nova[depois.Coluna("log")].AsString(), "nova");
    EXPECT_EQ(nova[depois.Coluna("erros")].AsInteger(), 2);
    EXPECT_EQ(nova[depois.Coluna("status")].AsInteger(), 1);
    EXPECT_FALSE(ctx_.dm.Logs.Active());
}

TEST_F(GravaLogdoMemoTest, SemBancoDeLogsDevolveFalsoSemExcecao) {
    ctx_.painel.AdicionaLinha("linha");
    // Starts as true, so the check below passes only if the call really returned false.
    bool gravado = true;
    EXPECT_NO_THROW(gravado = GravaLogdoMemo(ctx_.contexto, 7, "Fotos", 0, 0));
    EXPECT_FALSE(gravado);
    // The failed attempt must not leave a newly created database file behind.
    EXPECT_FALSE(std::filesystem::exists(pasta_.Caminho() + "zelbackup_log.db3"));
}

TEST_F(GravaLogdoMemoTest, BancoDeLogsComOutraSenhaDevolveFalsoENadaGrava) {
    CriaBancos();
    // A second data module over the same folder, with a password other than the one CriaBancos
    // used. The context below carries the same wrong password.
    TDMConexao outro(pasta_.Caminho(), "outra-senha", std::string(kIdComputador));
    ContextoExecucao contexto{ctx_.painel, outro, ctx_.espera, ctx_.relogio, pasta_.Caminho(), "outra-senha", {}};

    EXPECT_FALSE(GravaLogdoMemo(contexto, 7, "Fotos", 0, 0));
    // Linhas opens the file with the right password, so this also shows that the database can
    // still be read after the refused attempt.
    EXPECT_TRUE(Linhas().linhas.empty());
    EXPECT_FALSE(outro.FDConnectionLog.Connected());
}

}  // namespace
}  // namespace zel::teste
