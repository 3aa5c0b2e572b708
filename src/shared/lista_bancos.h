#pragma once
// The databases of a server, asked through the engine's command-line client (for sources that back up all
// databases, and for the task editor's picker and connection test).
#include <string>
#include <vector>

namespace zel {

// Each returns the server's databases in the client's order, with the erro text empty; on failure (client missing
// or refused, login refused, server unreachable) an empty list and erro says why, with the client's last lines.
// ferramenta: the dump tool; the client is "psql" / "mysql" in its folder, and for SQL Server the tool itself
// ("sqlcmd" when empty).
std::vector<std::string> ListaBancosPostgreSQL(const std::string& ferramenta, const std::string& host, int porta,
                                               const std::string& usuario, const std::string& senha, std::string& erro);
std::vector<std::string> ListaBancosMySQL(const std::string& ferramenta, const std::string& host, int porta,
                                          const std::string& usuario, const std::string& senha, std::string& erro);
std::vector<std::string> ListaBancosSQLServer(const std::string& ferramenta, const std::string& host, int porta,
                                              const std::string& usuario, const std::string& senha, std::string& erro);

// The client runs: every output line of a run that ended well, else no line and the error.
std::vector<std::string> PsqlListDatabases(const std::string& psql, const std::string& host, const std::string& porta,
                                           const std::string& usuario, const std::string& senha, std::string& erro);
std::vector<std::string> MySQLListDatabases(const std::string& mysql, const std::string& host, const std::string& porta,
                                            const std::string& usuario, const std::string& senha, std::string& erro);
std::vector<std::string> MSSQLListDatabases(const std::string& sqlcmd, const std::string& host,
                                            const std::string& porta, const std::string& usuario,
                                            const std::string& senha, std::string& erro);

// Database names from the clients' lines: trimmed, empty lines and the clients' own notices dropped, and for MySQL
// the two schemas that hold no data (information_schema, performance_schema).
std::vector<std::string> FiltraBancosPostgreSQL(const std::vector<std::string>& linhas);
std::vector<std::string> FiltraBancosMySQL(const std::vector<std::string>& linhas);
std::vector<std::string> FiltraBancosSQLServer(const std::vector<std::string>& linhas);

// The SQL Server address: the host (maybe with an instance name), then "," and the port when it is not 0.
std::string EnderecoSQLServer(const std::string& host, int porta);
std::string EnderecoSQLServer(const std::string& host, const std::string& porta);

// The MySQL clients' server arguments: -h<host> -P<port>, and -u<user> only when there is a user (a bare "-u" would
// take the next argument as the user name).
std::vector<std::string> ArgumentosServidorMySQL(const std::string& host, const std::string& porta,
                                                 const std::string& usuario);

// Names that a tool would read as one of its options are refused.
bool NomePareceOpcao(const std::string& nome);

}  // namespace zel
