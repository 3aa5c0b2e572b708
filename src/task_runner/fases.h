#pragma once
// The phases of a run, as the driver calls them. Each returns its error count (0 = success) and writes its
// lines into the run log.
#include <string>
#include <vector>

#include "task_runner/contexto_execucao.h"
#include "task_runner/destino.h"
#include "shared/task_model.h"

namespace zel {

// Commands before and after.
int ExecutaEventosAntes(ContextoExecucao& contexto, const std::vector<LinhaEvento>& eventos);
int ExecutaEventosDepois(ContextoExecucao& contexto, const std::vector<LinhaEvento>& eventos);
// Starts the program (argv built from the parameter text, no shell) and waits up to the minutes given
// (0 = no limit). True when it started and ended within the limit.
bool ExecutaLinhaComandoAguarda(const std::string& programa, const std::string& parametros, bool mostra,
                                int esperarMinutos);

// The run within its cycle. Full kinds (0 and 3) have only the work name; incremental and differential runs get the
// rest from IndexaBackupsIncDif (ciclo_backup.h).
struct CicloBackup {
    std::string nomeTrabalho;  // work root + "/" + the run's name; empty when the run could not be recorded
    int idBackupFull = 0;      // the cycle's full row
    int idBackup = 0;          // this run's row (= idBackupFull for the full run)
    int finalizados = 0;       // finished links of the current cycle (counted only when manter_copias > 0)
    // nomearquivobkp of every row of the task, when this run starts a new cycle in place of a complete one and the
    // task removes earlier cycles; the destinations delete these archives.
    std::vector<std::string> anteriores{};
};

// Sources: each copies into the work folder ciclo.nomeTrabalho (or straight into its archive).
int CopiaArquivos(ContextoExecucao& contexto, DadosTarefa& dados, const CicloBackup& ciclo);
int CopiaBancos(ContextoExecucao& contexto, DadosTarefa& dados, const std::string& nomeTrabalho);
int CopiaArquivosFtp(ContextoExecucao& contexto, DadosTarefa& dados, const CicloBackup& ciclo);

// Destinations: each sends the archive nomeTrabalho + ".rar" to its destinations (the Destino interface) and applies
// the removal rule after each complete copy.
int ExecutaCopiasLocais(ContextoExecucao& contexto, DadosTarefa& dados, const std::string& nomeTrabalho,
                        const RetencaoCopias& retencao);
int ExecutaCopiasFTP(ContextoExecucao& contexto, DadosTarefa& dados, const std::string& nomeTrabalho,
                     const RetencaoCopias& retencao);
int ExecutaCopiasNuvem(ContextoExecucao& contexto, DadosTarefa& dados, const std::string& nomeTrabalho,
                       const RetencaoCopias& retencao);

// Reporting.
struct ContagemErros {
    int erros_oa = 0, erros_ob = 0, erros_of = 0, erros_c = 0, erros_dp = 0, erros_df = 0, erros_dn = 0,
        erros_ea = 0, erros_ed = 0;
};
int EnviaEmail(ContextoExecucao& contexto, const LinhaOpcoes& opcoes, const std::string& nomeLimpo, int totalErros);
// 1 when the web service accepted the run report, else 0.
int EnviaLogPagina(ContextoExecucao& contexto, int idTarefa, const std::string& nomeLimpo, int totalErros,
                   const ContagemErros& contagem);
bool GravaLogdoMemo(ContextoExecucao& contexto, int idTarefa, const std::string& nomeLimpo, int totalErros,
                    int status);

}  // namespace zel
