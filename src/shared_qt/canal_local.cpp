#include "shared_qt/canal_local.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <cstdlib>

namespace zel {
namespace {

// A folder of this user only: the runtime folder, or /tmp/zelbackup-<uid> created with mode 0700.
QString PastaPrivada() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat info {};
        if (::lstat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid())
            return QString::fromLocal8Bit(runtime);
    }
    const QByteArray pasta = QByteArray("/tmp/zelbackup-") + QByteArray::number(::getuid());
    ::mkdir(pasta.constData(), 0700);
    struct stat info {};
    if (::lstat(pasta.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
        return {};
    return QString::fromLocal8Bit(pasta);
}

}  // namespace

CanalLocal::CanalLocal(const QString& tituloJanela, QObject* pai) : QObject(pai), titulo_(tituloJanela) {}

QString CanalLocal::Caminho(const QString& tituloJanela) {
    const QString pasta = PastaPrivada();
    if (pasta.isEmpty()) return {};
    QString nome = tituloJanela;
    nome.replace(' ', '_').replace('/', '_');
    return pasta + "/" + nome + ".sock";
}

bool CanalLocal::Existe(const QString& tituloJanela) {
    const QString caminho = Caminho(tituloJanela);
    if (caminho.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(caminho);
    const bool conectou = socket.waitForConnected(500);
    socket.abort();
    return conectou;
}

bool CanalLocal::Envia(const QString& tituloJanela, const QByteArray& mensagem) {
    const QString caminho = Caminho(tituloJanela);
    if (caminho.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(caminho);
    if (!socket.waitForConnected(1000)) return false;
    socket.write(mensagem + "\n");
    const bool ok = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return ok;
}

bool CanalLocal::Escuta() {
    const QString caminho = Caminho(titulo_);
    if (caminho.isEmpty() || Existe(titulo_)) return false;
    QLocalServer::removeServer(caminho);  // a socket left by a program that ended without closing it
    servidor_ = new QLocalServer(this);
    servidor_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!servidor_->listen(caminho)) return false;
    connect(servidor_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = servidor_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    const QByteArray linha = socket->readLine().trimmed();
                    if (linha == "show") emit mostrar();
                    else if (linha == "close") emit fechar();
                }
            });
        }
    });
    return true;
}

}  // namespace zel
