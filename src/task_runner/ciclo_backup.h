#pragma once
// The cycles of incremental and differential tasks: a full run, then links that save only what changed, kept as
// rows of tb_tarefas_backups.
#include <string>
#include <vector>

#include "task_runner/contexto_execucao.h"
#include "task_runner/fases.h"
#include "shared/task_model.h"

namespace zel {

// Decides whether the run continues the current cycle or starts a new one, names its work folder and records the
// run (erros -1). Only for tipo_backup 1 and 2; failures are swallowed, leaving what was set before them.
void IndexaBackupsIncDif(const ContextoExecucao& contexto, int idTarefa, int manterCopias, int tipoBackup,
                         const std::string& nomeLimpo, const std::string& raiz, bool removerCiclos, CicloBackup& ciclo);

// The run's result on its row: erros = the errors up to the compression (events before, the three source phases,
// compression), sucesso 'S' when that is 0. A successful run that started a new cycle in place of earlier ones then
// deletes their finished rows. Failures are ignored.
void GravaResultadoCiclo(const ContextoExecucao& contexto, int idTarefa, const CicloBackup& ciclo, int totalErros);

// The archive holds everything the file sources copied and reached every destination: the file sources, the
// compression and the destinations had no error, and there was at least one destination.
bool ArquivoEntregue(const DadosTarefa& dados, const ContagemErros& contagem, bool arquivoExiste);

// Makes the rows that this run wrote into the index files of the task's file and FTP sources count for the cycle.
// Called only after a delivered archive; a failure leaves them pending (the next run copies those files again).
void ConfirmaIndicesOrigens(const ContextoExecucao& contexto, const DadosTarefa& dados, const CicloBackup& ciclo);

}  // namespace zel
