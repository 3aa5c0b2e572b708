// Notifications through org.freedesktop.Notifications: a private session bus (dbus-daemon) with a notification
// service of the test, answering on a thread of its own.
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QThread>
#include <filesystem>
#include <mutex>

#include "apoio_config.h"
#include "support/server_process.h"
#include "support/temp_folder.h"
#include "tray/notificador_dbus.h"

namespace zel::teste {
namespace {

// Checks NotificadorDBus against a notification service played by the test, on a private bus, so
// the desktop's own service is never involved. Each test starts a dbus-daemon, IniciaServico
// registers the fake service from a second thread, and the notifier under test connects as a
// separate client. What Notify receives is stored as a Recebida under a mutex and read back by the
// test's thread; a click travels the other way, as the ActionInvoked signal.
struct Recebida {
    QString app, icone, titulo, corpo;
    QStringList acoes;
    QVariantMap dicas;
    int tempo = 0;
};

class ServicoNotificacoesFalso : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit ServicoNotificacoesFalso(QStringList capacidades) : capacidades_(std::move(capacidades)) {}
    // Returns a copy taken under the lock, because Notify fills the list on the service's thread
    // while the test reads it on its own.
    std::vector<Recebida> Recebidas() {
        std::lock_guard trava(mutex_);
        return recebidas_;
    }

public slots:
    QStringList GetCapabilities() { return capacidades_; }
    // The second argument, the id of a notification to replace, is ignored, so every call adds an
    // entry. The id returned is the new size of the list: the first notification gets 1, the
    // second 2.
    uint Notify(const QString& app, uint, const QString& icone, const QString& titulo, const QString& corpo,
                const QStringList& acoes, const QVariantMap& dicas, int tempo) {
        std::lock_guard trava(mutex_);
        recebidas_.push_back({app, icone, titulo, corpo, acoes, dicas, tempo});
        return static_cast<uint>(recebidas_.size());
    }
    void CloseNotification(uint) {}
    // The user clicked a notification.
    void Clica(uint id) { emit ActionInvoked(id, "default"); }

signals:
    void ActionInvoked(uint id, const QString& acao);
    void NotificationClosed(uint id, uint motivo);

private:
    QStringList capacidades_;
    std::mutex mutex_;
    std::vector<Recebida> recebidas_;
};

// Owns the bus, the service's thread and the two named connections. TearDown runs even when an
// assertion in SetUp fails, so it must cope with a service that was never started.
class NotificadorDBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        AplicacaoTeste();
        ASSERT_TRUE(std::filesystem::exists("/usr/bin/dbus-daemon")) << "dbus-daemon não instalado";
        // The daemon prints its address on standard output, descriptor 1; that line is what both
        // connections need, and an empty one means it did not start.
        std::string linha = daemon_.IniciaLendoLinha(
            {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1",
             "--address=unix:path=" + (pasta_ / "barramento")},
            pasta_ / "dbus.log");
        while (!linha.empty() && (linha.back() == '\n' || linha.back() == '\r')) linha.pop_back();
        ASSERT_FALSE(linha.empty()) << daemon_.Saida();
        endereco_ = QString::fromStdString(linha);
    }
    void TearDown() override {
        // The service belongs to the other thread, so its deletion is posted there. The thread
        // must have finished before the fixture goes, since destroying a running QThread aborts
        // the program.
        if (servico_) QMetaObject::invokeMethod(servico_, "deleteLater");
        linha_.quit();
        linha_.wait();
        // Qt keeps connections by name; left in place, the next test would get one to this test's
        // dead bus.
        QDBusConnection::disconnectFromBus("zel-servico");
        QDBusConnection::disconnectFromBus("zel-cliente");
    }
    // The notification service on its own thread.
    void IniciaServico(const QStringList& capacidades) {
        linha_.start();
        servico_ = new ServicoNotificacoesFalso(capacidades);
        servico_->moveToThread(&linha_);
        bool registrado = false;
        // Runs on the service's thread, which must already be started or this call would block
        // forever. Blocking also makes it valid to write registrado by reference and read it right
        // after.
        QMetaObject::invokeMethod(servico_, [&] {
            QDBusConnection c = QDBusConnection::connectToBus(endereco_, "zel-servico");
            registrado = c.registerService("org.freedesktop.Notifications") &&
                         c.registerObject("/org/freedesktop/Notifications", servico_,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        }, Qt::BlockingQueuedConnection);
        ASSERT_TRUE(registrado);
    }
    QDBusConnection Cliente() { return QDBusConnection::connectToBus(endereco_, "zel-cliente"); }

    // Members are destroyed in reverse order, so daemon_ goes before the folder that holds its
    // socket and log.
    PastaTemporaria pasta_{"zel_dbus_"};
    ProcessoServidor daemon_;
    QString endereco_;
    QThread linha_;
    ServicoNotificacoesFalso* servico_ = nullptr;
};

// Any one sign is enough: a platform name of the wayland family, a display name that is not empty,
// or a session type of wayland. Null and empty both count as not set.
TEST(SessaoWaylandTest, DecididaPelaPlataformaOuPelaSessao) {
    EXPECT_TRUE(SessaoWayland("wayland", nullptr, nullptr));
    EXPECT_TRUE(SessaoWayland("wayland-egl", nullptr, "x11"));
    // Through XWayland the program still cannot place its windows.
    EXPECT_TRUE(SessaoWayland("xcb", "wayland-0", nullptr));
    EXPECT_TRUE(SessaoWayland("xcb", "", "wayland"));
    EXPECT_FALSE(SessaoWayland("xcb", "", "x11"));
    EXPECT_FALSE(SessaoWayland("xcb", nullptr, nullptr));
    EXPECT_FALSE(SessaoWayland("offscreen", nullptr, nullptr));
}

TEST_F(NotificadorDBusTest, SemServicoNaoEstaDisponivel) {
    EXPECT_FALSE(NotificadorDBus::Disponivel(Cliente()));
}

TEST_F(NotificadorDBusTest, LinhaVaiComoTextoSimplesComSeuIconeETempo) {
    IniciaServico({"body", "body-markup", "actions"});
    ASSERT_TRUE(NotificadorDBus::Disponivel(Cliente()));
    NotificadorDBus notificador(Cliente());
    notificador.MostrabaloonHint(2, "Zel Backup 3", "05/03/2024 14:09:12 - Tarefa <b>A&B</b> encerrada [3]", "", 10000);
    const auto r = servico_->Recebidas();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].app, "Zel Backup");
    EXPECT_EQ(r[0].titulo, "Zel Backup 3");
    // The service reads markup: the line is escaped, so it shows as written.
    EXPECT_EQ(r[0].corpo, "05/03/2024 14:09:12 - Tarefa &lt;b&gt;A&amp;B&lt;/b&gt; encerrada [3]");
    EXPECT_EQ(r[0].icone, "dialog-error");
    EXPECT_EQ(r[0].tempo, 10000);
    // The service offers actions, but a plain line has nothing to open and so carries none.
    EXPECT_TRUE(r[0].acoes.isEmpty());
}

TEST_F(NotificadorDBusTest, ServicoSemMarcacaoRecebeOTextoComoEle) {
    // Without body-markup the service shows the text literally, so escaping would put the entities
    // on screen.
    IniciaServico({"body"});
    NotificadorDBus notificador(Cliente());
    notificador.MostrabaloonHint(1, "Zel Backup 3", "Tarefa <b>A&B</b> iniciada", "", 10000);
    const auto r = servico_->Recebidas();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].corpo, "Tarefa <b>A&B</b> iniciada");
    EXPECT_EQ(r[0].icone, "dialog-information");
}

TEST_F(NotificadorDBusTest, CliqueNaOfertaAbreOEndereco) {
    IniciaServico({"body", "actions"});
    NotificadorDBus notificador(Cliente());
    std::vector<std::string> abertos;
    notificador.abreAtualizacao = [&](const std::string& url) { abertos.push_back(url); };
    notificador.MostrabaloonHint(4, "Zel Backup 3 - Versão 3.1.0.0 Disponível!", "Clique aqui para atualizar.",
                                 "https://www.exemplo.com.br/instalador", 10000);
    const auto r = servico_->Recebidas();
    ASSERT_EQ(r.size(), 1u);
    // Actions go as pairs of key and label; the key "default" is what ActionInvoked brings back on
    // a click.
    EXPECT_EQ(r[0].acoes, (QStringList{"default", "Clique aqui para atualizar."}));
    // Emitted on the service's thread with id 1, the one Notify gave the only notification. The
    // signal comes back over the bus, so the test has to wait for it.
    QMetaObject::invokeMethod(servico_, [this] { servico_->Clica(1); });
    EXPECT_TRUE(EsperaAte([&] { return !abertos.empty(); }));
    EXPECT_EQ(abertos, std::vector<std::string>{"https://www.exemplo.com.br/instalador"});
}

}  // namespace
}  // namespace zel::teste

#include "notificador_dbus_test.moc"
