/*
 * Cuts the tables loaded for all tasks down to a self-contained set of rows for one task. The
 * child tables are filtered by id_tarefa through one template, while the options are shared by
 * every task and taken whole.
 */
#include "task_runner/tabelas.h"

#include <algorithm>
#include <iterator>

namespace zel {
namespace {

// Works for any row type with an id_tarefa member. Rows keep their table order, and a task without
// rows gets an empty vector.
template <typename Linha>
std::vector<Linha> DaTarefa(const std::vector<Linha>& linhas, int idTarefa) {
    std::vector<Linha> resultado;
    std::copy_if(linhas.begin(), linhas.end(), std::back_inserter(resultado),
                 [idTarefa](const Linha& linha) { return linha.id_tarefa == idTarefa; });
    return resultado;
}

}  // namespace

DadosTarefa FiltraTarefa(const TabelasExecucao& tabelas, const LinhaTarefa& tarefa) {
    DadosTarefa dados;
    // Without loaded options, dados.opcoes stays as default-constructed.
    if (tabelas.ClientDataSetOpcoes) dados.opcoes = *tabelas.ClientDataSetOpcoes;
    dados.tarefa = tarefa;
    const int id = tarefa.id_tarefa;
    dados.origensArquivos = DaTarefa(tabelas.ClientDataSetOrigensArquivos, id);
    dados.origensBanco = DaTarefa(tabelas.ClientDataSetOrigensBanco, id);
    dados.origensFtp = DaTarefa(tabelas.ClientDataSetOrigensFtp, id);
    dados.destinosPasta = DaTarefa(tabelas.ClientDataSetDestinosPasta, id);
    dados.destinosFtp = DaTarefa(tabelas.ClientDataSetFtp, id);
    dados.destinosNuvem = DaTarefa(tabelas.ClientDataSetDestinosNuvem, id);
    dados.eventosAntes = DaTarefa(tabelas.ClientDataSetEventosAntes, id);
    dados.eventosDepois = DaTarefa(tabelas.ClientDataSetEventosDepois, id);
    dados.tarefaArquivos = DaTarefa(tabelas.ClientDataSetTarefaArquivos, id);
    return dados;
}

}  // namespace zel
