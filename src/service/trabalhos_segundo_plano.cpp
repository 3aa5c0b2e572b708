/*
 * Runs each job on a detached thread and counts those still active. Executa raises the count, the
 * job's thread lowers it and signals, and AguardaTodos and the destructor wait for zero.
 */
#include "service/trabalhos_segundo_plano.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace zel {

// Each thread shares ownership of this state, so the mutex outlives the last job's unlock even
// when the destructor has already returned.
struct TrabalhosSegundoPlano::Estado {
    mutable std::mutex mutex;
    std::condition_variable terminou;
    int ativos = 0;
};

TrabalhosSegundoPlano::TrabalhosSegundoPlano() : estado_(std::make_shared<Estado>()) {}

TrabalhosSegundoPlano::~TrabalhosSegundoPlano() {
    std::unique_lock lock(estado_->mutex);
    estado_->terminou.wait(lock, [&] { return estado_->ativos == 0; });
}

void TrabalhosSegundoPlano::Executa(std::function<void()> trabalho) {
    {
        // Counted before the thread exists, so a wait that begins right after Executa already
        // includes the job.
        std::lock_guard lock(estado_->mutex);
        ++estado_->ativos;
    }
    // Must run exactly once per counted job, on the thread or after a failed start; otherwise the
    // destructor would wait for ever.
    const auto termina = [](Estado& estado) {
        std::lock_guard lock(estado.mutex);
        --estado.ativos;
        estado.terminou.notify_all();
    };
    try {
        std::thread([estado = estado_, trabalho = std::move(trabalho), termina] {
            try {
                trabalho();
            } catch (...) {
            }
            termina(*estado);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the job is dropped rather than run on the caller's thread.
        termina(*estado_);
    }
}

bool TrabalhosSegundoPlano::AguardaTodos(std::chrono::milliseconds limite) {
    std::unique_lock lock(estado_->mutex);
    return estado_->terminou.wait_for(lock, limite, [&] { return estado_->ativos == 0; });
}

int TrabalhosSegundoPlano::EmExecucao() const {
    std::lock_guard lock(estado_->mutex);
    return estado_->ativos;
}

}  // namespace zel
