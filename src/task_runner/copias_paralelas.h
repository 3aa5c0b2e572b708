#pragma once
// The files of a folder source copied into the work tree on several threads while the walk goes on. What each copy
// ends in (the fallback straight into the archive, the error line, what the caller records) is handled on the
// walking thread, in the order the copies were asked for (ConcluiCopia).
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "task_runner/compactacao.h"
#include "task_runner/contexto_execucao.h"

namespace zel {

class CopiasParalelas {
public:
    // concluida(true): the file reached the work tree or the archive.
    using Conclusao = std::function<void(bool)>;

    CopiasParalelas(ContextoExecucao& contexto, const std::string& nomeTrabalho, const Compactacao& compactacao);
    ~CopiasParalelas();  // waits for the copies still under way (their conclusions are not run)
    CopiasParalelas(const CopiasParalelas&) = delete;
    CopiasParalelas& operator=(const CopiasParalelas&) = delete;

    // pasta + nome into the work-tree folder destino. Conclusions of copies already made run here too.
    void Copia(const std::string& pasta, const std::string& nome, const std::string& destino, Conclusao concluida = {});
    // Waits for every copy asked for and runs the conclusions left.
    void Aguarda();
    // The files whose conclusion found they reached neither the work tree nor the archive.
    int Falhas() const { return falhas_; }

private:
    struct Pedido {
        std::string pasta, nome, destino;
        Conclusao concluida;
        bool feito = false, copiado = false;
        std::string erro;
    };
    void Trabalha(size_t indice);
    // Runs the conclusions at the front that are done; todas: waits for each until none is left.
    void ConcluiFeitos(bool todas);

    ContextoExecucao& contexto_;
    const std::string nomeTrabalho_;
    const Compactacao compactacao_;
    const size_t trabalhadores_;
    int falhas_ = 0;

    // One queue per thread: the copies into one folder go to the same thread, so that threads do not wait on each
    // other for the folder while they create files in it.
    struct Fila {
        std::condition_variable temPedido;
        std::deque<std::shared_ptr<Pedido>> pedidos;
    };

    std::mutex mutex_;
    std::condition_variable temFeito_;
    std::deque<std::shared_ptr<Pedido>> ordem_;  // asked for, not yet concluded
    std::vector<Fila> filas_;
    bool fim_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace zel
