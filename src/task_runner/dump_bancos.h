#pragma once
// The dump routines of the database phase: one per engine, each over one source row, all following one pattern
// (list of databases, dump folder, copying line, tool check, version, dump, judgement, archive, result lines).
#include <map>
#include <string>
#include <vector>

#include "shared/task_model.h"
#include "task_runner/compactacao.h"
#include "task_runner/contexto_execucao.h"

namespace zel {

// One database source as a dump routine receives it.
struct OrigemDump {
    ContextoExecucao& contexto;
    const std::string& nomeTrabalho;
    const Compactacao& compactacao;
    const LinhaOrigemBanco& origem;
};

int CompactaBancoFirebirdSQL(const OrigemDump& dump);
int CompactaBancoPostgreSQL(const OrigemDump& dump);
int CompactaBancoMySQL(const OrigemDump& dump);
int CompactaBancoSQLServer(const OrigemDump& dump);

// Where a dump is written: its folder (trailing "/") and its base (the file is base + the engine's extension).
// Every dump lies in the run's one archive tree, <work>/arquivos/bancos/<host>_<port>/..., so sources of other
// servers never share a name.
struct NomesDump {
    std::string pasta;
    std::string base;
};
// PostgreSQL, MySQL, SQL Server: <server folder>/<database>.
NomesDump NomesDumpServidor(const std::string& nomeTrabalho, const std::string& host, int porta,
                            const std::string& banco);
// Firebird: the database file's path on the server below the server folder (a Windows path without ":" and with
// "\" as folders), so two files of one name in different folders keep apart. Throws on a path that would leave it.
NomesDump NomesDumpFirebird(const std::string& nomeTrabalho, const std::string& host, int porta,
                            const std::string& banco);

// Tool runs of the dump routines. Output and errors go to one pipe; the variables reach the child alone.
// True when the tool started, ended with status 0 and wrote something that does not hold "SQLCMD: ERRO"; linhas gets
// the last 10 output lines.
bool ExecutaComandoRetornoMemo(const std::vector<std::string>& argv, const std::map<std::string, std::string>& ambiente,
                               std::vector<std::string>& linhas);
// The whole output (empty when the program did not start).
void ExecutaComandoComRetorno(const std::vector<std::string>& argv, const std::map<std::string, std::string>& ambiente,
                              std::string& saida);

// Firebird: the header value named chave (upper-case, "ODS VERSION") that gstat shows for the database; one blank
// when gstat says the database's ODS is wrong, empty when not found.
void ObtemInformacoesBanco(const std::string& gstat, const std::string& host, const std::string& porta,
                           const std::string& usuario, const std::string& senha, const std::string& banco,
                           const std::string& chave, std::string& valor);
std::string ValorInformacaoBanco(const std::string& saida, const std::string& chave);
// gbak's backup arguments; "-nodbtriggers" unless the ODS version reads as a number below 11.1.
std::vector<std::string> ArgumentosGbak(const std::string& host, int porta, const std::string& banco,
                                        const std::string& base, const std::string& versaoOds);

// The version lines: "Versão do banco: " and the server's version (alone when it cannot be read).
std::string ObtemVersaoBancoPG(const std::string& ferramenta, const std::string& host, int porta,
                               const std::string& usuario, const std::string& senha, const std::string& banco);
std::string ObtemVersaoBancoMy(const std::string& ferramenta, const std::string& host, int porta,
                               const std::string& usuario, const std::string& senha, const std::string& banco);
std::string ObtemVersaoBancoSQ(const std::string& sqlcmd, const std::string& host, int porta,
                               const std::string& usuario, const std::string& senha, const std::string& banco);

// A PostgreSQL database named for the tools' database argument: always as a connection-string value, so a name
// holding "=" can never point a tool at another server.
std::string ConexaoBancoPostgreSQL(const std::string& banco);
// SQL Server's backup statement: the name as [name], the file as N'path', their closing quotes doubled.
std::string ComandoBackupSQLServer(const std::string& banco, const std::string& arquivo);

}  // namespace zel
