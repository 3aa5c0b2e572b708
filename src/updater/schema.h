#pragma once
// CREATE texts of the main and log databases, in the two families the updater uses:
// the one for a file it has just created and the one for a table added to an existing file.
#include <string>
#include <utility>
#include <vector>

namespace zel::esquema {

// The 17 tables of a new main file as (table, CREATE), in creation order.
std::vector<std::pair<std::string, std::string>> CriacaoArquivoNovo();
// CREATE of one table of the main file in the existing-file family; throws std::out_of_range for an unknown name.
std::string CriacaoTabelaExistente(const std::string& tabela);
// CREATE of tb_tarefas_log (the log file's only table).
std::string CriacaoLog();

}  // namespace zel::esquema
