/*
 * Keeps the chain of full and follow-up backups of a task in tb_tarefas_backups.
 * IndexaBackupsIncDif runs before the backup and fills the CicloBackup that the other steps read;
 * GravaResultadoCiclo then closes the run's row, and ConfirmaIndicesOrigens makes the file indexes
 * count once the archive is delivered. A row holds erros = -1 until its result is written, so a
 * run that broke off is neither taken as a full nor counted as a link.
 */
#include "task_runner/ciclo_backup.h"
#include "platform/system.h"

#include "shared/data_module.h"
#include "shared/formats.h"
#include "task_runner/executa_tarefa.h"
#include "task_runner/indice_origem.h"

namespace zel {

namespace {

// Inserts the run's row and returns the id the insert gave it.
int InsereLinha(Conexao& banco, int idTarefa, const Valor& idBackupFull, const std::string& nomeArquivo,
                const char* tipo, const std::string& dataHora) {
    banco.Executa(
        "insert into tb_tarefas_backups (id_tarefa, id_tarefa_backup_full, nomearquivobkp, tipo_backup, data_hora, "
        "erros, sucesso) values (?, ?, ?, ?, ?, -1, 'N')",
        {idTarefa, idBackupFull, nomeArquivo, tipo, dataHora});
    // Has to follow the insert on the same connection, before any other insert there.
    return static_cast<int>(banco.UltimoId());
}

}  // namespace

void IndexaBackupsIncDif(const ContextoExecucao& contexto, int idTarefa, int manterCopias, int tipoBackup,
                         const std::string& nomeLimpo, const std::string& raiz, bool removerCiclos,
                         CicloBackup& ciclo) {
    // Cleared before the type test, so a task of another type ends with no name and no earlier
    // archives.
    ciclo.anteriores.clear();
    ciclo.finalizados = 0;
    ciclo.nomeTrabalho.clear();
    try {
        if (tipoBackup != 1 && tipoBackup != 2) return;
        Conexao banco;
        banco.Abre(contexto.pastaPrograma + kArquivoBancoPrincipal, contexto.senhaBanco);
        // One instant serves both the name and the row, so the two agree.
        const auto agora = contexto.relogio.Agora();
        const std::string carimbo = CarimboTempo(agora);
        const std::string dataHora = FormataData(agora);

        // A full's row has a null id_tarefa_backup_full, so it is not counted among its own links.
        // Equal idBackup and idBackupFull mark a new cycle, which GravaResultadoCiclo tests.
        const auto iniciaCiclo = [&] {
            const std::string nome = nomeLimpo + "_FULL_" + carimbo;
            ciclo.nomeTrabalho = raiz + "/" + nome;
            const int id = InsereLinha(banco, idTarefa, Valor(), nome, "F", dataHora);
            ciclo.idBackupFull = id;
            ciclo.idBackup = id;
        };

        // Only a full without errors can carry links: after a failed full, the last good one stays
        // the base. Without such a row max() is null and the first cycle starts below.
        const int64_t full = banco
                                 .Escalar(
                                     "select max(id_tarefa_backup) from tb_tarefas_backups where id_tarefa = ? and "
                                     "erros = 0 and tipo_backup = 'F'",
                                     {idTarefa})
                                 .AsInteger();
        if (full <= 0) {
            iniciaCiclo();
            return;
        }
        ciclo.idBackupFull = static_cast<int>(full);
        // With no keep count (0 = unlimited) the cycle never ends and its links are not counted.
        if (manterCopias > 0) {
            // Finished links count even when they had errors. With manterCopias = 3, the runs that
            // find 0, 1 and 2 of them add links 1, 2 and 3, and the run that finds 3 starts a new
            // full.
            ciclo.finalizados = static_cast<int>(
                banco
                    .Escalar("select count(*) from tb_tarefas_backups where id_tarefa = ? and erros <> -1 and "
                             "id_tarefa_backup_full = ?",
                             {idTarefa, full})
                    .AsInteger());
            if (ciclo.finalizados >= manterCopias) {
                if (removerCiclos) {
                    // Read before iniciaCiclo inserts its row, so the run's own archive is not in
                    // the list of earlier ones.
                    const ResultadoConsulta linhas = banco.Consulta(
                        "select nomearquivobkp from tb_tarefas_backups where id_tarefa = ? order by id_tarefa_backup",
                        {idTarefa});
                    for (const auto& linha : linhas.linhas) ciclo.anteriores.push_back(linha[0].AsString());
                }
                iniciaCiclo();
                return;
            }
        }
        // With no keep count finalizados stays 0, so every link is numbered 1 and the time stamp
        // tells them apart.
        const std::string nome =
            nomeLimpo + (tipoBackup == 1 ? "_INC_" : "_DIF_") + std::to_string(ciclo.finalizados + 1) + "_" + carimbo;
        ciclo.nomeTrabalho = raiz + "/" + nome;
        // Incremental and differential links both get type "I"; only the name tells which one it
        // is.
        ciclo.idBackup = InsereLinha(banco, idTarefa, Valor(full), nome, "I", dataHora);
    } catch (const std::exception&) {
        // Nothing is reported: the run goes on with what was set.
    }
}

void GravaResultadoCiclo(const ContextoExecucao& contexto, int idTarefa, const CicloBackup& ciclo, int totalErros) {
    if (ciclo.idBackup < 1) return;
    std::string erro;
    // If this update fails, the return keeps the earlier cycles' rows from being deleted.
    if (!ScriptSQLFiredac(contexto, "update tb_tarefas_backups set erros = ?, sucesso = ? where id_tarefa_backup = ?",
                          {totalErros, totalErros == 0 ? "S" : "N", ciclo.idBackup}, erro))
        return;
    // Only a new cycle that replaced complete ones, and only once its archive was made without errors (the
    // destinations then removed the earlier archives): a failed run leaves the earlier cycle in charge.
    if (totalErros != 0 || ciclo.anteriores.empty() || ciclo.idBackup != ciclo.idBackupFull) return;
    // The update above took this run's row out of the -1 state, so it has to be spared by its id.
    ScriptSQLFiredac(contexto,
                     "delete from tb_tarefas_backups where id_tarefa = ? and erros <> -1 and id_tarefa_backup <> ?",
                     {idTarefa, ciclo.idBackup}, erro);
}

bool ArquivoEntregue(const DadosTarefa& dados, const ContagemErros& contagem, bool arquivoExiste) {
    // Tested by itself because a task without destinations has no destination errors either.
    const bool temDestino = !dados.destinosPasta.empty() || !dados.destinosFtp.empty() || !dados.destinosNuvem.empty();
    return arquivoExiste && temDestino && contagem.erros_oa == 0 && contagem.erros_c == 0 && contagem.erros_dp == 0 &&
           contagem.erros_df == 0 && contagem.erros_dn == 0;
}

void ConfirmaIndicesOrigens(const ContextoExecucao& contexto, const DadosTarefa& dados, const CicloBackup& ciclo) {
    for (const LinhaOrigemArquivo& origem : dados.origensArquivos) {
        // Each source has its own try, so one index that fails does not keep the others from being
        // confirmed.
        try {
            ConfirmaIndice(ArquivoIndiceOrigem(contexto.pastaPrograma, contexto.dm.IdComputador(),
                                               dados.tarefa.id_tarefa, origem.id_tarefa_origem),
                           ciclo.idBackupFull, ciclo.idBackup);
        } catch (const std::exception&) {
            // Left pending: the next run of the cycle saves those files again.
        }
    }
    for (const LinhaOrigemFtp& origem : dados.origensFtp) {
        try {
            ConfirmaIndice(ArquivoIndiceOrigemFtp(contexto.pastaPrograma, contexto.dm.IdComputador(),
                                                  dados.tarefa.id_tarefa, origem.id_tarefa_origem_ftp),
                           ciclo.idBackupFull, ciclo.idBackup);
        } catch (const std::exception&) {
        }
    }
}

}  // namespace zel
