#include "config_app/tarefas.h"

#include "platform/process.h"
#include "platform/system.h"
#include "shared/data_module.h"
#include "shared/files.h"
#include "shared/repositorio_tarefas.h"
#include "shared/web_api.h"

namespace zel {

std::string ItemTarefa::Detalhe() const {
    return ativa ? "Ativa   (clique para mais detalhes)" : "Inativa   (clique para mais detalhes)";
}

std::vector<ItemTarefa> ListaTarefas(TDMConexao& modulo) {
    std::vector<ItemTarefa> itens;
    ConsultaCache& tarefas = modulo.Tarefas;
    tarefas.Close();
    tarefas.SetFiltered(false);
    tarefas.Open();
    for (tarefas.First(); !tarefas.Eof(); tarefas.Next())
        itens.push_back({static_cast<int>(tarefas.FieldByName("id_tarefa").AsInteger()),
                         tarefas.FieldByName("nome").AsString(), tarefas.FieldByName("status").AsString() == "A"});
    tarefas.Close();
    modulo.FDConnection.Close();
    return itens;
}

ResultadoExclusao DeletaTarefa(TDMConexao& modulo, int id_tarefa, const std::string& pastaPrograma) {
    ConexaoBanco& banco = modulo.FDConnection;
    std::optional<std::vector<IndiceObsoleto>> indices;
    try {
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
    try {
        modulo.FDConnectionLog.Close();
    } catch (...) {
    }
    RemoveIndicesObsoletos(pastaPrograma, modulo.IdComputador(), *indices);
    return {true, ""};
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
        return false;
    }
}

std::string PerguntaExecucao(bool marcada, bool runnerExiste) {
    return marcada && runnerExiste ? "A tarefa já está em execução! Executar mesmo assim?" : "Executar Tarefa?";
}

bool VersaoRunnerConfere(const std::string& pastaPrograma, const std::string& versaoPropria) {
    return VerificaVersaoArquivo(pastaPrograma + NomeArquivoPrograma("ZelBackupTask.exe")) == versaoPropria;
}

bool IniciaExecucaoManual(const std::string& pastaPrograma, int id_tarefa) {
    return IniciaProcesso({pastaPrograma + NomeArquivoPrograma("ZelBackupTask.exe"), std::to_string(id_tarefa), "M"}) > 0;
}

}  // namespace zel
