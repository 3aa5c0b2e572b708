/*
 * Sets up the service's database module: one connection and three cached queries over it, each
 * given this computer's id as a parameter. The constructor prepares the members and ends in
 * DataModuleCreate, and the destructor closes the connection.
 */
#include "service/data_module_service.h"

#include "platform/system.h"
#include "shared/caminhos.h"
#include "shared/consultas_modulos.h"

namespace zel {
// Members are built in the order the header declares them: the connection before the queries that
// take it, and with senha read before the move into senha_ leaves the parameter unspecified.
TDMService::TDMService(const std::string& pasta, std::function<std::string()> senha,
                       const std::optional<std::string>& idComputador)
    : FDConnection(ComBarra(pasta) + kArquivoBancoPrincipal, senha),
      Opcoes(FDConnection, "Opcoes", SqlOpcoes()),
      TarefasAgenda(FDConnection, "TarefasAgenda",
                    std::string("select a.* from tb_tarefas_agenda a "
                                "inner join tb_tarefas t on t.id_tarefa = a.id_tarefa "
                                "where t.id_computador = ") +
                        kIdProprio + " and t.status = 'A' order by a.id_tarefa_agenda"),
      FDQueryTarefas(FDConnection, "FDQueryTarefas", SqlAgendaTarefas() + " order by a.id_tarefa_agenda"),
      pasta_(ComBarra(pasta)),
      senha_(std::move(senha)),
      idComputador_(IdComputadorModulo(idComputador)) {
    DataModuleCreate();
}

void TDMService::DataModuleCreate() {
    FDConnection.Close();
    for (ConsultaCache* propria : {&Opcoes, &TarefasAgenda, &FDQueryTarefas})
        propria->SetParametro("id_computador", Valor(idComputador_));
}

TDMService::~TDMService() {
    try {
        // An exception leaving a destructor would end the process, so a failed close is dropped.
        FDConnection.Close();
    } catch (const std::exception&) {
    }
}

}  // namespace zel
