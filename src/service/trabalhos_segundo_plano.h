#pragma once
// Work that may take long (web calls) runs here, each job on a thread of its own, so the scheduler's ticks never
// wait for it.
#include <chrono>
#include <functional>
#include <memory>

namespace zel {

class TrabalhosSegundoPlano {
public:
    TrabalhosSegundoPlano();
    // Waits for every job still running.
    ~TrabalhosSegundoPlano();
    TrabalhosSegundoPlano(const TrabalhosSegundoPlano&) = delete;
    TrabalhosSegundoPlano& operator=(const TrabalhosSegundoPlano&) = delete;

    // Starts the job at once; an exception it throws is dropped.
    void Executa(std::function<void()> trabalho);
    // True when no job is running any more within the limit.
    bool AguardaTodos(std::chrono::milliseconds limite);
    int EmExecucao() const;

private:
    struct Estado;
    std::shared_ptr<Estado> estado_;
};

}  // namespace zel
