// Dumps of real PostgreSQL, MariaDB and Firebird databases: the run log, the archive, and each dump restored into a
// new database with the same rows.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "bancos_fixture.h"
#include "shared/ferramentas_banco.h"
#include "shared/lista_bancos.h"
#include "support/test_files.h"
#include "support/ports.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class DumpPostgreSQL : public BancosTeste {
protected:
    // The server outlives each test and several tests reuse a name such as vendas, so a leftover
    // database is dropped first. DROP and CREATE DATABASE go in separate calls because PostgreSQL
    // refuses them inside a transaction block, and statements sent together form one.
    void CriaBanco(const std::string& nome, const std::string& sql) {
        Pg().Sql("postgres", "DROP DATABASE IF EXISTS \"" + nome + "\"");
        Pg().Sql("postgres", "CREATE DATABASE \"" + nome + "\"");
        if (!sql.empty()) Pg().Sql(nome, sql);
    }
    // The rows of a table after pg_restore of the dump into a new database.
    std::string Restaura(const std::string& dump, const std::string& consulta) {
        // Recreating restaurado empty means the rows read back can only come from this dump.
        CriaBanco("restaurado", "");
        // With -w pg_restore fails at once when it lacks a password, where a prompt would hang the
        // test.
        ExecutaOuFalha({Pg().Programa("pg_restore"), "-w", "-h", "127.0.0.1", "-p", std::to_string(Pg().Porta()), "-d",
                        "restaurado", dump},
                       Pg().Credenciais());
        return Pg().Sql("restaurado", consulta);
    }
    // Dumps are grouped by host and port: localhost with port 5433 gives a folder ending in
    // arquivos/bancos/localhost_5433/. The port is read through Servidores() because Pg() is not
    // const.
    std::string PastaServidor(const std::string& host = "127.0.0.1") const {
        return TrabalhoNoArquivo() + "/arquivos/bancos/" + host + "_" +
               std::to_string(Servidores().postgresql->Porta()) + "/";
    }
};

// Follows two databases of one source row through the log, the archive and a restore, then checks
// how the tools received the password.
TEST_F(DumpPostgreSQL, TwoDatabasesDumpedArchivedAndRestorable) {
    CriaBanco("vendas",
              "CREATE TABLE clientes (id int primary key, nome text); "
              "INSERT INTO clientes VALUES (1, 'Ana'), (2, 'João'), (3, 'Zé da Silva');");
    CriaBanco("compras", "CREATE TABLE pedidos (id int); INSERT INTO pedidos VALUES (7);");
    // The row names pg_dump alone, yet psql is expected in the spy log too, so both scripts must
    // sit in the same folder for the phase to find the second beside the first.
    const std::string espia =
        PastaEspia({{"pg_dump", Pg().PgDump()}, {"psql", Pg().Programa("psql")}}, {"PGUSER", "PGPASSWORD"});
    LinhaOrigemBanco origem = OrigemPg("vendas,compras");
    origem.banco_path_sgdb = espia + "pg_dump";

    EXPECT_EQ(Executa({origem}), 0) << Log();

    // The block is the heading, the version, the size and the result. The heading carries the
    // position within the row's list, so vendas is 1 of 2 and compras 2 of 2.
    const auto bloco = LinhasDesde(LinhaFase("Copiando banco: PostgreSQL - \"127.0.0.1:vendas\" 1 de 2"), 4);
    ASSERT_EQ(bloco.size(), 4u) << Log();
    EXPECT_THAT(bloco[1], StartsWith("     Versão do banco: 1"));
    EXPECT_THAT(bloco[2], StartsWith(LinhaFase("Tamanho do arquivo de backup: ")));
    EXPECT_EQ(bloco[3], LinhaFase("Sucesso na cópia PostgreSQL"));
    EXPECT_TRUE(TemLinha(LinhaFase("Copiando banco: PostgreSQL - \"127.0.0.1:compras\" 2 de 2")));
    // The phase frames its log with an empty line and a title at the start and the error total at
    // the end, so nothing may be logged outside these.
    EXPECT_EQ(Linhas().front(), "");
    EXPECT_EQ(Linhas()[1], "Início da cópia dos bancos de dados:");
    EXPECT_EQ(Linhas().back(), "Fim da cópia dos bancos de dados: 0 erros.");

    EXPECT_THAT(NomesNoArquivo(), Contains(PastaServidor() + "vendas.backup"));
    EXPECT_THAT(NomesNoArquivo(), Contains(PastaServidor() + "compras.backup"));
    // Once archived, a dump no longer stays in the work folder.
    EXPECT_FALSE(
        fs::exists(Trabalho() + "/arquivos/bancos/127.0.0.1_" + std::to_string(Pg().Porta()) + "/vendas.backup"));
    const std::string pasta = Desempacota();
    // The accented names also show that the text encoding survives the dump and the restore.
    EXPECT_EQ(Restaura(pasta + PastaServidor() + "vendas.backup", "SELECT id, nome FROM clientes ORDER BY id"),
              "1|Ana\n2|João\n3|Zé da Silva\n");

    // The password only in the tools' environment: never among their arguments, never in the runner's.
    const std::string log = LogEspia();
    EXPECT_THAT(log, HasSubstr("programa=pg_dump"));
    EXPECT_THAT(log, HasSubstr("programa=psql"));
    // The spy writes this text for a run without the variable, so its absence covers every
    // recorded run and not just one of them.
    EXPECT_THAT(log, Not(HasSubstr("PGPASSWORD ausente")));
    EXPECT_THAT(log, HasSubstr(std::string("PGPASSWORD=") + ServidorPostgreSQL::kSenha));
    EXPECT_THAT(log, HasSubstr(std::string("PGUSER=") + ServidorPostgreSQL::kUsuario));
    // Only the arg= lines are searched, since the PGPASSWORD= lines of the same log are expected
    // to hold the password.
    for (const std::string& linha : LinhasDoTexto(log)) {
        if (linha.rfind("arg=", 0) == 0) {
            EXPECT_THAT(linha, Not(HasSubstr("senha pg"))) << linha;
        }
    }
    EXPECT_THAT(log, HasSubstr("arg=-w"));
    // The name travels as a quoted value of a connection string, so a name with a space or "="
    // would still be read as one value.
    EXPECT_THAT(log, HasSubstr("arg=dbname='vendas'"));
    // The variable is given to the child processes alone; setting it in this process would pass it
    // on to whatever is started later.
    EXPECT_EQ(getenv("PGPASSWORD"), nullptr);
    EXPECT_THAT(Log(), Not(HasSubstr("senha pg")));
}

// The query looks in both schemas and joins what it finds, so a dump that ignored the switch would
// add outro.segredo to the single expected name.
TEST_F(DumpPostgreSQL, SchemaSwitchDumpsThatSchemaAlone) {
    CriaBanco("loja",
              "CREATE SCHEMA loja; CREATE SCHEMA outro; CREATE TABLE loja.produtos (id int, nome text); "
              "INSERT INTO loja.produtos VALUES (1, 'Café'); CREATE TABLE outro.segredo (x int);");
    EXPECT_EQ(Executa({OrigemPg("loja", "loja")}), 0) << Log();
    // No count is checked here: TemLinha looks for a fragment, and the heading continues after the
    // closing quote.
    EXPECT_TRUE(TemLinha(LinhaFase("Copiando banco: PostgreSQL - \"127.0.0.1:loja [schemas: loja]\""))) << Log();
    const std::string pasta = Desempacota();
    EXPECT_EQ(Restaura(pasta + PastaServidor() + "loja.backup",
                       "SELECT string_agg(table_schema || '.' || table_name, ',') FROM information_schema.tables "
                       "WHERE table_schema IN ('loja', 'outro')"),
              "loja.produtos\n");
}

// All databases: names with "-" are databases too; the templates are not.
TEST_F(DumpPostgreSQL, AllDatabasesOfTheServer) {
    // The dash makes this a name that needs quoting in SQL, so it shows that listed names are
    // passed on intact.
    CriaBanco("cad-2020", "CREATE TABLE t (x int); INSERT INTO t VALUES (2020);");
    std::string erro;
    // The list is checked by itself first, so a wrong selection can be told apart from a failure
    // in the copy that follows.
    const auto lista = ListaBancosPostgreSQL(Pg().PgDump(), "127.0.0.1", Pg().Porta(), ServidorPostgreSQL::kUsuario,
                                             ServidorPostgreSQL::kSenha, erro);
    EXPECT_EQ(erro, "");
    EXPECT_THAT(lista, Contains("cad-2020"));
    EXPECT_THAT(lista, Contains("postgres"));
    EXPECT_THAT(lista, Not(Contains("template0")));
    EXPECT_THAT(lista, Not(Contains("template1")));

    // An empty name selects the whole server, including databases left by other tests. The archive
    // is therefore searched for certain names and not compared with a full list, while zero errors
    // has to hold for all of them.
    EXPECT_EQ(Executa({OrigemPg("")}), 0) << Log();
    EXPECT_THAT(NomesNoArquivo(), Contains(PastaServidor() + "cad-2020.backup"));
    EXPECT_THAT(NomesNoArquivo(), Contains(PastaServidor() + "postgres.backup"));
}

// The same database through two server names: two dumps side by side.
TEST_F(DumpPostgreSQL, SameDatabaseOfTwoServersKeepsBothDumps) {
    CriaBanco("vendas", "CREATE TABLE t (x int);");
    LinhaOrigemBanco outra = OrigemPg("vendas");
    // Both names reach the same server and port, and both dumps are called vendas.backup. Only the
    // host in the folder name keeps the second from replacing the first.
    outra.banco_host = "localhost";
    EXPECT_EQ(Executa({OrigemPg("vendas"), outra}), 0) << Log();
    EXPECT_THAT(NomesNoArquivo(), Contains(PastaServidor("127.0.0.1") + "vendas.backup"));
    EXPECT_THAT(NomesNoArquivo(), Contains(PastaServidor("localhost") + "vendas.backup"));
}

// A dump tool that writes its file but ends with an error is a failed copy.
TEST_F(DumpPostgreSQL, ToolEndingWithAnErrorIsAFailedCopy) {
    CriaBanco("vendas", "CREATE TABLE t (x int);");
    const std::string pasta = pasta_ / "truncado/";
    // The script lets the real pg_dump finish its file and then reports an error with exit code 1.
    // A complete dump exists, so the exit code is what has to make the copy fail.
    EscreveArquivo(pasta + "pg_dump",
                   "#!/bin/sh\n'" + Pg().PgDump() + "' \"$@\"\necho 'pg_dump: error: disco cheio'\nexit 1\n");
    chmod((pasta + "pg_dump").c_str(), 0700);
    LinhaOrigemBanco origem = OrigemPg("vendas");
    origem.banco_path_sgdb = pasta + "pg_dump";
    EXPECT_EQ(Executa({origem}), 1);
    EXPECT_TRUE(TemLinha(LinhaFase("Erro na cópia PostgreSQL!"))) << Log();
    // Tool lines are indented to the width of the dated prefix: 5 spaces, 19 characters of date
    // and time and 3 for " - " make 27.
    EXPECT_THAT(Linhas(), Contains(std::string(27, ' ') + "pg_dump: error: disco cheio"));
    // The only dump of this run failed, so there was nothing to archive.
    EXPECT_FALSE(fs::exists(Arquivo()));
}

class DumpMariaDB : public BancosTeste {
protected:
    // The base SetUp runs first because it checks that the servers exist before My() is used.
    void SetUp() override {
        BancosTeste::SetUp();
        // The databases are rebuilt for each test, as the server keeps them between tests. The
        // names with a dash, a plus sign and parentheses need backticks in SQL and are awkward in
        // file names and patterns.
        My().Sql(
            "DROP DATABASE IF EXISTS loja; DROP DATABASE IF EXISTS `cad-2020`; DROP DATABASE IF EXISTS `a+b(1)`; "
            "CREATE DATABASE loja; CREATE TABLE loja.produtos (id int primary key, nome varchar(40)) "
            "CHARACTER SET utf8mb4; INSERT INTO loja.produtos VALUES (1, 'Pão'), (2, 'Açúcar'); "
            "CREATE DATABASE `cad-2020`; CREATE TABLE `cad-2020`.t (x int); INSERT INTO `cad-2020`.t VALUES (20); "
            "CREATE DATABASE `a+b(1)`; CREATE TABLE `a+b(1)`.t (x int);");
    }
    std::string PastaServidor() const {
        return TrabalhoNoArquivo() + "/arquivos/bancos/127.0.0.1_" + std::to_string(Servidores().mariadb->Porta()) +
               "/";
    }
    // Replays the dump with the client's SOURCE command in an empty database. USE is repeated in
    // each call, so none depends on the database chosen by an earlier one.
    std::string Restaura(const std::string& dump, const std::string& consulta) {
        My().Sql("DROP DATABASE IF EXISTS restaurado; CREATE DATABASE restaurado;");
        My().Sql("USE restaurado; SOURCE " + dump + ";");
        return My().Sql("USE restaurado; " + consulta);
    }
};

TEST_F(DumpMariaDB, WithPasswordDumpIsRestorable) {
    // As with PostgreSQL, the row names the dump tool alone; the mysql script lies beside it so
    // that calls to the client are recorded too.
    const std::string espia =
        PastaEspia({{"mysqldump", "/usr/bin/mysqldump"}, {"mysql", "/usr/bin/mysql"}}, {"MYSQL_PWD"});
    LinhaOrigemBanco origem = OrigemMy("loja", true);
    origem.banco_path_sgdb = espia + "mysqldump";
    EXPECT_EQ(Executa({origem}), 0) << Log();
    const auto bloco = LinhasDesde(LinhaFase("Copiando banco: MySQL - \"127.0.0.1:loja\" 1 de 1"), 4);
    ASSERT_EQ(bloco.size(), 4u) << Log();
    // The prefix accepts servers of the 10 series only, so running the tests on another major
    // version means changing it.
    EXPECT_THAT(bloco[1], StartsWith("     Versão do banco: 10."));
    EXPECT_THAT(bloco[2], StartsWith(LinhaFase("Tamanho do arquivo de backup: ")));
    EXPECT_EQ(bloco[3], LinhaFase("Sucesso na cópia MySQL"));
    const std::string pasta = Desempacota();
    // Fields are separated by tabs here, where the PostgreSQL helper returns "|".
    EXPECT_EQ(Restaura(pasta + PastaServidor() + "loja.sql", "SELECT id, nome FROM produtos ORDER BY id"),
              "1\tPão\n2\tAçúcar\n");
    const std::string log = LogEspia();
    EXPECT_THAT(log, HasSubstr(std::string("MYSQL_PWD=") + ServidorMariaDB::kSenha));
    EXPECT_THAT(log, Not(HasSubstr("MYSQL_PWD ausente")));
    for (const std::string& linha : LinhasDoTexto(log)) {
        if (linha.rfind("arg=", 0) == 0) {
            EXPECT_THAT(linha, Not(HasSubstr("senha my"))) << linha;
        }
    }
    EXPECT_EQ(getenv("MYSQL_PWD"), nullptr);
}

// root without a password, all databases: every real name, the two schemas without data left out.
TEST_F(DumpMariaDB, WithoutPasswordAllDatabases) {
    const std::string espia =
        PastaEspia({{"mysqldump", "/usr/bin/mysqldump"}, {"mysql", "/usr/bin/mysql"}}, {"MYSQL_PWD"});
    // The row has an empty name and an empty password: the first asks for all databases, the
    // second logs in as root without one.
    LinhaOrigemBanco origem = OrigemMy("", false);
    origem.banco_path_sgdb = espia + "mysqldump";
    EXPECT_EQ(Executa({origem}), 0) << Log();
    const auto nomes = NomesNoArquivo();
    // The mysql and sys schemas count as real databases and must be dumped; a+b(1) has to keep its
    // exact spelling in the file name.
    for (const char* banco : {"loja", "cad-2020", "a+b(1)", "mysql", "sys"})
        EXPECT_THAT(nomes, Contains(PastaServidor() + banco + ".sql")) << banco;
    for (const char* banco : {"information_schema", "performance_schema"})
        EXPECT_THAT(nomes, Not(Contains(PastaServidor() + banco + ".sql"))) << banco;
    // An empty password must leave the variable unset. The spy would log MYSQL_PWD= even for an
    // empty value, so this check catches that case too.
    EXPECT_THAT(LogEspia(), Not(HasSubstr("MYSQL_PWD=")));
    const std::string pasta = Desempacota();
    EXPECT_EQ(Restaura(pasta + PastaServidor() + "cad-2020.sql", "SELECT x FROM t"), "20\n");
}

class DumpFirebird : public BancosTeste {};

// All databases of a folder, with the restore test; each dump restores on the server.
TEST_F(DumpFirebird, AllDatabasesOfAFolderWithRestoreTest) {
    // Three files with different extensions should be found. The text file and the database in the
    // subfolder must be passed over, which is why the headings count to 3.
    const std::string pasta = Fb().NovaPasta("todos");
    Fb().CriaBanco(pasta + "X.FDB",
                   "CREATE TABLE clientes (id int, nome varchar(30));\n"
                   "INSERT INTO clientes VALUES (1, 'Ana');\nINSERT INTO clientes VALUES (2, 'João');");
    Fb().CriaBanco(pasta + "Y.GDB", "CREATE TABLE t (x int);");
    Fb().CriaBanco(pasta + "Z.IB", "CREATE TABLE t (x int);");
    Fb().NovaPasta("todos/sub");
    Fb().CriaBanco(pasta + "sub/W.FDB", "CREATE TABLE t (x int);");
    EscreveArquivo(pasta + "notas.txt", "não é banco");

    LinhaOrigemBanco origem = OrigemFb(pasta, true);
    // OrigemFb leaves this switch at "N"; with "S" the path is taken as a folder to search.
    origem.banco_backup_todos = "S";
    EXPECT_EQ(Executa({origem}), 0) << Log();

    // With the restore test on, the block has five lines: heading, version, dump result, start of
    // the test and its result.
    const auto bloco = LinhasDesde(LinhaFase("Copiando banco: \"Firebird - localhost:" + pasta + "X.FDB\" 1 de 3"), 5);
    ASSERT_EQ(bloco.size(), 5u) << Log();
    EXPECT_EQ(bloco[1], "     Versão do banco: \"12.0\"");
    EXPECT_EQ(bloco[2], LinhaFase("Sucesso na copia Firebird"));
    EXPECT_EQ(bloco[3], LinhaFase("Início do teste de restore"));
    EXPECT_EQ(bloco[4], LinhaFase("Sucesso no teste de restore"));
    EXPECT_TRUE(TemLinha("Firebird - localhost:" + pasta + "Z.IB\" 3 de 3"));
    EXPECT_FALSE(TemLinha("W.FDB"));
    // The waits asked for by the phase are recorded in espera_, and one of them has to be of 2000
    // milliseconds.
    EXPECT_THAT(espera_.Milissegundos(), Contains(2000));

    // The database folder is an absolute path and follows the port directly: with port 3050 and
    // folder /dados/ the dump is under localhost_3050/dados/, named X.FDB.gbk. Keeping the whole
    // path separates files of the same name from different folders.
    const std::string servidor =
        TrabalhoNoArquivo() + "/arquivos/bancos/localhost_" + std::to_string(Fb().Porta()) + pasta;
    const auto nomes = NomesNoArquivo();
    for (const char* banco : {"X.FDB", "Y.GDB", "Z.IB"})
        EXPECT_THAT(nomes, Contains(servidor + banco + ".gbk")) << banco;
    // Nothing of the restore test is left behind, and the dumps left the work folder.
    for (const auto& entrada : fs::recursive_directory_iterator(pasta_.Raiz() + "/ZelBackup"))
        EXPECT_TRUE(entrada.is_directory() || entrada.path() == Arquivo()) << entrada.path();

    const std::string desempacotado = Desempacota();
    // The restored copy goes to a new folder, away from the source database of the same name.
    const std::string restaurado = Fb().NovaPasta("restaurado") + "X.FDB";
    ExecutaOuFalha(
        {"/usr/bin/gbak", "-r", "-p", "8192", desempacotado + servidor + "X.FDB.gbk", Fb().Conexao(restaurado)},
        Fb().Credenciais());
    // Only the names are searched for, so the column layout of the query output doesn't matter.
    EXPECT_THAT(Fb().Sql(restaurado, "SELECT id, nome FROM clientes ORDER BY id;"),
                ::testing::AllOf(HasSubstr("Ana"), HasSubstr("João")));
}

// A restore test that fails is an error, even when its tool printed something; the dump is still archived.
TEST_F(DumpFirebird, FailedRestoreTestIsAnError) {
    const std::string pasta = Fb().NovaPasta("restauro");
    Fb().CriaBanco(pasta + "A.FDB", "CREATE TABLE t (x int);");
    const std::string ferramentas = pasta_ / "gbak_falho/";
    // The script fails only when -r is the first argument and passes everything else to the real
    // gbak, so the backup succeeds and the restore test alone fails. It depends on the phase
    // putting -r first.
    EscreveArquivo(ferramentas + "gbak",
                   "#!/bin/sh\nif [ \"$1\" = -r ]; then echo 'gbak: ERROR:I/O error during \"open\" operation'; "
                   "echo 'gbak:Exiting before completion due to errors'; exit 1; fi\nexec /usr/bin/gbak \"$@\"\n");
    chmod((ferramentas + "gbak").c_str(), 0700);
    LinhaOrigemBanco origem = OrigemFb(pasta + "A.FDB", true);
    origem.banco_path_sgdb = ferramentas + "gbak";
    EXPECT_EQ(Executa({origem}), 1) << Log();
    // The four lines are the error, the details heading and the two lines printed by the script,
    // indented by 27 like other tool output.
    const auto bloco = LinhasDesde(LinhaFase("Erro no teste de restore! "), 4);
    ASSERT_EQ(bloco.size(), 4u) << Log();
    EXPECT_EQ(bloco[1], LinhaFase("Detalhes do Erro: "));
    EXPECT_EQ(bloco[2], std::string(27, ' ') + "gbak: ERROR:I/O error during \"open\" operation");
    EXPECT_EQ(bloco[3], std::string(27, ' ') + "gbak:Exiting before completion due to errors");
    EXPECT_THAT(NomesNoArquivo(), Contains(::testing::EndsWith("/A.FDB.gbk")));
}

}  // namespace
}  // namespace zel::teste
