#pragma once
// Outside database tools (dump tools and clients): where they are installed, whether one may be run, and one run
// of a tool with its credentials in the child's environment only.
#include <map>
#include <string>
#include <vector>

namespace zel {

// The folders of PATH in order (the usual search path when PATH is not set).
std::vector<std::string> PastasDoPath();

// Dump-tool proposals for the task editor, possibly empty.
inline constexpr const char* kPastaPostgreSQL = "/usr/lib/postgresql";
// <raiz>/<version>/bin/pg_dump of every installed version, newest first.
std::vector<std::string> ObtemListaPgDump(const std::string& raiz = kPastaPostgreSQL);
// mysqldump (the MariaDB or MySQL client), gbak: the first of each folder that holds it, in the folders' order.
std::vector<std::string> ObtemListaMySQLDump(const std::vector<std::string>& pastas = PastasDoPath());
std::vector<std::string> ObtemListaGbak(const std::vector<std::string>& pastas = PastasDoPath());
// "sqlcmd" when the search path holds it (the runner then finds it there).
std::vector<std::string> ObtemListaSQLCmd(const std::vector<std::string>& pastas = PastasDoPath());

// A program in the dump tool's folder ("psql" beside pg_dump, "mysql" beside mysqldump).
std::string ProgramaVizinho(const std::string& ferramenta, const std::string& nome);
// Firebird's statistics tool beside gbak: "gstat", or "fbstat" as Debian names it.
std::string CaminhoGstat(const std::string& gbak);

enum class EstadoFerramenta { Confiavel, NaoEncontrada, Insegura };
// A tool may run when it is a regular executable file that no one but its owner (root or this user) can change.
// A name without "/" is searched in PATH; resolvido receives the file's path.
EstadoFerramenta VerificaFerramenta(const std::string& ferramenta, std::string* resolvido = nullptr);
// A regular file (links followed) owned by root or this user that neither group nor others can change: the rule
// for anything the system loads or runs from a folder.
bool ArquivoConfiavel(const std::string& caminho);
// The reason a tool is refused, as error texts end: "não encontrado" or the safety rule.
std::string MotivoFerramenta(EstadoFerramenta estado);

struct SaidaFerramenta {
    bool iniciado = false;
    int erro = 0;  // errno of a failed start
    int codigoSaida = -1;
    std::string texto;  // standard output and errors together
    // Started and ended with status 0.
    bool Terminou() const { return iniciado && codigoSaida == 0; }
};
// Runs argv (no shell) and waits for its end without a time limit; the variables go into the child's environment
// alone, never into this process's.
SaidaFerramenta ExecutaFerramenta(const std::vector<std::string>& argv,
                                  const std::map<std::string, std::string>& ambiente);
// Why a run failed: the start error, else the last lines of its output (CR LF between them), else its status.
std::string TextoFalhaFerramenta(const std::vector<std::string>& argv, const SaidaFerramenta& saida);

// The text cut at CR LF, LF or CR; no empty last line for a final line break.
std::vector<std::string> LinhasDoTexto(const std::string& texto);
// The last n lines (all of them when there are at most n).
std::vector<std::string> UltimasLinhas(const std::vector<std::string>& linhas, size_t n);

}  // namespace zel
