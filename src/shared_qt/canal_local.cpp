#include "shared_qt/canal_local.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zel {
namespace {

// Names tried in the temporary folder, in this order, by every program of the user.
constexpr int kNomesNaTemporaria = 10;

bool SoDoUsuario(const struct stat& info) { return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid(); }

// The runtime folder when it is the user's alone; else the first folder of the user alone (owner, mode 0700, not
// a link) among zelbackup-<uid>, zelbackup-<uid>-1, ... in the temporary folder ($TMPDIR, else /tmp), made when
// none is there yet. A name another user took first is passed over, and every program goes through the same
// names, so the programs of one user find the same folder. Empty, with erro set, when there is none.
QString PastaPrivada(QString* erro) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat info {};
        if (::lstat(runtime, &info) == 0 && SoDoUsuario(info) && (info.st_mode & 077) == 0)
            return QString::fromLocal8Bit(runtime);
    }
    const char* tmpdir = std::getenv("TMPDIR");
    QByteArray base = tmpdir && *tmpdir ? QByteArray(tmpdir) : QByteArray("/tmp");
    while (base.size() > 1 && base.endsWith('/')) base.chop(1);
    std::vector<QByteArray> nomes;
    for (int i = 0; i < kNomesNaTemporaria; ++i) {
        QByteArray nome = base + "/zelbackup-" + QByteArray::number(::geteuid());
        if (i > 0) nome += "-" + QByteArray::number(i);
        nomes.push_back(nome);
    }
    const auto privada = [](const QByteArray& pasta) {
        struct stat info {};
        return ::lstat(pasta.constData(), &info) == 0 && SoDoUsuario(info) && (info.st_mode & 0777) == 0700;
    };
    // A folder made earlier wins over a name that became free since.
    for (const QByteArray& pasta : nomes)
        if (privada(pasta)) return QString::fromLocal8Bit(pasta);
    for (const QByteArray& pasta : nomes) {
        if (::mkdir(pasta.constData(), 0700) != 0 && errno != EEXIST) {
            const int falha = errno;
            if (erro)
                *erro = QString("Não foi possível criar a pasta particular do Zel Backup %1: %2.")
                            .arg(QString::fromLocal8Bit(pasta), QString::fromLocal8Bit(std::strerror(falha)));
            return {};
        }
        if (privada(pasta)) return QString::fromLocal8Bit(pasta);
    }
    if (erro)
        *erro = QString("Não foi possível criar a pasta particular do Zel Backup: as pastas %1 a %2 já existem e "
                        "pertencem a outro usuário ou não são de acesso exclusivo do usuário (modo 0700). Peça ao "
                        "administrador que as remova, ou defina XDG_RUNTIME_DIR com uma pasta só sua.")
                    .arg(QString::fromLocal8Bit(nomes.front()), QString::fromLocal8Bit(nomes.back()));
    return {};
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

QString CanalLocal::Caminho(const QString& tituloJanela, QString* erro) {
    const QString pasta = PastaPrivada(erro);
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
    if (trava_ >= 0) return false;
    erro_.clear();
    const QString caminho = Caminho(titulo_, &erro_);
    if (caminho.isEmpty()) return false;
    // Two programs started at the same moment: only the one that holds the lock goes on.
    const QByteArray arquivoTrava = QFile::encodeName(caminho.chopped(5) + ".lock");
    trava_ = ::open(arquivoTrava.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (trava_ < 0) {
        const int falha = errno;
        erro_ = QString("Não foi possível abrir %1: %2.")
                    .arg(QFile::decodeName(arquivoTrava), QString::fromLocal8Bit(std::strerror(falha)));
        return false;
    }
    if (::flock(trava_, LOCK_EX | LOCK_NB) != 0 || Existe(titulo_)) {
        Libera();  // another copy of the program holds it
        return false;
    }
    QLocalServer::removeServer(caminho);  // a socket left by a program that ended without closing it
    servidor_ = new QLocalServer(this);
    servidor_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!servidor_->listen(caminho)) {
        erro_ = QString("Não foi possível escutar em %1: %2.").arg(caminho, servidor_->errorString());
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
