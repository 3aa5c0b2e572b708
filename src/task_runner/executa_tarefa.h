#pragma once
// The run of one task from end to end, and the loop that loads the listed tasks and runs them in turn.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "task_runner/contexto_execucao.h"
#include "shared/task_model.h"

namespace zel {

// A run's files left for the end of the process: the work name (archive = name + ".rar", folder = name) and the
// work root they must lie under.
struct ArquivoTemp {
    std::string nomeTrabalho;
    std::string raiz;
};
using ListaArquivosTemp = std::vector<ArquivoTemp>;

// The options' temporary folder + "/ZelBackup".
std::string RaizTrabalho(const LinhaOpcoes& opcoes);
// Root + "/" + clean name + "_" + ddmmyyyyhhMMss for full kinds (0 and 3); empty for any other kind.
std::string NomeTrabalho(const std::string& raiz, const std::string& nomeLimpo, int tipoBackup,
                         std::chrono::system_clock::time_point momento);
// "ddmmyyyyhhMMss" in local time.
std::string CarimboTempo(std::chrono::system_clock::time_point momento);

// The overall bar's maximum for a task: one step per source, destination and event row, and the driver's own steps.
int64_t PassosProgressoGeral(const DadosTarefa& dados);

// Runs the task's phases in order and reports the run; returns the error total.
int ExecutaTarefaTask(ContextoExecucao& contexto, DadosTarefa& dados, ListaArquivosTemp& arquivosTemp);

// Removes the run's archive and work folder (only under the work root); returns the error count.
int ExcluirArquivosTemp(ContextoExecucao& contexto, const std::string& nomeTrabalho, const std::string& raiz);

// Removes the archive, the RAR log and the work folder of every entry; an entry outside its root is left alone.
void DeletaArquivosTemp(const ListaArquivosTemp& arquivosTemp);

// The display name of the user's language and region (from LC_ALL, LC_MESSAGES or LANG), at most 50 characters.
std::string GetUsersWindowsLanguage();

// The runner's exit status besides 0 (every listed task ran without errors) and 1 (relaunched after a
// replacement): a task had errors or was held by another run; nothing could start (settings, database, task list).
inline constexpr int kSaidaComErros = 2;
inline constexpr int kSaidaNaoIniciou = 3;

// Loads the tasks of the command line and runs them one after the other, each claimed (ReservaTarefa) while it
// runs; mostraTarefa receives each task's name before it runs. Returns the exit status.
int ExecutaTarefasListadas(ContextoExecucao& contexto, ListaArquivosTemp& arquivosTemp,
                           const std::function<void(const std::string&)>& mostraTarefa);

// One line on standard error (UTF-8).
void EscreveErroPadrao(const std::string& mensagem);

}  // namespace zel
