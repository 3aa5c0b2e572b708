#include "shared_qt/canal_local.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstdlib>

namespace zel {
namespace {

// A folder of this user only (mode 0700): the runtime folder, or /tmp/zelbackup-<uid> created so.
QString PastaPrivada() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat info {};
        if (::lstat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
            (info.st_mode & 077) == 0)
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

CanalLocal::~CanalLocal() { Libera(); }

void CanalLocal::Libera() {
    delete servidor_;
    servidor_ = nullptr;
    if (trava_ >= 0) ::close(trava_);
    trava_ = -1;
}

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
    if (caminho.isEmpty() || trava_ >= 0) return false;
    // Two programs started at the same moment: only the one that holds the lock goes on.
    const QByteArray arquivoTrava = QFile::encodeName(caminho.chopped(5) + ".lock");
    trava_ = ::open(arquivoTrava.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (trava_ < 0 || ::flock(trava_, LOCK_EX | LOCK_NB) != 0 || Existe(titulo_)) {
        Libera();
        return false;
    }
    QLocalServer::removeServer(caminho);  // a socket left by a program that ended without closing it
    servidor_ = new QLocalServer(this);
    servidor_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!servidor_->listen(caminho)) {
        Libera();
        return false;
    }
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
