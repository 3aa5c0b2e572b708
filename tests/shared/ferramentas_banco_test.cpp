// Database-tool discovery, the tool check and the listing filters (no server).
#include "shared/ferramentas_banco.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "shared/lista_bancos.h"
#include "support/test_files.h"
#include "support/temp_folder.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

void Executavel(const std::string& caminho, mode_t modo = 0755) {
    EscreveArquivo(caminho, "#!/bin/sh\nexit 0\n");
    // The mode is set after the file is written because chmod ignores the umask; a mode given at
    // creation could lose the group or other write bits that some cases depend on.
    chmod(caminho.c_str(), modo);
}

// Versions are ordered as numbers: sorted as text, "9.6" would come before "14". The folder "13"
// has no pg_dump and "extensoes" is not a version, so neither shows up in the list, and a root
// that does not exist gives an empty list instead of an error.
TEST(DescobertaFerramentas, PgDumpOfEveryInstalledVersionNewestFirst) {
    PastaTemporaria raiz;
    for (const char* versao : {"9.6", "12", "14", "10"}) Executavel(raiz / (std::string(versao) + "/bin/pg_dump"));
    fs::create_directories(raiz / "13/bin");  // a version without its client tools
    Executavel(raiz / "extensoes/bin/pg_dump");
    EXPECT_THAT(ObtemListaPgDump(raiz.Raiz()), ElementsAre(raiz / "14/bin/pg_dump", raiz / "12/bin/pg_dump",
                                                           raiz / "10/bin/pg_dump", raiz / "9.6/bin/pg_dump"));
    EXPECT_THAT(ObtemListaPgDump(raiz / "nada"), IsEmpty());
}

TEST(DescobertaFerramentas, MySQLDumpGbakAndSqlcmdFromTheFolders) {
    PastaTemporaria raiz;
    Executavel(raiz / "a/mysqldump");
    Executavel(raiz / "c/mysqldump");
    Executavel(raiz / "c/gbak");
    Executavel(raiz / "d/sqlcmd");
    fs::create_directories(raiz / "b");
    fs::create_directory_symlink(raiz / "a", raiz / "a2");  // the same folder twice, as /bin and /usr/bin
    // The order of this list is the order of the results. "a2" leads to the same file as "a", so
    // only the first spelling is kept, and "d" is left out so that the first sqlcmd search finds
    // nothing.
    const std::vector<std::string> pastas{raiz / "a", raiz / "b", raiz / "a2", raiz / "c"};
    EXPECT_THAT(ObtemListaMySQLDump(pastas), ElementsAre(raiz / "a/mysqldump", raiz / "c/mysqldump"));
    EXPECT_THAT(ObtemListaGbak(pastas), ElementsAre(raiz / "c/gbak"));
    EXPECT_THAT(ObtemListaSQLCmd(pastas), IsEmpty());
    // Unlike the other tools, sqlcmd comes back as its bare name and not as the path where it was
    // found.
    EXPECT_THAT(ObtemListaSQLCmd({raiz / "b", raiz / "d"}), ElementsAre("sqlcmd"));
}

// The packages of scripts/install_deps put the tools where Debian does.
TEST(DescobertaFerramentas, ToolsOfThisMachine) {
    const auto pgDump = ObtemListaPgDump();
    ASSERT_FALSE(pgDump.empty());
    EXPECT_THAT(pgDump.front(), ::testing::MatchesRegex("/usr/lib/postgresql/[0-9.]+/bin/pg_dump"));
    // psql is looked for in the folder of the pg_dump that was found, so the client and the dump
    // tool belong to the same installed version.
    EXPECT_TRUE(fs::exists(ProgramaVizinho(pgDump.front(), "psql")));
    EXPECT_THAT(ObtemListaMySQLDump(), ::testing::Contains("/usr/bin/mysqldump"));
    EXPECT_THAT(ObtemListaGbak(), ::testing::Contains("/usr/bin/gbak"));
    EXPECT_EQ(CaminhoGstat("/usr/bin/gbak"), "/usr/bin/fbstat");
}

// Each mode differs from 0755 in what matters: 0775 adds write for the group, 0757 adds write for
// others, and 0644 has no execute bit. A link is judged by the file it leads to. Folders, missing
// files, an empty path and a bare name absent from PATH are all reported as not found, not as
// refused.
TEST(VerificaFerramenta, OnlyRegularExecutablesThatOthersCannotChange) {
    PastaTemporaria raiz;
    Executavel(raiz / "bom", 0755);
    Executavel(raiz / "grupo", 0775);
    Executavel(raiz / "todos", 0757);
    Executavel(raiz / "sem_execucao", 0644);
    fs::create_directories(raiz / "pasta");
    fs::create_symlink(raiz / "bom", raiz / "atalho");
    struct Caso {
        std::string caminho;
        EstadoFerramenta estado;
    };
    const std::vector<Caso> casos = {
        {raiz / "bom", EstadoFerramenta::Confiavel},
        {raiz / "atalho", EstadoFerramenta::Confiavel},
        {raiz / "grupo", EstadoFerramenta::Insegura},
        {raiz / "todos", EstadoFerramenta::Insegura},
        {raiz / "sem_execucao", EstadoFerramenta::Insegura},
        {raiz / "pasta", EstadoFerramenta::NaoEncontrada},
        {raiz / "falta", EstadoFerramenta::NaoEncontrada},
        {"", EstadoFerramenta::NaoEncontrada},
        {"nao-existe-no-path-zel", EstadoFerramenta::NaoEncontrada},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.caminho);
        EXPECT_EQ(VerificaFerramenta(caso.caminho), caso.estado);
    }
    std::string resolvido;
    // A bare name is searched for in PATH, and the optional second argument receives the absolute
    // path that was found.
    EXPECT_EQ(VerificaFerramenta("sh", &resolvido), EstadoFerramenta::Confiavel);
    EXPECT_EQ(resolvido.front(), '/');
    EXPECT_EQ(MotivoFerramenta(EstadoFerramenta::NaoEncontrada), "não encontrado");
}

TEST(ExecutaFerramenta, VariablesReachTheChildAloneAndFailuresCarryTheLastLines) {
    // The variable must be absent beforehand, or the last check could not tell a leak from the
    // child into this process from a value that was already there.
    ASSERT_EQ(getenv("ZEL_SEGREDO_TESTE"), nullptr);
    const SaidaFerramenta certa =
        ExecutaFerramenta({"/bin/sh", "-c", "printf '%s' \"$ZEL_SEGREDO_TESTE\""}, {{"ZEL_SEGREDO_TESTE", "x y"}});
    EXPECT_TRUE(certa.Terminou());
    EXPECT_EQ(certa.texto, "x y");
    EXPECT_EQ(getenv("ZEL_SEGREDO_TESTE"), nullptr);

    // Fifteen lines are written and the failure text keeps the last ten, 6 to 15, joined by CRLF
    // with no break at the end.
    const std::vector<std::string> argv{"/bin/sh", "-c", "for i in $(seq 1 15); do echo linha $i; done; exit 3"};
    const SaidaFerramenta falha = ExecutaFerramenta(argv, {});
    EXPECT_FALSE(falha.Terminou());
    EXPECT_EQ(falha.codigoSaida, 3);
    EXPECT_EQ(TextoFalhaFerramenta(argv, falha),
              "linha 6\r\nlinha 7\r\nlinha 8\r\nlinha 9\r\nlinha 10\r\nlinha 11\r\n"
              "linha 12\r\nlinha 13\r\nlinha 14\r\nlinha 15");
    // With no output to quote, the message falls back to the program and its exit code; when the
    // process could not be created at all, it gives the command line.
    const std::vector<std::string> muda{"/bin/sh", "-c", "exit 2"};
    EXPECT_EQ(TextoFalhaFerramenta(muda, ExecutaFerramenta(muda, {})), "O programa /bin/sh terminou com o código 2.");
    const std::vector<std::string> falta{"/nao/existe/psql", "-l"};
    EXPECT_THAT(TextoFalhaFerramenta(falta, ExecutaFerramenta(falta, {})),
                ::testing::StartsWith("Não foi possivel criar o processo /nao/existe/psql -l ("));
}

// A client that never answers is killed at its limit; one that ends in time is read whole.
TEST(ExecutaFerramenta, KilledPastItsLimitAndReadWholeWithin) {
    // The exec puts sleep in the shell's own process, so killing that process leaves no separate
    // sleep behind holding the output open.
    const std::vector<std::string> preso{"/bin/sh", "-c", "echo conectando; exec sleep 60"};
    const auto inicio = std::chrono::steady_clock::now();
    const SaidaFerramenta parada = ExecutaFerramenta(preso, {}, std::chrono::seconds(1));
    // The limit is 1 second and the sleep 60, so 20 seconds leaves room for a slow machine and
    // still proves that the child was not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(20));
    EXPECT_TRUE(parada.prazoEsgotado);
    EXPECT_FALSE(parada.Terminou());
    EXPECT_EQ(parada.texto, "conectando\n");
    EXPECT_EQ(TextoFalhaFerramenta(preso, parada), "O programa /bin/sh não respondeu a tempo e foi encerrado.");

    // The pause between the two lines shows that reading goes on until the program ends, not just
    // until the first output arrives.
    const SaidaFerramenta rapida =
        ExecutaFerramenta({"/bin/sh", "-c", "echo a; sleep 0.3; echo b"}, {}, std::chrono::seconds(30));
    EXPECT_TRUE(rapida.Terminou());
    EXPECT_FALSE(rapida.prazoEsgotado);
    EXPECT_EQ(rapida.texto, "a\nb\n");
}

// CRLF counts as one break, and a lone CR or LF as one each. An empty line in the middle is kept,
// but the break at the end of the text adds none.
TEST(LinhasDoTexto, EveryLineBreakAndNoEmptyLastLine) {
    EXPECT_THAT(LinhasDoTexto("a\r\nb\nc\rd\n"), ElementsAre("a", "b", "c", "d"));
    EXPECT_THAT(LinhasDoTexto("a\n\nb"), ElementsAre("a", "", "b"));
    EXPECT_THAT(LinhasDoTexto(""), IsEmpty());
    EXPECT_THAT(UltimasLinhas({"1", "2", "3"}, 2), ElementsAre("2", "3"));
    EXPECT_THAT(UltimasLinhas({"1"}, 10), ElementsAre("1"));
}

// Names with "-", "(" and "+" are databases like any other; only the schemas without data are left out.
TEST(FiltrosDeBancos, KeepEveryRealNameAndDropOnlyTheClientsOwnLines) {
    const std::vector<std::string> mysql{"loja",
                                         "cad-2020",
                                         " a+b(1) ",
                                         "information_schema",
                                         "performance_schema",
                                         "mysql",
                                         "sys",
                                         "accounts",
                                         "",
                                         "mysql: Deprecated program name. It will be removed in a future release"};
    // The entry " a+b(1) " comes back without its outer blanks. "mysql" stays as a database, while
    // the client's warning that starts with "mysql:" is dropped.
    EXPECT_THAT(FiltraBancosMySQL(mysql), ElementsAre("loja", "cad-2020", "a+b(1)", "mysql", "sys", "accounts"));
    EXPECT_THAT(FiltraBancosPostgreSQL({"cad-2020", "postgres", "vendas (2)", "", "WARNING: aviso"}),
                ElementsAre("cad-2020", "postgres", "vendas (2)"));
    EXPECT_THAT(FiltraBancosSQLServer({"master", "loja-2020", "tempdb", "  "}),
                ElementsAre("master", "loja-2020", "tempdb"));
}

TEST(ListaBancos, MissingClientIsAnErrorWithItsPath) {
    PastaTemporaria raiz;
    Executavel(raiz / "pg_dump");
    Executavel(raiz / "mysqldump");
    std::string erro;
    EXPECT_THAT(ListaBancosPostgreSQL(raiz / "pg_dump", "127.0.0.1", 5432, "u", "s", erro), IsEmpty());
    // The slash binds tighter than the plus signs, so the path is built first and then joined to
    // the message. Only pg_dump exists in the folder, which makes the missing psql beside it the
    // error.
    EXPECT_EQ(erro, "Não foi possível conectar-se ao servidor. Executável \"" + raiz / "psql" + "\" não encontrado.");
    EXPECT_THAT(ListaBancosMySQL(raiz / "mysqldump", "127.0.0.1", 3306, "u", "s", erro), IsEmpty());
    EXPECT_EQ(erro, "Não foi possível conectar-se ao servidor. Executável \"" + raiz / "mysql" + "\" não encontrado.");
    EXPECT_THAT(ListaBancosSQLServer(raiz / "sqlcmd", "127.0.0.1", 0, "sa", "s", erro), IsEmpty());
    EXPECT_NE(erro.find("não encontrado"), std::string::npos);
    // With psql now present the check for the program passes, and the user name is the next thing
    // refused: one that starts with a dash could be read by the client as an option.
    Executavel(raiz / "psql");
    EXPECT_THAT(ListaBancosPostgreSQL(raiz / "pg_dump", "127.0.0.1", 5432, "-U", "s", erro), IsEmpty());
    EXPECT_EQ(erro, "Nome de usuário inválido: \"-U\".");
}

// Without a user there is no bare "-u", which would take the next argument as the user name.
TEST(ArgumentosServidorMySQL, UserOnlyWhenGiven) {
    EXPECT_THAT(ArgumentosServidorMySQL("127.0.0.1", "3306", "root"), ElementsAre("-h127.0.0.1", "-P3306", "-uroot"));
    EXPECT_THAT(ArgumentosServidorMySQL("127.0.0.1", "3306", ""), ElementsAre("-h127.0.0.1", "-P3306"));
}

// SQL Server addresses separate the port with a comma; port 0 means none was given, which leaves a
// named instance such as "servidor\SQLEXPRESS" untouched.
TEST(EnderecoSQLServer, PortOnlyWhenNotZero) {
    EXPECT_EQ(EnderecoSQLServer("127.0.0.1", 0), "127.0.0.1");
    EXPECT_EQ(EnderecoSQLServer("127.0.0.1", 1433), "127.0.0.1,1433");
    EXPECT_EQ(EnderecoSQLServer("servidor\\SQLEXPRESS", 0), "servidor\\SQLEXPRESS");
}

}  // namespace
}  // namespace zel::teste
