/*
 * Sends notifications over D-Bus to the desktop's notification service and reacts to clicks on
 * them. The constructor asks the service once what it can do and subscribes to its two signals. An
 * address given with a notification is kept under the id the service returns, until that
 * notification is clicked or closed.
 */
#include "tray/notificador_dbus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>

#include "shared_qt/qt_text.h"

namespace zel {
namespace {

constexpr const char* kServico = "org.freedesktop.Notifications";
constexpr const char* kCaminho = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// The desktop's own pictures for the notification kinds.
QString Icone(int tipo) {
    switch (tipo) {
        case kErro: return "dialog-error";
        case kAlerta: return "dialog-warning";
        case kAtualizacao: return "system-software-update";
        case kMensagem: return "mail-message-new";
        default: return "dialog-information";
    }
}

}  // namespace

bool SessaoWayland(const QString& plataforma, const char* waylandDisplay, const char* tipoSessao) {
    // The platform name alone misses XWayland: "xcb" with WAYLAND_DISPLAY "wayland-0" gives true.
    // An empty WAYLAND_DISPLAY counts as unset.
    return plataforma.startsWith("wayland") || (waylandDisplay && *waylandDisplay) ||
           (tipoSessao && QString::fromLocal8Bit(tipoSessao) == "wayland");
}

NotificadorDBus::NotificadorDBus(QDBusConnection barramento, QObject* pai)
    : QObject(pai), barramento_(std::move(barramento)) {
    QDBusInterface servico(kServico, kCaminho, kInterface, barramento_);
    const QDBusReply<QStringList> capacidades = servico.call("GetCapabilities");
    leMarcacao_ = capacidades.isValid() && capacidades.value().contains("body-markup");
    barramento_.connect(kServico, kCaminho, kInterface, "ActionInvoked", this, SLOT(AcaoAcionada(uint, QString)));
    barramento_.connect(kServico, kCaminho, kInterface, "NotificationClosed", this, SLOT(Fechada(uint, uint)));
}

bool NotificadorDBus::Disponivel(QDBusConnection barramento) {
    if (!barramento.isConnected() || !barramento.interface()) return false;
    if (barramento.interface()->isServiceRegistered(kServico)) return true;
    // A service that is not running yet, but that the bus can start on the first call, counts as
    // available too.
    const QDBusReply<QStringList> ativaveis = barramento.interface()->call("ListActivatableNames");
    return ativaveis.isValid() && ativaveis.value().contains(kServico);
}

QString NotificadorDBus::Corpo(const std::string& mensagem, bool servicoLeMarcacao) {
    const QString texto = ParaQString(mensagem);
    return servicoLeMarcacao ? texto.toHtmlEscaped() : texto;
}

void NotificadorDBus::MostrabaloonHint(int tipo, const std::string& titulo, const std::string& mensagem,
                                       const std::string& url, int duracaoMs) {
    QDBusInterface servico(kServico, kCaminho, kInterface, barramento_);
    QStringList acoes;
    if (!url.empty()) acoes << "default" << ParaQString(mensagem);
    QVariantMap dicas;
    // The service expects urgency as a byte, hence uchar: 2 is critical, 1 is normal.
    dicas["urgency"] = QVariant::fromValue<uchar>(tipo == kErro ? 2 : 1);
    // The zero id asks for a new notification instead of replacing one, and -1 leaves the duration
    // to the service.
    const QDBusReply<uint> id =
        servico.call("Notify", QString("Zel Backup"), uint(0), Icone(tipo), ParaQString(titulo),
                     Corpo(mensagem, leMarcacao_), acoes, dicas, duracaoMs > 0 ? duracaoMs : -1);
    if (id.isValid() && !url.empty()) enderecos_[id.value()] = url;
}

void NotificadorDBus::AcaoAcionada(uint id, const QString& acao) {
    // The signal also comes for other programs' notifications; their ids, and ours without an
    // address, are not in the map.
    const auto it = enderecos_.find(id);
    if (it == enderecos_.end() || acao != "default") return;
    const std::string url = it->second;
    enderecos_.erase(it);
    if (abreAtualizacao) abreAtualizacao(url);
}

void NotificadorDBus::Fechada(uint id, uint) { enderecos_.erase(id); }

}  // namespace zel
