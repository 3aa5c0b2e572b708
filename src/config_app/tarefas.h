#pragma once
// The task list of the main window and its actions that touch the database: listing, deletion, run launch.
#include <string>
#include <vector>

namespace zel {

class TDMConexao;

struct ItemTarefa {
    int id_tarefa = 0;
    std::string nome;
    bool ativa = false;
    std::string Detalhe() const;  // "Ativa   (clique para mais detalhes)" / "Inativa   (...)"
};

// This computer's tasks in the order of the Tarefas query: active first, then by name ignoring case.
std::vector<ItemTarefa> ListaTarefas(TDMConexao& modulo);

struct ResultadoExclusao {
    bool ok = false;
    std::string mensagem;  // for the user when not ok
};

// Deletes the task with its detail rows in one transaction (the task repository), then its run history, then (after
// the commit) the index files of its file and FTP sources in pastaPrograma. Failures are reported with
// FuncaoOnException.
ResultadoExclusao DeletaTarefa(TDMConexao& modulo, int id_tarefa, const std::string& pastaPrograma);

// executando_tarefa is 'S'; a database error counts as not running.
bool TarefaMarcadaEmExecucao(TDMConexao& modulo, int id_tarefa);

// The question before a manual run: the "already running" one when the task is marked and a runner exists.
std::string PerguntaExecucao(bool marcada, bool runnerExiste);

inline constexpr const char* kMensagemVersaoDiferente =
    "Existem uma diferença de versão entre os executáveis!\nReinstale a aplicação para resolver o problema.";

// The runner of pastaPrograma has the same version as this program.
bool VersaoRunnerConfere(const std::string& pastaPrograma, const std::string& versaoPropria);

// Starts "<pasta>ZelBackupTask <id> M" without waiting; false when it could not start.
bool IniciaExecucaoManual(const std::string& pastaPrograma, int id_tarefa);

}  // namespace zel
