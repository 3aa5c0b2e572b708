/*
 * Deletes a task in two stages: the database rows first and, only once that succeeded, the
 * history, index files and lock file that belong to it. The repository's list of obsolete indexes
 * carries over from the first stage to the second.
 */
#include "config_app/tarefas.h"

#include "platform/system.h"
#include "shared/data_module.h"
#include "shared/files.h"
#include "shared/repositorio_tarefas.h"
#include "shared/trava_tarefa.h"
#include "shared/web_api.h"

namespace zel {

ResultadoExclusao DeletaTarefa(TDMConexao& modulo, int id_tarefa, const std::string& pastaPrograma) {
    ConexaoBanco& banco = modulo.FDConnection;
    std::optional<std::vector<IndiceObsoleto>> indices;
    try {
        // The inner try separates a failed connection from a failed deletion, so each gets its own
        // message.
        try {
            banco.Open();
        } catch (const std::exception&) {
            return {false, "Erro de conexão ao excluir a tarefa"};
        }
        indices = RepositorioTarefas(banco, modulo.IdComputador()).Exclui(id_tarefa);
        banco.Close();
        if (!indices) return {false, "Tarefa não encontrada para exclusão."};
    } catch (const std::exception& e) {
        try {
            banco.Close();
        } catch (...) {
        }
        FuncaoOnException(e, "DeletaTarefas");
        return {false, std::string("Erro ao excluir a tarefa \"") + e.what() + "\""};
    }
    // The task is gone: its history and index files follow.
    DeletaLogsTarefa(modulo, id_tarefa);
    // The rows are already deleted, so a failing close must not change the result.
    try {
        modulo.FDConnectionLog.Close();
    } catch (...) {
    }
    RemoveIndicesObsoletos(pastaPrograma, modulo.IdComputador(), *indices);
    // A run still under way keeps its lock file.
    RemoveTravaSemUso(pastaPrograma, id_tarefa);
    return {true, ""};
}

}  // namespace zel
