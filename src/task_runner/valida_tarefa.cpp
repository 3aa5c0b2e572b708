/*
 * Gives the first reason a task cannot run, asking the task row, then the options, then each
 * destination folder in turn; later problems show only once earlier ones are gone.
 */
#include "task_runner/valida_tarefa.h"

#include "shared/folders.h"

namespace zel {

std::string ValoresInvalidosTarefa(const DadosTarefa& dados, const std::string& raizTrabalho) {
    if (!dados.tarefa.valoresInvalidos.empty()) return dados.tarefa.valoresInvalidos;
    if (!dados.opcoes.valoresInvalidos.empty()) return dados.opcoes.valoresInvalidos;
    for (const LinhaDestinoPasta& destino : dados.destinosPasta) {
        const std::string motivo = MotivoDestinoRecusado(destino.destino, raizTrabalho);
        if (!motivo.empty()) return motivo;
    }
    return "";
}

}  // namespace zel
