#include "service/data_module_service.h"

#include "platform/system.h"
#include "shared/files.h"
#include "shared/settings.h"

namespace zel {
namespace {

constexpr const char* kIdProprio = "cast(:id_computador as varchar(15))";

std::string ComBarra(std::string pasta) {
    if (!pasta.empty() && pasta.back() != '/') pasta += '/';
    return pasta;
}

}  // namespace

TDMService::TDMService()
    : TDMService(PastaPrograma(), [] { return ConfiguracaoInstalacao().SenhaBanco(); }, std::nullopt) {}

TDMService::TDMService(const std::string& pasta, std::function<std::string()> senha,
                       const std::optional<std::string>& idComputador)
    : FDConnection(ComBarra(pasta) + "zelbackup.db3", senha),
      Opcoes(FDConnection, "Opcoes",
             std::string("select id_computador, nome_computador, dirtemp, emailhost, emailport, emaillogin, "
                         "emailsenha, emailssl, emaildest, emailsomenteerros, compactacao_compressao, "
                         "compactacao_senha, app_versao_email, app_versao_senha, proxy, proxy_host, proxy_porta, "
                         "proxy_usuario, proxy_senha, verificarversaoauto, versao_app, audio, usuario, senha, "
                         "validade_logs from tb_opcoes where id_computador = ") +
                 kIdProprio),
      TarefasAgenda(FDConnection, "TarefasAgenda",
                    std::string("select a.* from tb_tarefas_agenda a "
                                "inner join tb_tarefas t on t.id_tarefa = a.id_tarefa "
                                "where t.id_computador = ") +
                        kIdProprio + " and t.status = 'A' order by a.id_tarefa_agenda"),
      FDQueryTarefas(FDConnection, "FDQueryTarefas",
                     std::string("select t.id_computador as id_computador, a.id_tarefa as id_tarefa, "
                                 "t.nome as tarefa, a.horario as horario, a.dom as dom, a.seg as seg, a.ter as ter, "
                                 "a.qua as qua, a.qui as qui, a.sex as sex, a.sab as sab "
                                 "from tb_tarefas t inner join tb_tarefas_agenda a on a.id_tarefa = t.id_tarefa "
                                 "where t.id_computador = ") +
                         kIdProprio + " and t.status = 'A' order by a.id_tarefa_agenda"),
      pasta_(ComBarra(pasta)),
      senha_(std::move(senha)) {
    try {
        idComputador_ = idComputador ? *idComputador : SerialHd();
    } catch (const std::exception&) {
        idComputador_.clear();
    }
    DataModuleCreate();
}

void TDMService::DataModuleCreate() {
    FDConnection.Close();
    for (ConsultaCache* propria : {&Opcoes, &TarefasAgenda, &FDQueryTarefas})
        propria->SetParametro("id_computador", Valor(idComputador_));
}

TDMService::~TDMService() {
    try {
        FDConnection.Close();
    } catch (const std::exception&) {
    }
}

}  // namespace zel
