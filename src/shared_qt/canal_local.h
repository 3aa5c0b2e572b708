#pragma once
// The per-user local socket of a windowed program, named after its window title: other programs of the same
// user find the window ("Existe"), ask it to come to the front ("show") or to close ("close"). The socket and a
// lock file beside it live in a folder of the user only (mode 0700); the lock makes the program single.
#include <QObject>
#include <QString>

class QLocalServer;

namespace zel {

class CanalLocal : public QObject {
    Q_OBJECT
public:
    explicit CanalLocal(const QString& tituloJanela, QObject* pai = nullptr);
    ~CanalLocal() override;
    // Takes the title's lock and starts listening; false when another live program holds the lock or listens
    // under the title, or the folder is not private to this user.
    bool Escuta();
    // Stops listening and lets the lock go (a new copy of the program can take over).
    void Libera();

    // The socket path for a title (in the user's runtime folder, or a private folder of the user under /tmp).
    static QString Caminho(const QString& tituloJanela);
    // True when a program answers under the title.
    static bool Existe(const QString& tituloJanela);
    // Sends "show" or "close"; false when nobody listens.
    static bool Envia(const QString& tituloJanela, const QByteArray& mensagem);

signals:
    void mostrar();
    void fechar();

private:
    QString titulo_;
    QLocalServer* servidor_ = nullptr;
    int trava_ = -1;
};

}  // namespace zel
