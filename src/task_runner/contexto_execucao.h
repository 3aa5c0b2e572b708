#pragma once
// What every phase of a run receives besides its own rows.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cloud/provedor_nuvem.h"
#include "platform/seams.h"
#include "shared/arquivos_proprios.h"
#include "shared/database.h"
#include "shared/settings.h"
#include "task_runner/painel_execucao.h"

namespace zel {

class TDMConexao;
class RemocaoAdiada;

// Folders of a run's work tree that are already entries of its archive: the file phase adds the whole work tree
// with each source, so the final compression has nothing to add when only these folders are left.
struct PastasNoArquivo {
    std::string arquivo;            // the archive they are in
    std::set<std::string> pastas;   // full paths, without a trailing "/"
};

// The entry count the archiver gave after its last run that wrote a run's archive.
struct EntradasRelatadas {
    std::string arquivo;  // the archive
    int64_t total = -1;   // -1: none given
};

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
    // The S3 functions the cloud phase calls; null: those of libAmazonS3.so linked into the program.
    const FuncoesS3* s3 = nullptr;
    // Makes the cloud destinations' providers; null: the real ones (cloud/provedor_nuvem.h).
    const FabricaNuvem* fabricaNuvem = nullptr;
    // Filled by the file phase, read by the final compression (both take the context as it comes).
    mutable PastasNoArquivo pastasNoArquivo{};
    // Noted at the start of the file phase: the work folders of the temporary root and the archives delivered to
    // local folders, which the walks of the file sources pass over.
    ArquivosProprios proprios{};
    // The calls that follow a delivered archive's path on disk; empty: the system's.
    ConsultaCaminho consultaCopias{};
    // The mount table that tells on which mount each path lies; empty: /proc/self/mountinfo.
    std::function<std::string()> leMountinfo{};
    // While the file phase of a direct compression runs: the file that hands the delivered archives to the
    // archiver (empty: none).
    std::string listaEntregues{};
    // Removes the work folders the run no longer needs in the background; null: they are removed at once.
    RemocaoAdiada* remocao = nullptr;
    // Filled by every archiver run, read by the check of the archive before it is delivered.
    mutable EntradasRelatadas entradasRar{};

    // FormataDataHora(relogio.Agora()).
    std::string DataHora() const;
};

// One statement on a fresh connection to the main database; values are bound. False with the driver's message
// in erro when it did not run.
bool ScriptSQLFiredac(const ContextoExecucao& contexto, const std::string& sql, const std::vector<Valor>& parametros,
                      std::string& erro);

}  // namespace zel
