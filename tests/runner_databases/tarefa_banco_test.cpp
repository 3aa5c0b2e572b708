// A whole run of a task with a database source: the dump reaches the destination inside the run's archive tree.
#include <gmock/gmock.h>

#include <filesystem>

#include "runner_core/apoio_nucleo.h"
#include "support/archives.h"
#include "support/servidores_banco.h"

namespace zel::teste {
namespace {

TEST(TarefaComBanco, DumpReachesTheDestinationInsideTheWorkTree) {
    ServidorPostgreSQL& pg = *Servidores().postgresql;
    // The server outlives a single test, so a database left by an earlier run is dropped first.
    // Both statements go through "postgres" because PostgreSQL cannot drop the database a session
    // is connected to, and they are sent separately because CREATE DATABASE cannot run inside a
    // transaction block.
    pg.Sql("postgres", "DROP DATABASE IF EXISTS tarefa");
    pg.Sql("postgres", "CREATE DATABASE tarefa");
    pg.Sql("tarefa", "CREATE TABLE t (x int); INSERT INTO t VALUES (1);");

    ProgramaNucleo programa;
    PainelExecucao painel{&programa.relogio};
    ListaArquivosTemp temp;
    const std::string destino = programa.pasta.Caminho() + "destino";
    fs::create_directories(destino);
    const int t = programa.InsereTarefa("Bancos", 0, 1);
    programa.InsereDestino(t, destino);
    programa.banco.Executa(
        "insert into tb_tarefas_origens_b (id_tarefa, banco_sgbd, banco_path_sgdb, banco_host, banco_porta, "
        "banco_login, banco_senha, banco_banco, banco_schema, banco_teste_restore, banco_backup_todos) "
        "values (?, 1, ?, '127.0.0.1', ?, ?, ?, 'tarefa', '', 'N', 'N')",
        {t, pg.PgDump(), pg.Porta(), ServidorPostgreSQL::kUsuario, ServidorPostgreSQL::kSenha});

    // The log is printed on failure, since the error count alone does not tell which step went
    // wrong.
    EXPECT_EQ(ExecutaUma(programa, painel, t, temp), 0) << painel.TextoLog();

    std::vector<std::string> arquivos;
    for (const auto& entrada : fs::directory_iterator(destino)) arquivos.push_back(entrada.path().string());
    // This has to stop the test on a mismatch, because arquivos[0] is read below.
    ASSERT_EQ(arquivos.size(), 1u);
    // Names in the archive carry no leading slash, so the first character of the root is cut off:
    // "/tmp/x" is looked up as "tmp/x".
    const std::string trabalho = programa.Raiz().substr(1) + "/Bancos_" + kCarimbo;
    EXPECT_THAT(NomesNoZip(arquivos[0]), ::testing::Contains(trabalho + "/arquivos/bancos/127.0.0.1_" +
                                                             std::to_string(pg.Porta()) + "/tarefa.backup"));
    EXPECT_THAT(painel.TextoLog(), ::testing::Not(::testing::HasSubstr("senha pg")));
}

}  // namespace
}  // namespace zel::teste
