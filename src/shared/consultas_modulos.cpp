/*
 * Builds the statements and the computer id that the data modules share. Both statements contain
 * kIdProprio, so :id_computador must be bound before they run.
 */
#include "shared/consultas_modulos.h"

#include <exception>

#include "platform/system.h"

namespace zel {

std::string SqlOpcoes() {
    return std::string(
               "select id_computador, nome_computador, dirtemp, emailhost, emailport, emaillogin, "
               "emailsenha, emailssl, emaildest, emailsomenteerros, compactacao_compressao, "
               "compactacao_senha, app_versao_email, app_versao_senha, proxy, proxy_host, proxy_porta, "
               "proxy_usuario, proxy_senha, verificarversaoauto, versao_app, audio, usuario, senha, "
               "validade_logs from tb_opcoes where id_computador = ") +
           kIdProprio;
}

// The inner join leaves out tasks without a schedule row, and a task with two schedule rows
// appears twice.
std::string SqlAgendaTarefas() {
    return std::string(
               "select t.id_computador as id_computador, a.id_tarefa as id_tarefa, "
               "t.nome as tarefa, a.horario as horario, a.dom as dom, a.seg as seg, a.ter as ter, "
               "a.qua as qua, a.qui as qui, a.sex as sex, a.sab as sab "
               "from tb_tarefas t inner join tb_tarefas_agenda a on a.id_tarefa = t.id_tarefa "
               "where t.id_computador = ") +
           kIdProprio + " and t.status = 'A'";
}

std::string IdComputadorModulo(const std::optional<std::string>& idComputador) {
    try {
        // An id that is given but empty is returned as it is; the serial is read only when there
        // is none.
        return idComputador ? *idComputador : SerialHd();
    } catch (const std::exception&) {
        return "";
    }
}

}  // namespace zel
