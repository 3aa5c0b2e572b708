#pragma once
// The deletion of a task from the main window (the list and the run launch are shared with the tray:
// shared/execucao_manual.h).
#include <string>
#include <vector>

namespace zel {

class TDMConexao;

struct ResultadoExclusao {
    bool ok = false;
    std::string mensagem;  // for the user when not ok
};

// Deletes the task with its detail rows in one transaction (the task repository), then its run history, then (after
// the commit) the index files of its file and FTP sources in pastaPrograma and its run lock file unless a run holds
// it. Failures are reported with FuncaoOnException.
ResultadoExclusao DeletaTarefa(TDMConexao& modulo, int id_tarefa, const std::string& pastaPrograma);

}  // namespace zel
