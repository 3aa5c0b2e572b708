#pragma once
// Helpers of the runner tests. Inline: only the test programs that link the runner use them.
#include <stdexcept>
#include <string>

#include "shared/data_module.h"
#include "task_runner/carregador.h"
#include "task_runner/painel_execucao.h"

namespace zel::teste {

// Some line of the run log contains trecho.
inline bool ContemLinha(const PainelExecucao& painel, const std::string& trecho) {
    for (const auto& linha : painel.Linhas())
        if (linha.find(trecho) != std::string::npos) return true;
    return false;
}

// One task as a new runner process loads it; the module is left closed.
inline DadosTarefa CarregaTarefa(TDMConexao& dm, int idTarefa) {
    TabelasExecucao tabelas;
    dm.FDConnection.Open();
    CarregaTabelas(dm, std::to_string(idTarefa), tabelas);
    dm.Tarefas.Close();
    dm.FDConnection.Close();
    if (tabelas.ClientDataSetTarefa.empty()) throw std::runtime_error("tarefa não carregada");
    return FiltraTarefa(tabelas, tabelas.ClientDataSetTarefa.front());
}

}  // namespace zel::teste
