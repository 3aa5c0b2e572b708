/*
 * Supports running tasks by hand: it lists the tasks, detects one that may already be running, and
 * builds and starts the runner's command. The database functions close the shared connection on
 * success and on failure alike; listing passes errors on, while the running check and the start
 * turn standard exceptions into false.
 */
#include "shared/execucao_manual.h"

#include "platform/process.h"
#include "platform/system.h"
#include "shared/data_module.h"
#include "shared/files.h"

namespace zel {

std::string ItemTarefa::Detalhe() const {
    return ativa ? "Ativa   (clique para mais detalhes)" : "Inativa   (clique para mais detalhes)";
}

std::vector<ItemTarefa> ListaTarefas(TDMConexao& modulo) {
    std::vector<ItemTarefa> itens;
    ConsultaCache& tarefas = modulo.Tarefas;
    try {
        tarefas.Close();
        // Turned off before opening, so that a filter left on the shared query doesn't hide tasks.
        tarefas.SetFiltered(false);
        tarefas.Open();
        for (tarefas.First(); !tarefas.Eof(); tarefas.Next())
            itens.push_back({static_cast<int>(tarefas.FieldByName("id_tarefa").AsInteger()),
                             tarefas.FieldByName("nome").AsString(), tarefas.FieldByName("status").AsString() == "A",
                             tarefas.FieldByName("executando_tarefa").AsString() == "S"});
        tarefas.Close();
        modulo.FDConnection.Close();
    } catch (...) {
        // A second failure while closing is swallowed so that the throw below still passes on the
        // original error.
        try {
            tarefas.Close();
            modulo.FDConnection.Close();
        } catch (...) {
        }
        throw;
    }
    return itens;
}

bool TarefaMarcadaEmExecucao(TDMConexao& modulo, int id_tarefa) {
    try {
        ConexaoBanco& banco = modulo.FDConnection;
        banco.Open();
        const Valor marca =
            banco.Escalar("select executando_tarefa from tb_tarefas where id_tarefa = ? and id_computador = ?",
                          {Valor(id_tarefa), Valor(modulo.IdComputador())});
        banco.Close();
        return marca.AsString() == "S";
    } catch (const std::exception&) {
        try {
            modulo.FDConnection.Close();
        } catch (...) {
        }
        return false;
    }
}

bool RunnerEmExecucao() { return ProcessExists(kProgramaTarefa); }

std::string PerguntaExecucao(bool marcada, bool runnerExiste) {
    // Both signs are needed: a mark alone may be left from a run that died, and a runner alone may
    // be working on another task.
    return marcada && runnerExiste ? "A tarefa já está em execução! Executar mesmo assim?" : "Executar Tarefa?";
}

bool VersaoRunnerConfere(const std::string& pastaPrograma, const std::string& versaoPropria) {
    // The versions must match as exact text; neither counts as newer or older.
    return VerificaVersaoArquivo(pastaPrograma + NomeArquivoPrograma(kProgramaTarefa)) == versaoPropria;
}

std::vector<std::string> ComandoExecucaoManual(const std::string& pastaPrograma, const std::vector<int>& ids) {
    std::string lista;
    // The comma goes before each id but the first: 3 and 7 become the single argument "3,7".
    for (int id : ids) lista += (lista.empty() ? "" : ",") + std::to_string(id);
    return {pastaPrograma + NomeArquivoPrograma(kProgramaTarefa), lista, "M"};
}

bool IniciaExecucaoManual(LancadorProcessos& lancador, const std::string& pastaPrograma, const std::vector<int>& ids) {
    // Without ids the runner would be started with an empty list argument.
    if (ids.empty()) return false;
    try {
        lancador.Inicia(ComandoExecucaoManual(pastaPrograma, ids));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zel
