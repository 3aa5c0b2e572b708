#pragma once
// What the tray's tests share: a notifier and a sound player that record, and log.log written as runners write it.
#include <string>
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

}  // namespace zel::teste
