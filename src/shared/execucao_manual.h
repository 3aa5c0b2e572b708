#pragma once
// What the configuration program's task list and the tray's task menu share: this computer's tasks with their
// states, the questions before a manual run, the runner's version check and the manual run's start.
#include <string>
#include <vector>

namespace zel {

class LancadorProcessos;
class TDMConexao;

struct ItemTarefa {
    int id_tarefa = 0;
    std::string nome;
    bool ativa = false;    // status 'A'
    bool marcada = false;  // executando_tarefa 'S': a runner said it works on the task
    std::string Detalhe() const;  // "Ativa   (clique para mais detalhes)" / "Inativa   (...)"
};

// This computer's tasks in the order of the Tarefas query: active first, then by name ignoring case. Throws the
// database's errors; the connection is closed afterwards.
std::vector<ItemTarefa> ListaTarefas(TDMConexao& modulo);

// executando_tarefa is 'S'; a database error counts as not running.
bool TarefaMarcadaEmExecucao(TDMConexao& modulo, int id_tarefa);

// A runner process exists.
bool RunnerEmExecucao();

// The configuration program asks before every manual run: the "already running" question when the task is marked
// and a runner exists, else the plain one.
std::string PerguntaExecucao(bool marcada, bool runnerExiste);
// The tray asks only when the clicked task is marked and a runner exists...
inline constexpr const char* kPerguntaTarefaEmExecucao = "A tarefa já está em execução! Continuar?";
// ... and, before running all tasks, when any of them is marked and a runner exists, then always the last one.
inline constexpr const char* kPerguntaTarefasEmExecucao = "Existem tarefas em execução! Continuar?";
inline constexpr const char* kPerguntaExecutarTodas =
    "Este processo pode demorar vários minutos. Executar todas as tarefas?";

inline constexpr const char* kMensagemVersaoDiferente =
    "Existem uma diferença de versão entre os executáveis!\nReinstale a aplicação para resolver o problema.";

// The runner of pastaPrograma has the same version as this program.
bool VersaoRunnerConfere(const std::string& pastaPrograma, const std::string& versaoPropria);

// "<pasta>ZelBackupTask <ids joined by ','> M".
std::vector<std::string> ComandoExecucaoManual(const std::string& pastaPrograma, const std::vector<int>& ids);
// Starts that command without waiting; false when it could not start.
bool IniciaExecucaoManual(LancadorProcessos& lancador, const std::string& pastaPrograma, const std::vector<int>& ids);

}  // namespace zel
