/*
 * Lists a server's databases by running the engine's own command-line client and reading its
 * output. Each ListaBancos function picks the client, has PodeListar check it and the user name,
 * runs the matching ListDatabases function, and filters the lines into names. ExecutaLista does
 * the running for all three engines, under one time limit. The erro text carries the outcome
 * between the steps: empty means success, so an empty list with an empty erro is a server that
 * showed no names. Passwords travel in the client's environment, not in its arguments.
 */
#include "shared/lista_bancos.h"

#include <chrono>
#include <map>

#include "shared/ferramentas_banco.h"
#include "shared/text.h"

namespace zel {

namespace {

// Template databases are left out by the query itself, so the PostgreSQL filter needs no exclusion
// list.
constexpr const char* kConsultaPostgreSQL =
    "SELECT pg_database.datname FROM pg_database WHERE pg_database.datistemplate = false ORDER BY "
    "pg_database.datname;";
// NOCOUNT stops the "rows affected" line, which the filter would otherwise take for a database
// name. State 0 is ONLINE, so databases that are offline or being restored are not listed.
constexpr const char* kConsultaSQLServer =
    "SET NOCOUNT ON; Select name From master.sys.databases where state = 0 order by name";

std::string SemConexao(const std::string& cliente, EstadoFerramenta estado) {
    return "Não foi possível conectar-se ao servidor. Executável " + Aspas(cliente) + " " + MotivoFerramenta(estado) +
           ".";
}

// A client's own notice on its error output ("mysql: Deprecated program name...", "WARNING: ...").
bool AvisoDoCliente(const std::string& linha, const std::string& cliente) {
    // rfind with position 0 is a prefix test. The client's name must match exactly, while
    // "WARNING:" matches in any letter case.
    return linha.rfind(cliente + ":", 0) == 0 || Maiusculas(linha).rfind("WARNING:", 0) == 0;
}

// Keeps the client's order. Exclusions compare the whole trimmed line, case included.
std::vector<std::string> Filtra(const std::vector<std::string>& linhas, const std::string& cliente,
                                const std::vector<std::string>& excluidos) {
    std::vector<std::string> nomes;
    for (const std::string& bruta : linhas) {
        const std::string linha = Trim(bruta);
        if (linha.empty() || AvisoDoCliente(linha, cliente)) continue;
        bool excluido = false;
        for (const std::string& nome : excluidos) excluido = excluido || linha == nome;
        if (!excluido) nomes.push_back(linha);
    }
    return nomes;
}

// A listing that hangs (a server that accepts and never answers) must not hold the window or the run.
constexpr std::chrono::seconds kPrazoListagem{60};

std::vector<std::string> ExecutaLista(const std::vector<std::string>& argv,
                                      const std::map<std::string, std::string>& ambiente, std::string& erro) {
    // Cleared first because the callers judge the run by erro alone.
    erro.clear();
    const SaidaFerramenta saida = ExecutaFerramenta(argv, ambiente, kPrazoListagem);
    // The output of a failed run goes into the error text and is never returned as lines, so an
    // error message can't pass for a database name.
    if (!saida.Terminou()) {
        erro = TextoFalhaFerramenta(argv, saida);
        return {};
    }
    return LinhasDoTexto(saida.texto);
}

// Checks the client and the user before a listing; false with the error text. resolvido: the client's path (a
// bare name found in PATH).
bool PodeListar(const std::string& cliente, const std::string& usuario, std::string& resolvido, std::string& erro) {
    erro.clear();
    // The callers run the path filled in here, not the name they passed, so the file checked is
    // the file started.
    const EstadoFerramenta estado = VerificaFerramenta(cliente, &resolvido);
    if (estado != EstadoFerramenta::Confiavel) {
        erro = SemConexao(cliente, estado);
        return false;
    }
    // An empty user passes this check.
    if (NomePareceOpcao(usuario)) {
        erro = "Nome de usuário inválido: " + Aspas(usuario) + ".";
        return false;
    }
    return true;
}

}  // namespace

bool NomePareceOpcao(const std::string& nome) {
    return !nome.empty() && nome[0] == '-';
}

std::vector<std::string> ArgumentosServidorMySQL(const std::string& host, const std::string& porta,
                                                 const std::string& usuario) {
    // Values are joined to their flags, as in "-hlocalhost" and "-P3306", so each stays one
    // argument whatever it starts with.
    std::vector<std::string> argumentos{"-h" + host, "-P" + porta};
    if (!usuario.empty()) argumentos.push_back("-u" + usuario);
    return argumentos;
}

std::string EnderecoSQLServer(const std::string& host, int porta) {
    // Port 0 becomes "0", the text the other overload tests for.
    return EnderecoSQLServer(host, std::to_string(porta));
}

std::string EnderecoSQLServer(const std::string& host, const std::string& porta) {
    // sqlcmd separates the port with a comma: "srv" and "1433" give "srv,1433", while port "0"
    // leaves "srv" alone, as a named instance needs.
    return porta == "0" ? host : host + "," + porta;
}

std::vector<std::string> FiltraBancosPostgreSQL(const std::vector<std::string>& linhas) {
    return Filtra(linhas, "psql", {});
}

std::vector<std::string> FiltraBancosMySQL(const std::vector<std::string>& linhas) {
    // The "mysql" and "sys" schemas are not excluded and stay in the list.
    return Filtra(linhas, "mysql", {"information_schema", "performance_schema"});
}

std::vector<std::string> FiltraBancosSQLServer(const std::vector<std::string>& linhas) {
    return Filtra(linhas, "sqlcmd", {});
}

// -X skips the user's psqlrc, whose settings could change the output. The user goes in PGUSER, so
// it is never read from the command line.
std::vector<std::string> PsqlListDatabases(const std::string& psql, const std::string& host, const std::string& porta,
                                           const std::string& usuario, const std::string& senha, std::string& erro) {
    // -w: never asks for a password; -A -t: one bare name per line; the maintenance database "postgres" is always
    // there to connect to.
    return ExecutaLista(
        {psql, "-X", "-w", "-A", "-t", "-h", host, "-p", porta, "-d", "postgres", "-c", kConsultaPostgreSQL},
        {{"PGUSER", usuario}, {"PGPASSWORD", senha}}, erro);
}

std::vector<std::string> MySQLListDatabases(const std::string& mysql, const std::string& host, const std::string& porta,
                                            const std::string& usuario, const std::string& senha, std::string& erro) {
    std::map<std::string, std::string> ambiente;
    // With an empty password no variable is added, whereas the other two clients get theirs even
    // when it is empty.
    if (!senha.empty()) ambiente["MYSQL_PWD"] = senha;
    // -N -B -r: one raw name per line, no header.
    std::vector<std::string> argv{mysql};
    // The temporary vector lives until the loop ends, so its strings can be moved out.
    for (std::string& argumento : ArgumentosServidorMySQL(host, porta, usuario)) argv.push_back(std::move(argumento));
    argv.insert(argv.end(), {"-N", "-B", "-r", "-e", "show databases;"});
    return ExecutaLista(argv, ambiente, erro);
}

// -Q runs the query and exits, where -q would leave the client waiting for input. The user is a
// separate argument after -U, which is why a name starting with "-" has to be refused before this
// call.
std::vector<std::string> MSSQLListDatabases(const std::string& sqlcmd, const std::string& host,
                                            const std::string& porta, const std::string& usuario,
                                            const std::string& senha, std::string& erro) {
    // -b: an error ends the client with a non-zero status; -h -1 -W: bare names, no header.
    return ExecutaLista(
        {sqlcmd, "-S", EnderecoSQLServer(host, porta), "-U", usuario, "-b", "-h", "-1", "-W", "-Q", kConsultaSQLServer},
        {{"SQLCMDPASSWORD", senha}}, erro);
}

// Exceptions from the helpers end up in erro, so callers have one place to look for a failure.
std::vector<std::string> ListaBancosPostgreSQL(const std::string& ferramenta, const std::string& host, int porta,
                                               const std::string& usuario, const std::string& senha,
                                               std::string& erro) {
    try {
        const std::string psql = ProgramaVizinho(ferramenta, "psql");
        std::string cliente;
        // PodeListar has already written the reason to erro.
        if (!PodeListar(psql, usuario, cliente, erro)) return {};
        const auto linhas = PsqlListDatabases(cliente, host, std::to_string(porta), usuario, senha, erro);
        return erro.empty() ? FiltraBancosPostgreSQL(linhas) : std::vector<std::string>{};
    } catch (const std::exception& e) {
        erro = e.what();
        return {};
    }
}

std::vector<std::string> ListaBancosMySQL(const std::string& ferramenta, const std::string& host, int porta,
                                          const std::string& usuario, const std::string& senha, std::string& erro) {
    try {
        const std::string mysql = ProgramaVizinho(ferramenta, "mysql");
        std::string cliente;
        if (!PodeListar(mysql, usuario, cliente, erro)) return {};
        const auto linhas = MySQLListDatabases(cliente, host, std::to_string(porta), usuario, senha, erro);
        // A failed run skips the filter and gives an empty list.
        return erro.empty() ? FiltraBancosMySQL(linhas) : std::vector<std::string>{};
    } catch (const std::exception& e) {
        erro = e.what();
        return {};
    }
}

std::vector<std::string> ListaBancosSQLServer(const std::string& ferramenta, const std::string& host, int porta,
                                              const std::string& usuario, const std::string& senha, std::string& erro) {
    try {
        // Unlike the other engines, no neighbouring program is looked up: the configured tool is
        // itself the client.
        const std::string sqlcmd = ferramenta.empty() ? "sqlcmd" : ferramenta;
        std::string cliente;
        if (!PodeListar(sqlcmd, usuario, cliente, erro)) return {};
        const auto linhas = MSSQLListDatabases(cliente, host, std::to_string(porta), usuario, senha, erro);
        return erro.empty() ? FiltraBancosSQLServer(linhas) : std::vector<std::string>{};
    } catch (const std::exception& e) {
        erro = e.what();
        return {};
    }
}

}  // namespace zel
