#pragma once
// What the tray's tests share: a notifier and a sound player that record, and log.log written as runners write it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tray/notificacoes.h"

namespace zel::teste {

struct NotificacaoGravada {
    int tipo = 0;
    std::string titulo, mensagem, url;
    int duracaoMs = 0;
};

class NotificadorGravado : public Notificador {
public:
    void MostrabaloonHint(int tipo, const std::string& titulo, const std::string& mensagem, const std::string& url,
                          int duracaoMs) override {
        notificacoes.push_back({tipo, titulo, mensagem, url, duracaoMs});
    }
    std::vector<std::string> Mensagens() const {
        std::vector<std::string> m;
        for (const auto& n : notificacoes) m.push_back(n.mensagem);
        return m;
    }
    std::vector<NotificacaoGravada> notificacoes;
};

class TocadorGravado : public TocadorSom {
public:
    void Toca(const std::string& arquivo) override { tocados.push_back(arquivo); }
    std::vector<std::string> tocados;
};

// Appends one line to log.log as the runner does (Windows-1252, CR LF before every line but the first).
void AcrescentaLinhaLog(const std::string& arquivo, const std::string& linha);

// Makes a named pipe and, when the time is up, opens it for reading and writing (kept open until the end), which
// frees an open waiting on it: code that would block on the pipe makes the test fail instead of hanging it.
class PipeComLimite {
public:
    PipeComLimite(std::string caminho, std::chrono::milliseconds limite);
    ~PipeComLimite();
    PipeComLimite(const PipeComLimite&) = delete;
    PipeComLimite& operator=(const PipeComLimite&) = delete;
    // The time ran out (something waited on the pipe at least that long).
    bool Esgotou();

private:
    std::string caminho_;
    std::mutex mutex_;
    std::condition_variable sinal_;
    bool fim_ = false;
    bool esgotou_ = false;
    int fd_ = -1;
    std::thread vigia_;
};

}  // namespace zel::teste
