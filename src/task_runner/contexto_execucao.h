#pragma once
// What every phase of a run receives besides its own rows.
#include <string>

#include <vector>

#include "platform/seams.h"
#include "shared/database.h"
#include "shared/settings.h"
#include "task_runner/painel_execucao.h"

namespace zel {

class TDMConexao;

// The runner's command line: ids, mode letter, time "hh:nn" and weekday (the last two only from the service).
struct ArgumentosExecucao {
    std::string ids;
    std::string modo;
    std::string horario;
    std::string dia;
};

struct ContextoExecucao {
    PainelExecucao& painel;
    TDMConexao& dm;
    Espera& espera;          // the fixed pauses (scaled by escala_esperas)
    const Relogio& relogio;  // "now" for every date and time the run writes
    std::string pastaPrograma;  // with a trailing "/"
    std::string senhaBanco;     // database password (for ScriptSQLFiredac)
    ArgumentosExecucao argumentos;
    // The installation settings the run's clients use (vendor service, CA bundle, User-Agent, vendor site, cloud
    // addresses), read once at the runner's start-up; never read again inside a phase.
    AjustesInstalacao ajustes{};

    // FormataDataHora(relogio.Agora()).
    std::string DataHora() const;
};

// One statement on a fresh connection to the main database; values are bound. False with the driver's message
// in erro when it did not run.
bool ScriptSQLFiredac(const ContextoExecucao& contexto, const std::string& sql, const std::vector<Valor>& parametros,
                      std::string& erro);

}  // namespace zel
