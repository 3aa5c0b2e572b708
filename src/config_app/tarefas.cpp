#include "config_app/tarefas.h"

#include <unistd.h>

#include "platform/system.h"
#include "shared/data_module.h"
#include "shared/files.h"
#include "shared/web_api.h"

namespace zel {

std::string ArquivoIndiceArquivos(const std::string& pasta, const std::string& idComputador, int idTarefa, int id) {
    return pasta + "zelbackup" + idComputador + "_t_" + std::to_string(idTarefa) + "_o_" + std::to_string(id) + ".db3";
}

std::string ArquivoIndiceFtp(const std::string& pasta, const std::string& idComputador, int idTarefa, int id) {
    return pasta + "zelbackup" + idComputador + "_t_" + std::to_string(idTarefa) + "_f_" + std::to_string(id) + ".db3";
}

ResultadoExclusao DeletaTarefa(TDMConexao& modulo, int id_tarefa, const std::string& pastaPrograma) {
    ConexaoBanco& banco = modulo.FDConnection;
    const std::string id = modulo.IdComputador();
    std::vector<std::string> indices;
    try {
        try {
            banco.Open();
        } catch (const std::exception&) {
            return {false, "Erro de conexão ao excluir a tarefa"};
        }
        bool achou = false;
        banco.Transacao([&] {
            achou = banco.Escalar("select count(*) from tb_tarefas where id_tarefa = ? and id_computador = ?",
                                  {Valor(id_tarefa), Valor(id)})
                        .AsInteger() > 0;
            if (!achou) return;
            for (const auto& l :
                 banco.Consulta("select id_tarefa_origem from tb_tarefas_origens where id_tarefa = ?", {Valor(id_tarefa)})
                     .linhas)
                indices.push_back(ArquivoIndiceArquivos(pastaPrograma, id, id_tarefa, int(l[0].AsInteger())));
            for (const auto& l : banco.Consulta("select id_tarefa_origem_ftp from tb_tarefas_origens_ftp where id_tarefa = ?",
                                                {Valor(id_tarefa)})
                                     .linhas)
                indices.push_back(ArquivoIndiceFtp(pastaPrograma, id, id_tarefa, int(l[0].AsInteger())));
            for (const char* tabela :
                 {"tb_tarefas_agenda", "tb_tarefas_origens", "tb_tarefas_origens_b", "tb_tarefas_origens_ftp",
                  "tb_tarefas_destinos_p", "tb_tarefas_destinos_ftp", "tb_tarefas_destinos_nuvem",
                  "tb_tarefas_eventos_antes", "tb_tarefas_eventos_depois", "tb_tarefas_arquivos", "tb_tarefas_backups"})
                banco.Executa(std::string("delete from ") + tabela + " where id_tarefa = ?", {Valor(id_tarefa)});
            banco.Executa("delete from tb_tarefas where id_tarefa = ? and id_computador = ?",
                          {Valor(id_tarefa), Valor(id)});
        });
        banco.Close();
        if (!achou) return {false, "Tarefa não encontrada para exclusão."};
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
    for (const auto& arquivo : indices) ::unlink(arquivo.c_str());
    return {true, ""};
}

}  // namespace zel
