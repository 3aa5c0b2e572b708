#pragma once
// Notifications as windows of our own (TFormBallonHint), stacked upwards at the bottom right of the screen's
// available area (panels excluded). Used wherever a program may place its own windows (X11).
#include <QObject>
#include <functional>

#include "tray/notificacoes.h"
#include "tray/pilha_notificacoes.h"

class QScreen;

namespace zel {

class TFormBallonHint;

class NotificadorJanelas : public QObject, public Notificador {
    Q_OBJECT
public:
    explicit NotificadorJanelas(QObject* pai = nullptr);
    void MostrabaloonHint(int tipo, const std::string& titulo, const std::string& mensagem, const std::string& url,
                          int duracaoMs) override;

    // What a click on an update offer opens (set by the update check).
    std::function<void(const std::string& url)> abreAtualizacao;
    // Where the windows go (the primary screen unless set).
    std::function<QScreen*()> tela;

    const PilhaNotificacoes& Pilha() const { return pilha_; }

signals:
    void aberta(TFormBallonHint* janela);

private:
    PilhaNotificacoes pilha_;
};

}  // namespace zel
