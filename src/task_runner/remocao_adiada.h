#pragma once
// Work folders a run no longer needs leave their place at once and are removed on a thread of their own, so that
// removing many files does not hold the run.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace zel {

struct ContextoExecucao;

class RemocaoAdiada {
public:
    RemocaoAdiada() = default;
    ~RemocaoAdiada();  // waits for what was given
    RemocaoAdiada(const RemocaoAdiada&) = delete;
    RemocaoAdiada& operator=(const RemocaoAdiada&) = delete;

    // pasta: the run's work folder (nomeTrabalho) or a folder below it. It is renamed at once to
    // nomeTrabalho + ".remover" + a number beside the work folder (a name of the run, so what a killed run leaves
    // there goes with its other leftovers) and removed later. When it cannot be renamed it is removed now.
    // False when it was neither renamed nor removed.
    bool Remove(const std::string& pasta, const std::string& nomeTrabalho);
    // Returns once everything given so far is removed.
    void Aguarda();

private:
    void Trabalha();

    std::mutex mutex_;
    std::condition_variable mudou_;
    std::deque<std::string> fila_;  // renamed folders, full paths
    bool ocupada_ = false, fim_ = false;
    unsigned contador_ = 0;
    std::thread thread_;
};

// Removes the run's work folder or a folder below it: through the run's RemocaoAdiada when it has one, else at once.
bool DescartaPastaTrabalho(const ContextoExecucao& contexto, const std::string& pasta, const std::string& nomeTrabalho);

}  // namespace zel
