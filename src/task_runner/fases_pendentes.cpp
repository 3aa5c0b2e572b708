// Cloud destinations, whose transfers this version does not carry out: a task that has such rows gets one error
// line and one error per row, never a silent success.
#include <string>

#include "shared/task_model.h"
#include "shared/text.h"
#include "task_runner/fases.h"

namespace zel {

int ExecutaCopiasNuvem(ContextoExecucao& contexto, DadosTarefa& dados, const std::string&,
                       const RetencaoCopias&) {
    int erros = 0;
    for (const LinhaDestinoNuvem& nuvem : dados.destinosNuvem) {
        const char* nome = TextoNuvem(nuvem.id_nuvem);
        contexto.painel.AdicionaLinhaFase("Erro ao enviar o backup à nuvem " +
                                          (nome ? std::string(nome) : "[" + std::to_string(nuvem.id_nuvem) + "]") +
                                          " " + Aspas(nuvem.destino) +
                                          ": destino em nuvem não suportado nesta versão.");
        ++erros;
    }
    return erros;
}

}  // namespace zel
