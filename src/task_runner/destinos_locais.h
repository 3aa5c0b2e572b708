#pragma once
// Local and network folder destinations of a run (ExecutaCopiasLocais is declared in fases.h) and the keep-count
// removal of old copies at one folder.
#include <string>

#include "task_runner/contexto_execucao.h"
#include "shared/task_model.h"

namespace zel {

// Removes the oldest copies recorded for the destination so that, with the copy just made, manterCopias remain:
// the file and its tb_tarefas_arquivos row (also in dados.tarefaArquivos). Returns the error count.
int RemoveCopias(ContextoExecucao& contexto, DadosTarefa& dados, const LinhaDestinoPasta& destino, int manterCopias);

// "dd/mm/yyyy hh:nn:ss" (or the date alone, for midnight) as "yyyy-mm-dd hh:nn:ss"; empty when the text is neither.
std::string DataHoraParaBanco(const std::string& dataHora);

}  // namespace zel
