/*
 * Discards a work folder in two steps: a rename that clears its place at once, then a deletion by
 * one background thread working through a queue in the order given. Remove fills the queue,
 * Trabalha empties it, Aguarda and the destructor wait on it, and one mutex guards the queue, the
 * flags and the counter. A run without a RemocaoAdiada deletes in the calling thread instead.
 */
#include "task_runner/remocao_adiada.h"

#include <filesystem>

#include "shared/caminhos.h"
#include "shared/folders.h"
#include "task_runner/contexto_execucao.h"

namespace zel {

namespace {

std::string Normal(const std::string& caminho) {
    return SemBarraFinal(std::filesystem::path(caminho).lexically_normal().string());
}

// Threads unlinking the files of a removed folder: each unlink may wait on the disk (blocks discarded as they are
// freed), so more than one keeps the removal from outlasting the run.
constexpr unsigned kTrabalhadoresRemocao = 8;

// pasta is the work folder or lies below it (both normalised texts).
bool DaExecucao(const std::string& pasta, const std::string& trabalho) {
    // The slash ending the compared prefix keeps siblings out: for the work folder /t/job,
    // /t/job/a is accepted and /t/job2 is not.
    return !trabalho.empty() && (pasta == trabalho || pasta.compare(0, trabalho.size() + 1, trabalho + "/") == 0);
}

}  // namespace

RemocaoAdiada::~RemocaoAdiada() {
    {
        std::lock_guard trava(mutex_);
        // Trabalha returns only when the queue is empty, so folders still waiting are handled
        // before the join ends.
        fim_ = true;
    }
    mudou_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool RemocaoAdiada::Remove(const std::string& pasta, const std::string& nomeTrabalho) {
    const std::string trabalho = Normal(nomeTrabalho);
    const std::string alvo = Normal(pasta);
    if (!DaExecucao(alvo, trabalho)) return false;
    const std::string raiz = PastaDoCaminho(trabalho);
    std::string nome;
    {
        std::lock_guard trava(mutex_);
        nome = UltimoElemento(trabalho) + ".remover" + std::to_string(++contador_);
    }
    if (!MovePastaSegura(alvo, raiz, nome)) return RemovePastaSegura(alvo, raiz);
    std::lock_guard trava(mutex_);
    fila_.push_back(raiz + nome);
    if (!thread_.joinable()) thread_ = std::thread(&RemocaoAdiada::Trabalha, this);
    mudou_.notify_all();
    return true;
}

void RemocaoAdiada::Aguarda() {
    std::unique_lock trava(mutex_);
    mudou_.wait(trava, [&] { return fila_.empty() && !ocupada_; });
}

void RemocaoAdiada::Trabalha() {
    std::unique_lock trava(mutex_);
    for (;;) {
        mudou_.wait(trava, [&] { return fim_ || !fila_.empty(); });
        if (fila_.empty()) return;
        const std::string pasta = fila_.front();
        fila_.pop_front();
        // The folder in hand has already left the queue; without this flag Aguarda would return
        // while it is still being deleted.
        ocupada_ = true;
        // Unlocked for the slow part, so that Remove can queue another folder meanwhile.
        trava.unlock();
        RemovePastaSegura(pasta, PastaDoCaminho(pasta), kTrabalhadoresRemocao);
        trava.lock();
        ocupada_ = false;
        mudou_.notify_all();
    }
}

bool DescartaPastaTrabalho(const ContextoExecucao& contexto, const std::string& pasta, const std::string& nomeTrabalho) {
    if (contexto.remocao != nullptr) return contexto.remocao->Remove(pasta, nomeTrabalho);
    const std::string trabalho = Normal(nomeTrabalho);
    const std::string alvo = Normal(pasta);
    return DaExecucao(alvo, trabalho) && RemovePastaSegura(alvo, PastaDoCaminho(trabalho));
}

}  // namespace zel
