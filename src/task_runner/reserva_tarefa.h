#pragma once
// A run's claim on its task: the task's lock (held until the process ends, however it ends) and the running mark
// changed from 'N' to 'S' in one statement. A mark found 'S' while the lock is free was left by a run that died:
// it is stale and the new run takes it over.
#include <string>

#include "shared/trava_tarefa.h"
#include "task_runner/contexto_execucao.h"

namespace zel {

class ReservaTarefa {
public:
    enum class Resultado { Reservada, EmExecucao, Falha };

    // Falha: the lock file could not be made (erro says why).
    Resultado Reserva(const ContextoExecucao& contexto, int idTarefa, std::string& erro);
    // The mark back to 'N', then the lock released.
    void Libera(const ContextoExecucao& contexto);
    // True when the mark was 'S' with nobody holding the task.
    bool MarcaAbandonada() const { return marcaAbandonada_; }

private:
    TravaTarefa trava_;
    int idTarefa_ = 0;
    bool marcaAbandonada_ = false;
};

}  // namespace zel
