#pragma once
// Notifications through the desktop's notification service (org.freedesktop.Notifications on the session bus),
// where a program cannot place its own windows (Wayland).
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <functional>
#include <map>

#include "tray/notificacoes.h"

namespace zel {

// A Wayland session: a program cannot place its own windows there (also when it runs through XWayland), so the
// notifications go to the desktop's service. plataforma: Qt's platform name; the other two: WAYLAND_DISPLAY and
// XDG_SESSION_TYPE (null when unset).
bool SessaoWayland(const QString& plataforma, const char* waylandDisplay, const char* tipoSessao);

class NotificadorDBus : public QObject, public Notificador {
    Q_OBJECT
public:
    explicit NotificadorDBus(QDBusConnection barramento = QDBusConnection::sessionBus(), QObject* pai = nullptr);
    // The bus has a notification service.
    static bool Disponivel(QDBusConnection barramento = QDBusConnection::sessionBus());

    void MostrabaloonHint(int tipo, const std::string& titulo, const std::string& mensagem, const std::string& url,
                          int duracaoMs) override;

    std::function<void(const std::string& url)> abreAtualizacao;

    // The body as the service receives it: escaped when the service reads markup in bodies, so a line is shown as
    // it is written.
    static QString Corpo(const std::string& mensagem, bool servicoLeMarcacao);

private slots:
    void AcaoAcionada(uint id, const QString& acao);
    void Fechada(uint id, uint motivo);

private:
    QDBusConnection barramento_;
    bool leMarcacao_ = false;
    std::map<uint, std::string> enderecos_;  // notifications with an action address, by id
};

}  // namespace zel
