// The module's queries: own computer rows and orders, history deletion, opening.
#include <algorithm>
#include <filesystem>

#include "database_fixture.h"
#include "platform/system.h"
#include "shared/settings.h"
#include "support/test_files.h"

namespace zel::teste {
namespace {

using Membro = ConsultaCache TDMConexao::*;

// Two computers share the same files, and each module must see only its own options, tasks,
// history and schedule.
TEST_F(BancoTeste, CadaProgramaVeSoAsLinhasDoSeuComputador) {
    const int64_t a1 = Tarefa(kMinhaMaquina, "a1");
    const int64_t inativa = Tarefa(kMinhaMaquina, "a2", "I");
    const int64_t b1 = Tarefa(kOutraMaquina, "b1");
    // The inactive a2 gets a schedule as well, so its absence from FDQueryTarefas can only come
    // from its status.
    for (int64_t t : {a1, inativa, b1})
        principal_->Executa(
            "INSERT INTO tb_tarefas_agenda (id_tarefa, horario, dom, seg, ter, qua, qui, sex, sab) "
            "VALUES (?, '10:00', 'S', 'N', 'N', 'N', 'N', 'N', 'S')",
            {t});
    for (int i = 0; i < 2; ++i) Historico(kMinhaMaquina, a1);
    // This history row names task a1 but belongs to the other computer, so Logs must select by
    // computer and not by task.
    Historico(kOutraMaquina, a1);

    struct Esperado {
        std::string maquina;
        std::vector<std::string> tarefas;
        size_t historico;
        std::vector<std::string> agendadas;
    };
    for (const auto& e : {Esperado{kMinhaMaquina, {"a1", "a2"}, 2, {"a1"}},
                          Esperado{kOutraMaquina, {"b1"}, 1, {"b1"}}}) {
        SCOPED_TRACE(e.maquina);
        auto dm = Modulo(e.maquina);
        dm->Opcoes.Open();
        EXPECT_EQ(Coluna(dm->Opcoes, "id_computador"), std::vector<std::string>{e.maquina});
        EXPECT_EQ(Coluna(dm->Opcoes, "nome_computador"), std::vector<std::string>{"pc " + e.maquina});
        dm->Tarefas.Open();
        EXPECT_EQ(Coluna(dm->Tarefas, "nome"), e.tarefas);
        dm->Logs.Open();
        // Builds a list with the computer's id repeated once per expected history row, which
        // checks the number of rows and their owner in one comparison.
        EXPECT_EQ(Coluna(dm->Logs, "id_computador"), std::vector<std::string>(e.historico, e.maquina));
        dm->FDQueryTarefas.Open();
        EXPECT_EQ(Coluna(dm->FDQueryTarefas, "tarefa"), e.agendadas);
        // Compares the names and the order of the columns as well; the task's name appears here as
        // tarefa.
        EXPECT_EQ(dm->FDQueryTarefas.Campos(),
                  (std::vector<std::string>{"id_computador", "id_tarefa", "tarefa", "horario", "dom", "seg", "ter",
                                            "qua", "qui", "sex", "sab"}));
    }
}

// With no computer id passed in, the module must take the disk serial and bind it to each of its
// four queries.
TEST_F(BancoTeste, ModuloDoProgramaUsaOSerialComoIdProprio) {
    const std::string serial = SerialHd();
    ASSERT_FALSE(serial.empty());
    // Gives the serial an options row, so that the last check proves the bound id really selects
    // data.
    principal_->Executa(
        "INSERT INTO tb_opcoes (id_computador, dirtemp, emailsomenteerros, compactacao_compressao, proxy, "
        "proxy_porta, verificarversaoauto, audio) VALUES (?, '/var/tmp', 'N', 5, 'N', 80, 'X', 'S')",
        {serial});
    TDMConexao dm(pasta_, kSenha);
    EXPECT_EQ(dm.IdComputador(), serial);
    for (Membro m : {&TDMConexao::Opcoes, &TDMConexao::Tarefas, &TDMConexao::FDQueryTarefas, &TDMConexao::Logs})
        EXPECT_EQ(((dm).*m).Parametro("id_computador"), Valor(serial)) << ((dm).*m).Nome();
    dm.Opcoes.Open();
    EXPECT_EQ(Coluna(dm.Opcoes, "dirtemp"), std::vector<std::string>{"/var/tmp"});
}

TEST_F(BancoTeste, TarefasOrdenadasPorStatusENomeEmMaiusculas) {
    for (const auto& [nome, status] : std::vector<std::pair<std::string, std::string>>{
             {"alpha", "I"}, {"zeta", "A"}, {"Beta", "A"}, {"alfa", "A"}, {"Gama", "I"}})
        Tarefa(kMinhaMaquina, nome, status);
    auto dm = Modulo();
    dm->Tarefas.Open();
    EXPECT_EQ(Coluna(dm->Tarefas, "nome"), (std::vector<std::string>{"alfa", "Beta", "zeta", "alpha", "Gama"}));
}

TEST_F(BancoTeste, HistoricoDoMaisNovoParaOMaisAntigo) {
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(std::to_string(Historico(kMinhaMaquina, 1)));
    // The keys were collected oldest first, so reversing them gives the newest-first order
    // expected from Logs.
    std::reverse(ids.begin(), ids.end());
    auto dm = Modulo();
    dm->Logs.Open();
    EXPECT_EQ(Coluna(dm->Logs, "id_tarefa_log"), ids);
}

// An applied insert takes the key the file gave it.
TEST_F(BancoTeste, NovaTarefaAplicadaRecebeSuaChave) {
    Tarefa(kMinhaMaquina, "existente");
    auto dm = Modulo();
    dm->Tarefas.Open();
    dm->Tarefas.Append();
    dm->Tarefas.FieldByName("id_computador").SetAsString(dm->IdComputador());
    dm->Tarefas.FieldByName("nome").SetAsString("nova");
    dm->Tarefas.FieldByName("status").SetAsString("A");
    // A number given as text must still be stored as a number: the last check reads it back as 3.
    dm->Tarefas.FieldByName("manter_copias").SetAsString("3");
    dm->Tarefas.Post();
    dm->Tarefas.ApplyUpdates();
    dm->Tarefas.CommitUpdates();
    // The cursor is still on the new row after the apply, so its key can be read without a Locate.
    const int64_t nova = dm->Tarefas.FieldByName("id_tarefa").AsInteger();
    EXPECT_EQ(nova, Conta(*principal_, "SELECT id_tarefa FROM tb_tarefas WHERE nome = 'nova'"));
    EXPECT_EQ(Conta(*principal_, "SELECT manter_copias FROM tb_tarefas WHERE id_tarefa = ?", {nova}), 3);
}

// Having nothing to delete counts as success. The history row of task 8 must survive a deletion
// meant for task 7.
TEST_F(BancoTeste, DeletaLogsTarefaSemHistoricoDevolveVerdadeiro) {
    const int64_t outra = Historico(kMinhaMaquina, 8);
    auto dm = Modulo();
    EXPECT_TRUE(DeletaLogsTarefa(*dm, 7));
    EXPECT_EQ(Conta(*log_, "SELECT count(*) FROM tb_tarefas_log"), 1);
    EXPECT_EQ(Conta(*log_, "SELECT id_tarefa_log FROM tb_tarefas_log"), outra);
}

TEST_F(BancoTeste, DeletaLogsTarefaApagaSoAsLinhasDesteComputadorDaquelaTarefa) {
    // Three rows match both the task and the computer. The others match only one of the two, so a
    // deletion that ignored either condition would show in the counts below.
    for (int i = 0; i < 3; ++i) Historico(kMinhaMaquina, 5);
    Historico(kOutraMaquina, 5);
    Historico(kMinhaMaquina, 6);
    Historico(kMinhaMaquina, 6);
    auto dm = Modulo();
    EXPECT_TRUE(DeletaLogsTarefa(*dm, 5));

    EXPECT_EQ(Conta(*log_, "SELECT count(*) FROM tb_tarefas_log WHERE id_tarefa = 5 AND id_computador = ?",
                    {kMinhaMaquina}),
              0);
    EXPECT_EQ(Conta(*log_, "SELECT count(*) FROM tb_tarefas_log WHERE id_tarefa = 5 AND id_computador = ?",
                    {kOutraMaquina}),
              1);
    EXPECT_EQ(Conta(*log_, "SELECT count(*) FROM tb_tarefas_log WHERE id_tarefa = 6"), 2);
    // The shared query is left closed and unfiltered, and the log connection closed.
    EXPECT_FALSE(dm->Logs.Active());
    EXPECT_FALSE(dm->Logs.Filtered());
    EXPECT_FALSE(dm->FDConnectionLog.Connected());
    dm->Logs.Open();
    // The reopened query shows this computer's two rows of task 6. A filter left over from the
    // deletion of task 5 would hide them.
    EXPECT_EQ(dm->Logs.RecordCount(), 2);
}

// The form without a module argument works on the one set by DefineDMConexao, and must delete just
// as selectively.
TEST_F(BancoTeste, DeletaLogsTarefaPelaInstanciaGlobal) {
    Historico(kMinhaMaquina, 5);
    Historico(kMinhaMaquina, 6);
    DefineDMConexao(Modulo());
    EXPECT_TRUE(DeletaLogsTarefa(5));
    // Clears the global instance so that this module does not stay in place for later tests in the
    // same process.
    DefineDMConexao(nullptr);
    EXPECT_EQ(Conta(*log_, "SELECT count(*) FROM tb_tarefas_log"), 1);
    EXPECT_EQ(Conta(*log_, "SELECT id_tarefa FROM tb_tarefas_log"), 6);
}

// A file that cannot be opened is reported as false, not as an exception, and the shared query
// must not be left filtered.
TEST_F(BancoTeste, DeletaLogsTarefaDevolveFalsoQuandoOBancoNaoAbre) {
    Historico(kMinhaMaquina, 5);
    TDMConexao dm(pasta_, "senha errada", kMinhaMaquina);
    EXPECT_FALSE(DeletaLogsTarefa(dm, 5));
    EXPECT_FALSE(dm.Logs.Filtered());
    EXPECT_EQ(Conta(*log_, "SELECT count(*) FROM tb_tarefas_log"), 1);
}

TEST_F(BancoTeste, SenhaErradaLevantaAMensagemDoDriver) {
    TDMConexao dm(pasta_, "senha errada", kMinhaMaquina);
    // The two files have separate connections, so the wrong password is tried on each.
    for (ConexaoBanco* c : {&dm.FDConnection, &dm.FDConnectionLog}) {
        try {
            c->SetConnected(true);
            ADD_FAILURE() << c->Arquivo() << " opened with a wrong password";
        } catch (const ErroBanco& e) {
            EXPECT_NE(std::string(e.what()).find("not a database"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(c->Connected());
    }
    // A query opens its connection itself and meets the same failure.
    EXPECT_THROW(dm.Tarefas.Open(), ErroBanco);
    EXPECT_FALSE(dm.Tarefas.Active());
}

// Without the settings file there is no password: the open names the settings file, not the database.
TEST_F(BancoTeste, ConfiguracaoAusenteLevantaOMotivoENaoAbre) {
    const std::string semConfiguracao = pasta_ + "sem_conf/";
    std::filesystem::create_directory(semConfiguracao);
    const std::string arquivo = pasta_ + "zelbackup.db3";
    // Closes the fixture's own connection first, so that the bytes read next are compared on a
    // file nobody else is using.
    principal_.reset();
    const std::string bytes = LeArquivo(arquivo);
    // The password comes from a function that runs when the connection opens, not when it is
    // built. That is why the missing settings file raises its error inside the try block below.
    ConexaoBanco c(arquivo, [&] { return Configuracao::Carrega(semConfiguracao).SenhaBanco(); });
    try {
        c.SetConnected(true);
        ADD_FAILURE() << "opened without a password";
    } catch (const ErroBanco& e) {
        EXPECT_NE(std::string(e.what()).find(semConfiguracao + "zelbackup.conf"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(c.Connected());
    // The failed opening must not have touched the database at all.
    EXPECT_EQ(bytes, LeArquivo(arquivo));
}

// SQLite can create a missing file when opening it. Here that would leave an empty database in
// place of an error, so both the connection and a query must throw and create nothing.
TEST_F(BancoTeste, ArquivoAusenteLevantaENaoECriado) {
    const std::string vazia = pasta_ + "vazia/";
    std::filesystem::create_directory(vazia);
    TDMConexao dm(vazia, kSenha, kMinhaMaquina);
    EXPECT_THROW(dm.FDConnection.Open(), ErroBanco);
    EXPECT_THROW(dm.Logs.Open(), ErroBanco);
    EXPECT_FALSE(std::filesystem::exists(vazia + "zelbackup.db3"));
    EXPECT_FALSE(std::filesystem::exists(vazia + "zelbackup_log.db3"));
}

TEST_F(BancoTeste, FecharAConexaoFechaSuasConsultas) {
    Tarefa(kMinhaMaquina, "t");
    auto dm = Modulo();
    dm->Tarefas.Open();
    dm->Opcoes.Open();
    dm->Logs.Open();
    // Tarefas and Opcoes use this connection and close with it. Logs runs on FDConnectionLog, so
    // it must stay open.
    dm->FDConnection.Close();
    EXPECT_FALSE(dm->Tarefas.Active());
    EXPECT_FALSE(dm->Opcoes.Active());
    EXPECT_TRUE(dm->Logs.Active());
}

}  // namespace
}  // namespace zel::teste
