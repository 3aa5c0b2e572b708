#include "task_runner/reserva_tarefa.h"

#include <cstring>

#include "platform/system.h"
#include "shared/database.h"

namespace zel {

ReservaTarefa::Resultado ReservaTarefa::Reserva(const ContextoExecucao& contexto, int idTarefa, std::string& erro) {
    switch (trava_.Obtem(contexto.pastaPrograma, idTarefa)) {
        case TravaTarefa::Estado::EmUso:
            return Resultado::EmExecucao;
        case TravaTarefa::Estado::Falha:
            erro = std::strerror(errno);
            return Resultado::Falha;
        case TravaTarefa::Estado::Obtida:
            break;
    }
    idTarefa_ = idTarefa;
    marcaAbandonada_ = false;
    try {
        Conexao banco;
        banco.Abre(contexto.pastaPrograma + kArquivoBancoPrincipal, contexto.senhaBanco);
        banco.Executa("update tb_tarefas set executando_tarefa = 'S' where id_tarefa = ? and executando_tarefa = 'N'",
                      {Valor(idTarefa)});
        if (banco.LinhasAlteradas() == 0) {
            // Not 'N' while this process holds the task: left by a run that ended without clearing it.
            marcaAbandonada_ = true;
            banco.Executa("update tb_tarefas set executando_tarefa = 'S' where id_tarefa = ?", {Valor(idTarefa)});
        }
    } catch (const std::exception&) {
        // The lock keeps other runs out; a mark that cannot be written is not a reason to skip the backup.
    }
    return Resultado::Reservada;
}

void ReservaTarefa::Libera(const ContextoExecucao& contexto) {
    if (idTarefa_ != 0) {
        std::string erro;
        ScriptSQLFiredac(contexto, "update tb_tarefas set executando_tarefa = 'N' where id_tarefa = ?",
                         {Valor(idTarefa_)}, erro);
    }
    idTarefa_ = 0;
    trava_.Libera();
}

}  // namespace zel
