/*
 * Opens each notification as a window at the right edge of the screen's available area, stacked
 * through PilhaNotificacoes, which drops the entry when the window closes.
 */
#include "tray/notificador_janelas.h"

#include <QGuiApplication>
#include <QScreen>

#include "tray/form_ballon_hint.h"

namespace zel {

NotificadorJanelas::NotificadorJanelas(QObject* pai) : QObject(pai) {}

void NotificadorJanelas::MostrabaloonHint(int tipo, const std::string& titulo, const std::string& mensagem,
                                          const std::string& url, int duracaoMs) {
    auto* janela = new TFormBallonHint(tipo, titulo, mensagem, url, duracaoMs);
    janela->abreAtualizacao = abreAtualizacao;
    QScreen* destino = tela ? tela() : QGuiApplication::primaryScreen();
    const QRect area = destino ? destino->availableGeometry() : QRect(0, 0, 1024, 768);
    janela->AjustaTamanho(area.width() - 10);
    const int altura = janela->height();
    // The height must be final here. In an area 768 high, two windows of 100 get tops 663 and 553,
    // relative to the area; Remove needs that same number.
    const int topo = pilha_.Posiciona(altura, area.height());
    janela->move(area.left() + area.width() - janela->width() - 5, area.top() + topo);
    connect(janela, &TFormBallonHint::fechada, this, [this, topo] { pilha_.Remove(topo); });
    janela->show();
    emit aberta(janela);
}

}  // namespace zel
