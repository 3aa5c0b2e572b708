#pragma once
// Helpers of the updater tests: the expected table layouts and readers of a database's layout and rows.
#include <chrono>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "shared/database.h"
#include "support/test_files.h"
#include "support/test_doubles.h"

namespace zel {
// Readable values in test failure messages.
inline void PrintTo(const Valor& v, std::ostream* os) {
    if (v.Nulo()) *os << "NULL";
    else if (v.Texto()) *os << "'" << v.AsString() << "'";
    else *os << v.AsString();
}
}  // namespace zel

namespace zel::teste {

enum class Familia { ArquivoNovo, TabelaExistente };

// Table -> description of its columns and foreign keys, one line each (see DescreveTabela).
std::map<std::string, std::string> LayoutEsperadoPrincipal(Familia familia);
std::string LayoutEsperadoLog();

// "coluna|tipo|notnull|padrao|pk" per column, then "FK coluna -> tabela(coluna) ON DELETE acao" per key.
std::string DescreveTabela(Conexao& c, const std::string& tabela);
// Every table of the file but sqlite_sequence, described.
std::map<std::string, std::string> LayoutDoArquivo(Conexao& c);

// All rows of a table ordered by its first column.
std::vector<std::vector<Valor>> Linhas(Conexao& c, const std::string& sql);
std::map<std::string, int64_t> Sequencias(Conexao& c);
// Runs a script of several statements.
void ExecutaScript(Conexao& c, const std::string& sql);

// Rows of every table (but sqlite_sequence), keyed by the first column's value, each as column -> value.
using Instantaneo = std::map<std::string, std::map<std::string, std::map<std::string, Valor>>>;
Instantaneo Fotografa(Conexao& c);

}  // namespace zel::teste
