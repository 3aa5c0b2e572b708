#pragma once
// The per-user local socket of a windowed program, named after its window title: other programs of the same
// user find the window ("Existe"), ask it to come to the front ("show") or to close ("close"). The socket and a
// lock file beside it live in a folder of the user only (mode 0700) that no other user can take first; the lock
// makes the program single.
#include <QObject>
#include <QString>

class QLocalServer;

namespace zel {

class CanalLocal : public QObject {
    Q_OBJECT
public:
    explicit CanalLocal(const QString& tituloJanela, QObject* pai = nullptr);
    ~CanalLocal() override;
    // Takes the title's lock and starts listening. False when another live program holds the lock or listens
    // under the title (Erro empty), or when no private folder or socket could be had (Erro says why).
    bool Escuta();
    // Why the last Escuta failed, for the user (Portuguese); empty when another program holds the title.
    const QString& Erro() const { return erro_; }
    // Stops listening and lets the lock go (a new copy of the program can take over).
    void Libera();

    // The socket path for a title: in the user's runtime folder, or in a folder of the user alone in the temporary
    // folder. Empty, with erro set when given, when there is no such folder.
    static QString Caminho(const QString& tituloJanela, QString* erro = nullptr);
    // True when a program answers under the title.
    static bool Existe(const QString& tituloJanela);
    // Sends "show" or "close"; false when nobody listens.
    static bool Envia(const QString& tituloJanela, const QByteArray& mensagem);

signals:
    void mostrar();
    void fechar();

private:
    QString titulo_;
    QString erro_;
    QLocalServer* servidor_ = nullptr;
    int trava_ = -1;
};

}  // namespace zel
