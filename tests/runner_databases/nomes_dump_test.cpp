// Dump names, tool arguments and the judgement of tool runs (no server).
#include <gmock/gmock.h>

#include "task_runner/dump_bancos.h"

namespace zel::teste {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// There is no trailing slash here, so the expected paths below add "/arquivos/bancos/" themselves.
constexpr const char* kTrabalho = "/tmp/ZelBackup/Tarefa_16122025093000";

TEST(NomesDump, OneFolderPerServerInsideTheArchiveTree) {
    const std::string bancos = std::string(kTrabalho) + "/arquivos/bancos/";
    struct Caso {
        std::string host;
        int porta;
        std::string banco, base;
    };
    // The percent sign is escaped along with the slash, which keeps different database names from
    // meeting in one file name: "50%/b" gives "50%25%2Fb". With its slashes encoded, "../../x" is
    // a single path component and stays in the server's folder.
    const std::vector<Caso> casos = {
        {"127.0.0.1", 5432, "vendas", bancos + "127.0.0.1_5432/vendas"},
        // Run together, these two servers gave one name ("127.0.0.15432").
        {"127.0.0.15", 432, "vendas", bancos + "127.0.0.15_432/vendas"},
        {"db.local", 3306, "cad-2020", bancos + "db.local_3306/cad-2020"},
        {"db.local", 3306, "../../x", bancos + "db.local_3306/..%2F..%2Fx"},
        {"db.local", 3306, "50%/b", bancos + "db.local_3306/50%25%2Fb"},
        {"a/b", 1, "x", bancos + "a%2Fb_1/x"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.host + " " + caso.banco);
        const NomesDump nomes = NomesDumpServidor(kTrabalho, caso.host, caso.porta, caso.banco);
        EXPECT_EQ(nomes.base, caso.base);
        // The folder is the base cut just after its last slash: ".../db.local_3306/cad-2020" gives
        // ".../db.local_3306/".
        EXPECT_EQ(nomes.pasta, caso.base.substr(0, caso.base.rfind('/') + 1));
    }
}

TEST(NomesDump, FirebirdKeepsTheServerPath) {
    const std::string servidor = std::string(kTrabalho) + "/arquivos/bancos/localhost_3050/";
    struct Caso {
        std::string banco, pasta, base;
    };
    // Here slashes separate real folders, so two A.FDB files from different places stay apart.
    // Backslashes count as separators and the drive colon is dropped. A name without a folder
    // lands directly in the server's folder. In "/srv/../../etc/x.fdb" the second ".." is already
    // at the root and changes nothing, which leaves "etc/x.fdb".
    const std::vector<Caso> casos = {
        {"/srv/dados/A.FDB", servidor + "srv/dados/", servidor + "srv/dados/A.FDB"},
        {"/outra/A.FDB", servidor + "outra/", servidor + "outra/A.FDB"},
        {"C:\\Dados\\EMPRESA.FDB", servidor + "C/Dados/", servidor + "C/Dados/EMPRESA.FDB"},
        {"employee", servidor, servidor + "employee"},
        {"/srv/../../etc/x.fdb", servidor + "etc/", servidor + "etc/x.fdb"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.banco);
        const NomesDump nomes = NomesDumpFirebird(kTrabalho, "localhost", 3050, caso.banco);
        EXPECT_EQ(nomes.pasta, caso.pasta);
        EXPECT_EQ(nomes.base, caso.base);
    }
    // A relative path that climbs above its start is refused, and so is one that leaves no file
    // name: "/srv/.." resolves to the bare root.
    for (const char* invalido : {"../x.fdb", "/", "dados/../../x.fdb", "/srv/.."}) {
        SCOPED_TRACE(invalido);
        EXPECT_THROW(NomesDumpFirebird(kTrabalho, "localhost", 3050, invalido), std::runtime_error);
    }
}

TEST(ComandosDump, SqlServerStatementQuotesNameAndPath) {
    EXPECT_EQ(ComandoBackupSQLServer("vendas", "/w/vendas.bak"), "BACKUP DATABASE [vendas] TO DISK = N'/w/vendas.bak'");
    // Inside brackets only "]" needs doubling, and inside the N'...' literal only the quote does.
    // The name therefore stays one identifier up to the final "]", and the text after "a]" never
    // becomes a statement.
    EXPECT_EQ(ComandoBackupSQLServer("a]; DROP DATABASE x; --", "/w/o'brien.bak"),
              "BACKUP DATABASE [a]]; DROP DATABASE x; --] TO DISK = N'/w/o''brien.bak'");
}

TEST(ComandosDump, PostgreSQLDatabaseIsAlwaysAConnectionValue) {
    EXPECT_EQ(ConexaoBancoPostgreSQL("vendas"), "dbname='vendas'");
    // Unquoted, this name would be read as connection settings and lead to another host; quoted,
    // it is just an odd database name.
    EXPECT_EQ(ConexaoBancoPostgreSQL("host=outro dbname=x"), "dbname='host=outro dbname=x'");
    // Quote and backslash each get a backslash in front: a'b\c becomes a\'b\\c.
    EXPECT_EQ(ConexaoBancoPostgreSQL("a'b\\c"), "dbname='a\\'b\\\\c'");
}

TEST(ComandosDump, GbakSkipsDatabaseTriggersFromOds11_1) {
    struct Caso {
        const char* versao;
        bool semGatilhos;
    };
    // The switch starts at 11.1. "11,0" is understood as a number below that, while an empty,
    // blank or unreadable version is treated like a recent one and gets the switch.
    for (const Caso& caso : std::vector<Caso>{{"10.1", false},
                                              {"11.0", false},
                                              {"11,0", false},
                                              {"11.1", true},
                                              {"11.2", true},
                                              {"12.0", true},
                                              {"", true},
                                              {" ", true},
                                              {"doze", true}}) {
        SCOPED_TRACE(caso.versao);
        std::vector<std::string> esperado{"-b", "-G", "-t", "-v"};
        if (caso.semGatilhos) esperado.push_back("-nodbtriggers");
        // The order counts: switches first, then the source as host/port:path, then the target,
        // which is the base name plus ".gbk".
        esperado.push_back("db.local/3050:/srv/A.FDB");
        esperado.push_back("/w/A.FDB.gbk");
        EXPECT_THAT(ArgumentosGbak("db.local", 3050, "/srv/A.FDB", "/w/A.FDB", caso.versao),
                    ElementsAreArray(esperado));
    }
}

TEST(ComandosDump, OdsVersionFromTheStatisticsHeader) {
    const std::string cabecalho =
        "\nDatabase \"/srv/A.FDB\"\nGstat execution time Wed Dec 16 16:00:25 2026\n\nDatabase header page "
        "information:\n\tFlags\t\t\t0\n\tPage size\t\t8192\n\tODS version\t\t12.0\n\tOldest transaction\t5\n";
    // The label is asked for in capitals but matches the header's mixed case, and the tabs before
    // the value are dropped.
    EXPECT_EQ(ValorInformacaoBanco(cabecalho, "ODS VERSION"), "12.0");
    EXPECT_EQ(ValorInformacaoBanco(cabecalho, "PAGE SIZE"), "8192");
    EXPECT_EQ(ValorInformacaoBanco(cabecalho, "NEXT TRANSACTION"), "");
    // An error text can contain the label with no value after it. That gives a single blank
    // instead of an empty string; the gbak test above shows that both lead to the same arguments.
    EXPECT_EQ(ValorInformacaoBanco("unsupported on-disk structure... Wrong ODS version", "ODS VERSION"), " ");
    EXPECT_EQ(ValorInformacaoBanco("", "ODS VERSION"), "");
}

// A run counts only when the tool ended with status 0: output alone is not success.
TEST(ExecutaComandoRetornoMemo, NeedsStatusZeroAndOutput) {
    struct Caso {
        const char* script;
        bool certo;
    };
    // The last case ends with status 0 and prints something, yet fails because the output is
    // itself an error report from the tool.
    for (const Caso& caso : std::vector<Caso>{{"echo pronto", true},
                                              {"echo gbak:finishing, closing; exit 1", false},
                                              {"exit 0", false},
                                              {"echo 'Sqlcmd: Erro: falhou'", false}}) {
        SCOPED_TRACE(caso.script);
        std::vector<std::string> linhas;
        EXPECT_EQ(ExecutaComandoRetornoMemo({"/bin/sh", "-c", caso.script}, {}, linhas), caso.certo);
    }
    std::vector<std::string> linhas;
    EXPECT_FALSE(ExecutaComandoRetornoMemo({"/bin/sh", "-c", "seq 1 12; exit 2"}, {}, linhas));
    EXPECT_THAT(linhas, ElementsAre("3", "4", "5", "6", "7", "8", "9", "10", "11", "12"));
    // The vector still holds ten lines from the run above, so this also checks that a tool that
    // cannot start leaves no old output behind.
    EXPECT_FALSE(ExecutaComandoRetornoMemo({"/nao/existe/gbak"}, {}, linhas));
    EXPECT_TRUE(linhas.empty());
}

}  // namespace
}  // namespace zel::teste
