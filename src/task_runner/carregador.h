#pragma once
// Copies the options row and the listed tasks of this computer, with all their detail rows, from the main
// database into the runner's in-memory tables.
#include <string>
#include <vector>

#include "shared/caminhos.h"
#include "shared/task_model.h"

namespace zel {

class TDMConexao;

// The ids of the command line: decimal integers joined by ","; anything else throws std::invalid_argument.
std::vector<int> IdsTarefas(const std::string& lista);

// An FTP folder ends with "/" (an empty one becomes "/").
std::string ComBarraFinal(const std::string& pasta);

// The options row (when there is one) and every listed task found among this computer's tasks, in the order of
// the task list (active first, then by name), with their detail rows read through the task repository. Throws on
// any failure (a bad id list included).
void CarregaTabelas(TDMConexao& dm, const std::string& listaIds, TabelasExecucao& tabelas);

}  // namespace zel
