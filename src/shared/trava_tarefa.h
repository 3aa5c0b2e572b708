#pragma once
// The lock a run holds on its task while it lives: <program folder>/execucoes/<task id>.lock, an open-file lock
// that the system releases when the process ends, however it ends, so a crash never blocks the task.
#include <string>

namespace zel {

class TravaTarefa {
public:
    enum class Estado { Obtida, EmUso, Falha };

    TravaTarefa() = default;
    ~TravaTarefa();
    TravaTarefa(const TravaTarefa&) = delete;
    TravaTarefa& operator=(const TravaTarefa&) = delete;

    // pastaPrograma ends with "/". EmUso: a live run holds the task; Falha: the lock file could not be made.
    Estado Obtem(const std::string& pastaPrograma, int idTarefa);
    void Libera();

private:
    int fd_ = -1;
};

// A live run holds the task's lock (tested without taking it).
bool TarefaEmExecucao(const std::string& pastaPrograma, int idTarefa);
// Removes the task's lock file (a deleted task) unless a live run holds it; true when no file is left.
bool RemoveTravaSemUso(const std::string& pastaPrograma, int idTarefa);
// A live run holds the lock of any task of the program folder.
bool AlgumaTarefaEmExecucao(const std::string& pastaPrograma);

}  // namespace zel
