// SQL Server through a stand-in sqlcmd that records what it receives; and bad input of every engine, each one error
// with the tool's lines while the next source still runs.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "bancos_fixture.h"
#include "shared/ferramentas_banco.h"
#include "support/test_files.h"
#include "support/ports.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The spaces, the single quotes and the sqlcmd variable reference would change if a shell or
// sqlcmd expanded the text, so finding this exact value in the tool's environment shows that it
// was passed untouched.
constexpr const char* kSenhaSql = "S3nh@ 'x' $(SQLCMDPASSWORD)";

// Lists master, loja-2020, o'brien]x and tempdb; answers the version; writes the backup file named in the statement;
// refuses a wrong password, the database "falha" and tempdb as a real server does.
constexpr const char* kSqlcmd = R"PY(#!/usr/bin/python3
import json, os, sys
args = sys.argv[1:]
with open(sys.argv[0] + ".log", "a") as f:
    f.write(json.dumps({"args": args, "senha": os.environ.get("SQLCMDPASSWORD")}) + "\n")
if os.environ.get("SQLCMDPASSWORD") != SENHA:
    print("Sqlcmd: Error: Microsoft ODBC Driver 18 for SQL Server : Login failed for user 'sa'.")
    sys.exit(1)
q = args[args.index("-Q") + 1]
if "master.sys.databases" in q:
    print("master\nloja-2020\no'brien]x\ntempdb")
elif "SERVERPROPERTY" in q:
    print("versao\n------------\n16.0.1000.6\n\n(1 rows affected)")
elif q.startswith("BACKUP DATABASE ["):
    fim = q.rindex("] TO DISK = N'")
    nome = q[len("BACKUP DATABASE ["):fim].replace("]]", "]")
    caminho = q[fim + len("] TO DISK = N'"):-1].replace("''", "'")
    if nome == "falha":
        print("Msg 3201, Level 16, State 1, Server sql, Line 1\nCannot open backup device.\n"
              "Msg 3013, Level 16, State 1, Server sql, Line 1\nBACKUP DATABASE is terminating abnormally.")
        sys.exit(1)
    if nome == "tempdb":
        print("Msg 3147, Level 16, State 3, Server sql, Line 1\n"
              "Backup and restore operations are not allowed on database tempdb.")
        sys.exit(1)
    with open(caminho, "w") as f:
        f.write("backup de " + nome)
    print("Processed 100 pages for database '" + nome + "'.\nBACKUP DATABASE successfully processed 100 pages.")
else:
    sys.exit(2)
)PY";

// Runs the phase with the script in place of sqlcmd, so these tests need no SQL Server. The script
// appends its arguments and password to a log beside itself, and the tests read them back through
// Chamadas.
class DumpSQLServer : public BancosTeste {
protected:
    void SetUp() override {
        BancosTeste::SetUp();
        sqlcmd_ = pasta_ / "mssql/sqlcmd";
        std::string script = kSqlcmd;
        // The script compares against SENHA but doesn't define it. The definition goes right after
        // the first newline, which keeps the #! line first and still precedes its use; the JSON
        // form of this password is also a valid Python string.
        script.insert(script.find('\n') + 1, "SENHA = " + nlohmann::json(kSenhaSql).dump() + "\n");
        EscreveArquivo(sqlcmd_, script);
        chmod(sqlcmd_.c_str(), 0700);
    }
    // An empty banco asks for all databases. The port is passed on as given, so 0 can be used to
    // test the host without a port.
    LinhaOrigemBanco Origem(const std::string& banco, int porta) const {
        LinhaOrigemBanco o;
        o.banco_sgbd = kSqlServer;
        o.banco_path_sgdb = sqlcmd_;
        o.banco_host = "127.0.0.1";
        o.banco_porta = porta;
        o.banco_login = "sa";
        o.banco_senha = kSenhaSql;
        o.banco_banco = banco;
        o.banco_teste_restore = "N";
        o.banco_backup_todos = banco.empty() ? "S" : "N";
        return o;
    }
    // Each call is one line, because JSON escapes line breaks inside its strings. The script logs
    // before it checks the password, so refused calls are listed too.
    std::vector<nlohmann::json> Chamadas() const {
        std::vector<nlohmann::json> chamadas;
        for (const std::string& linha : LinhasDoTexto(LeArquivo(sqlcmd_ + ".log")))
            chamadas.push_back(nlohmann::json::parse(linha));
        return chamadas;
    }
    std::string sqlcmd_;
};

TEST_F(DumpSQLServer, AllDatabasesBackedUpWithQuotedNamesAndThePasswordInTheEnvironment) {
    // The script refuses to back up tempdb, so zero errors means that this database is either not
    // tried or not counted as a failure.
    EXPECT_EQ(Executa({Origem("", 1433)}), 0) << Log();

    const std::string pasta = Trabalho() + "/arquivos/bancos/127.0.0.1_1433/";
    // Positions follow the order in which the script lists the names: master, loja-2020, o'brien]x
    // and tempdb, so loja-2020 is 2 of 4.
    const auto bloco = LinhasDesde(LinhaFase("Copiando banco: SQL Server - \"127.0.0.1:loja-2020\" 2 de 4"), 4);
    ASSERT_EQ(bloco.size(), 4u) << Log();
    // The script answers with a column title, a dashed line and a row count around the version;
    // only the value may reach the log.
    EXPECT_EQ(bloco[1], "     Versão do banco: 16.0.1000.6");
    // The script writes "backup de " (10 characters) and the name loja-2020 (9), hence 19 bytes.
    EXPECT_EQ(bloco[2], LinhaFase("Tamanho do arquivo de backup: 19 bytes"));
    EXPECT_EQ(bloco[3], LinhaFase("Sucesso na cópia SQL Server"));
    EXPECT_TRUE(TemLinha("\"127.0.0.1:tempdb\" 4 de 4"));

    // The loop would pass without ever meeting the quoted name, so this flag makes sure that the
    // statement was really sent.
    bool backupAspas = false;
    for (const nlohmann::json& chamada : Chamadas()) {
        const auto args = chamada["args"].get<std::vector<std::string>>();
        EXPECT_EQ(chamada["senha"], kSenhaSql);
        // Stops the test before the fixed positions below are read from a shorter list.
        ASSERT_GE(args.size(), 4u);
        EXPECT_EQ(args[0], "-S");
        // sqlcmd takes the port after a comma, not after a colon.
        EXPECT_EQ(args[1], "127.0.0.1,1433");
        EXPECT_EQ(args[2], "-U");
        EXPECT_EQ(args[3], "sa");
        for (const std::string& a : args) EXPECT_THAT(a, Not(HasSubstr("S3nh@")));
        // Two quoting rules meet in one statement: "]" is doubled inside the brackets and "'"
        // inside the string. So o'brien]x appears as [o'brien]]x] for the database and as
        // o''brien]x.bak in the path.
        if (args.back() == "BACKUP DATABASE [o'brien]]x] TO DISK = N'" + pasta + "o''brien]x.bak'") {
            backupAspas = true;
            // With -b sqlcmd ends with an error code when a statement fails, which lets the phase
            // notice it; -x turns off variable substitution, so $(...) in a name stays plain text.
            EXPECT_THAT(args, ElementsAre("-S", "127.0.0.1,1433", "-U", "sa", "-b", "-x", "-Q", args.back()));
        }
    }
    EXPECT_TRUE(backupAspas);
    EXPECT_EQ(getenv("SQLCMDPASSWORD"), nullptr);

    // The files stay in the work folder for the final compression; tempdb has none and is not archived.
    const std::string noArquivo = TrabalhoNoArquivo() + "/arquivos/bancos/127.0.0.1_1433/";
    EXPECT_THAT(NomesNoArquivo(), Contains(noArquivo + "loja-2020.bak"));
    EXPECT_THAT(NomesNoArquivo(), Contains(noArquivo + "o'brien]x.bak"));
    EXPECT_THAT(NomesNoArquivo(), Contains(noArquivo + "master.bak"));
    EXPECT_THAT(NomesNoArquivo(), Not(Contains(noArquivo + "tempdb.bak")));
    // Unlike the PostgreSQL dumps, this file can still be read from the work folder after the run.
    EXPECT_EQ(LeArquivo(pasta + "loja-2020.bak"), "backup de loja-2020");
}

TEST_F(DumpSQLServer, PortZeroIsTheHostAloneAndAFailedBackupShowsItsLines) {
    // The script refuses falha and accepts vendas, so one row gives one error and one good copy.
    EXPECT_EQ(Executa({Origem("falha,vendas", 0)}), 1) << Log();
    for (const nlohmann::json& chamada : Chamadas()) EXPECT_EQ(chamada["args"][1], "127.0.0.1");
    // The six lines are the error, the details heading and the four lines of the tool. Checking
    // the first and last tool lines shows that the output was neither cut nor reordered.
    const auto bloco = LinhasDesde(LinhaFase("Erro na cópia SQL Server!"), 6);
    ASSERT_EQ(bloco.size(), 6u) << Log();
    EXPECT_EQ(bloco[1], LinhaFase("Detalhes do Erro: "));
    EXPECT_EQ(bloco[2], std::string(27, ' ') + "Msg 3201, Level 16, State 1, Server sql, Line 1");
    EXPECT_EQ(bloco[5], std::string(27, ' ') + "BACKUP DATABASE is terminating abnormally.");
    // The success line can only come from vendas, so the failure before it didn't end the row.
    EXPECT_TRUE(TemLinha(LinhaFase("Sucesso na cópia SQL Server")));
}

// Each bad source is one error with the tool's own words, and the good source after them is copied.
TEST_F(BancosTeste, BadInputIsOneErrorEachAndTheNextSourceRuns) {
    Pg().Sql("postgres", "DROP DATABASE IF EXISTS boa");
    Pg().Sql("postgres", "CREATE DATABASE boa");
    // Nothing listens on this port, so connections are refused at once.
    const int fechada = PortaFechada();
    const std::string inseguro = pasta_ / "inseguro/pg_dump";
    EscreveArquivo(inseguro, "#!/bin/sh\nexit 0\n");
    // The mode is set with chmod because the umask doesn't reduce it there. Write permission for
    // others is what the phase must refuse; the script itself would end with success.
    chmod(inseguro.c_str(), 0777);

    // A bad source with the fragments its failure must leave in the log; nome only labels the
    // trace when a check fails.
    struct Caso {
        const char* nome;
        LinhaOrigemBanco origem;
        std::vector<std::string> trechos;
    };
    std::vector<Caso> casos;
    {
        LinhaOrigemBanco o = OrigemPg("boa");
        o.banco_senha = "errada";
        casos.push_back({"senha errada", o, {"Erro na cópia PostgreSQL!", "password authentication failed"}});
    }
    {
        // With no name given, the wrong password already fails while the databases are listed. Two
        // messages are logged, yet the source counts as one error.
        LinhaOrigemBanco o = OrigemPg("");
        o.banco_senha = "errada";
        casos.push_back({"senha errada, todos os bancos",
                         o,
                         {"Erro de conexão \"", "password authentication failed", "Nenhum banco selecionado!"}});
    }
    {
        LinhaOrigemBanco o = OrigemMy("loja", true);
        // The path has to be absent on the machine, as the message must come from the missing tool
        // and not from the server.
        o.banco_path_sgdb = "/nao/existe/mysqldump";
        casos.push_back({"ferramenta ausente",
                         o,
                         {"Erro ao copiar banco: MySQL - \"127.0.0.1:loja\", executável \"/nao/existe/mysqldump\" "
                          "não encontrado!"}});
    }
    {
        LinhaOrigemBanco o = OrigemPg("boa");
        o.banco_path_sgdb = inseguro;
        casos.push_back({"ferramenta que outros alteram", o, {"executável \"" + inseguro + "\" recusado"}});
    }
    {
        LinhaOrigemBanco o = OrigemPg("boa");
        o.banco_porta = fechada;
        casos.push_back({"servidor parado", o, {"Erro na cópia PostgreSQL!", "Connection refused"}});
    }
    {
        LinhaOrigemBanco o = OrigemMy("", false);
        o.banco_porta = fechada;
        casos.push_back(
            {"servidor parado, todos os bancos",
             o,
             {"Erro de conexão \"ERROR 2002 (HY000): Can't connect to server", "Nenhum banco selecionado!"}});
    }
    {
        LinhaOrigemBanco o = OrigemMy("nao_existe", true);
        casos.push_back({"banco inexistente MySQL", o, {"Erro na cópia MySQL!", "Unknown database"}});
    }
    {
        LinhaOrigemBanco o = OrigemFb(Fb().PastaBancos() + "nao_existe.fdb", false);
        casos.push_back({"banco inexistente Firebird",
                         o,
                         {"Erro na copia Firebird!", "gbak: ERROR:I/O error during \"open\" operation"}});
    }
    {
        // A file of this test's own, so nothing else on the machine can make it exist.
        LinhaOrigemBanco o = OrigemPg("--file=" + pasta_ / "x");
        // Given to pg_dump as a plain argument, this name would be read as its output option and
        // create the file x. The last check of the test confirms that no such file appeared.
        casos.push_back({"nome como opção", o, {"nome de banco ou de usuário começando com \"-\" não é aceito!"}});
    }
    {
        LinhaOrigemBanco o = OrigemMy("loja", true);
        // The same rule applies to the login: mysqldump would read this text as an option choosing
        // root.
        o.banco_login = "-uroot";
        casos.push_back({"usuário como opção", o, {"\"127.0.0.1:loja\", nome de banco ou de usuário começando"}});
    }

    std::vector<LinhaOrigemBanco> origens;
    for (const Caso& caso : casos) origens.push_back(caso.origem);
    // The good source goes last, so its copy shows that none of the failures before it stopped the
    // run.
    origens.push_back(OrigemPg("boa"));
    // One error is expected per case: the ten cases give 10 from eleven sources. A new case raises
    // the expected total by itself, but it must fail exactly once.
    EXPECT_EQ(Executa(origens), static_cast<int>(casos.size())) << Log();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        for (const std::string& trecho : caso.trechos) EXPECT_TRUE(TemLinha(trecho)) << trecho << "\n" << Log();
    }
    EXPECT_EQ(Linhas().back(), "Fim da cópia dos bancos de dados: " + std::to_string(casos.size()) + " erros.");
    EXPECT_TRUE(TemLinha(LinhaFase("Sucesso na cópia PostgreSQL")));
    EXPECT_THAT(NomesNoArquivo(), Contains(::testing::EndsWith("/boa.backup")));
    EXPECT_FALSE(fs::exists(pasta_ / "x"));
}

}  // namespace
}  // namespace zel::teste
