#pragma once
// At most one read of a task's report (or history) at a time. A read that waits on a path that stopped answering
// holds a worker for as long as the path does: a later request for the same task waits for that read instead of
// starting another, so going back and forth over such a task holds one worker, not one per selection.
#include <map>

namespace zel {

class LeiturasPorTarefa {
public:
    // Who waits for a task's read: the request that clears the list, and the read that holds the wait panel.
    struct Espera {
        int pedido = 0;
        int leitura = 0;
    };
    struct Fim {
        Espera espera;        // the latest request for the task
        bool refazer = false;  // the data changed while the read ran: it must be read again
    };

    // Notes the request. True when no read of the task is under way: the caller starts one now.
    bool Pede(int id, Espera espera);
    // The data changed: every read under way is done again when it returns.
    void Desatualiza();
    // The read of the task returned: who waits for it.
    Fim Termina(int id);

private:
    std::map<int, Fim> emCurso_;
};

}  // namespace zel
