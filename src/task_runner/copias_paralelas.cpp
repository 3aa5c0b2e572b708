/*
 * Spreads the file copies of a folder walk over several threads while their consequences stay on
 * the calling thread. Each request is held twice: in ordem_, which keeps the order asked, and in
 * the queue of the worker chosen by its destination folder. Workers only copy and mark the request
 * done; Copia and Aguarda then take finished requests from the front of ordem_ and conclude them.
 * One mutex guards the queues, ordem_ and the end flag, and Aguarda must run before Falhas gives
 * the final count.
 */
#include "task_runner/copias_paralelas.h"

#include <sched.h>

#include <algorithm>
#include <functional>

#include "shared/caminhos.h"
#include "task_runner/copia_item.h"

namespace zel {

namespace {

// Copies wait on the file system more than on a core: a few threads, never more than the cores.
constexpr size_t kMaximoTrabalhadores = 8;
// Copies asked for and not yet concluded (enough for the files of several folders): the walk waits beyond this.
constexpr size_t kMaximoEmCurso = 1024;

// Counts the cores this process may run on, not those of the machine; when they cannot be read,
// one thread is used. With 16 cores the result is 8, with 2 it is 2.
size_t TrabalhadoresCopia() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int nucleos = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return std::clamp<size_t>(static_cast<size_t>(nucleos), 1, kMaximoTrabalhadores);
}

}  // namespace

CopiasParalelas::CopiasParalelas(ContextoExecucao& contexto, const std::string& nomeTrabalho,
                                 const Compactacao& compactacao)
    : contexto_(contexto), nomeTrabalho_(nomeTrabalho), compactacao_(compactacao),
      trabalhadores_(TrabalhadoresCopia()), filas_(trabalhadores_) {}

CopiasParalelas::~CopiasParalelas() {
    {
        // Requests not yet started are dropped, while a worker in the middle of a copy finishes it
        // before it sees fim_. The joins must end before the queues and the mutex are destroyed.
        std::lock_guard trava(mutex_);
        fim_ = true;
        for (Fila& fila : filas_) fila.pedidos.clear();
    }
    for (Fila& fila : filas_) fila.temPedido.notify_all();
    for (std::thread& t : threads_) t.join();
}

void CopiasParalelas::Copia(const std::string& pasta, const std::string& nome, const std::string& destino,
                            Conclusao concluida) {
    auto pedido = std::make_shared<Pedido>();
    pedido->pasta = pasta;
    pedido->nome = nome;
    pedido->destino = destino;
    pedido->concluida = std::move(concluida);
    const size_t indice = std::hash<std::string>{}(destino) % trabalhadores_;
    {
        std::lock_guard trava(mutex_);
        ordem_.push_back(pedido);
        filas_[indice].pedidos.push_back(std::move(pedido));
        // The threads start with the first request, so a source with nothing to copy creates none.
        if (threads_.empty())
            for (size_t i = 0; i < trabalhadores_; ++i) threads_.emplace_back(&CopiasParalelas::Trabalha, this, i);
    }
    filas_[indice].temPedido.notify_one();
    ConcluiFeitos(false);
    std::unique_lock trava(mutex_);
    // Only this thread removes from ordem_, so its front stays valid during the wait. The wait
    // ends when the oldest request is done, since a later one cannot be concluded before it.
    while (ordem_.size() >= kMaximoEmCurso) {
        trava.unlock();
        ConcluiFeitos(false);
        trava.lock();
        if (ordem_.size() >= kMaximoEmCurso) temFeito_.wait(trava, [&] { return ordem_.front()->feito; });
    }
}

void CopiasParalelas::Aguarda() { ConcluiFeitos(true); }

void CopiasParalelas::ConcluiFeitos(bool todas) {
    for (;;) {
        std::shared_ptr<Pedido> pedido;
        {
            std::unique_lock trava(mutex_);
            if (ordem_.empty()) return;
            if (todas) temFeito_.wait(trava, [&] { return ordem_.front()->feito; });
            if (!ordem_.front()->feito) return;
            pedido = std::move(ordem_.front());
            ordem_.pop_front();
        }
        // Runs without the mutex, so that a slow fallback or the caller's function does not hold
        // up the workers. The request's result can be read freely here: feito was seen under the
        // mutex, and the worker no longer writes to it.
        const bool certo = ConcluiCopia(contexto_, pedido->pasta, pedido->nome, pedido->destino, nomeTrabalho_,
                                        compactacao_, pedido->copiado, pedido->erro);
        if (!certo) ++falhas_;
        if (pedido->concluida) pedido->concluida(certo);
    }
}

void CopiasParalelas::Trabalha(size_t indice) {
    Fila& fila = filas_[indice];
    std::unique_lock trava(mutex_);
    for (;;) {
        fila.temPedido.wait(trava, [&] { return fim_ || !fila.pedidos.empty(); });
        if (fim_) return;
        std::shared_ptr<Pedido> pedido = std::move(fila.pedidos.front());
        fila.pedidos.pop_front();
        // The copy itself runs unlocked; otherwise the workers would copy one at a time.
        trava.unlock();
        std::string erro;
        const bool copiado =
            CopiaConteudoArquivo(pedido->pasta + pedido->nome, SemBarrasDuplas(pedido->destino + "/" + pedido->nome), erro);
        trava.lock();
        // The result is stored before feito, all under the mutex, so whoever sees feito also sees
        // the outcome and the message.
        pedido->copiado = copiado;
        pedido->erro = std::move(erro);
        pedido->feito = true;
        temFeito_.notify_all();
    }
}

}  // namespace zel
