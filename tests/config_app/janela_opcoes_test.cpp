// The options window offscreen: load, save with login, service restart, e-mail test against a real SMTP server.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <atomic>
#include <chrono>
#include <future>

#include "apoio_config.h"
#include "config_app/form_opcoes.h"
#include "config_app/status_servico.h"
#include "config_app/testa_email.h"
#include "shared/senha_login.h"
#include "shared/settings.h"
#include "shared_qt/em_segundo_plano.h"
#include "support/ports.h"
#include "support/qt_wait.h"
#include "support/smtp_server.h"
#include "support/vendor_server.h"
#include "ui_form_opcoes.h"

namespace zel::teste {
namespace {

// Opens the options window over a test database, edits its widgets, clicks, and then checks the
// stored row, the commands sent to a fake service and the messages shown. SetUp seeds one row
// whose values later tests compare against, and Abre returns a window only once its first
// background work has ended. Service commands and e-mail tests run in the background, so the tests
// wait on Ocupado() or result() before looking at their effects. TearDown waits for work that is
// still running. A derived fixture adds real SMTP servers and settings for the e-mail tests.
class JanelaOpcoesTest : public ::testing::Test {
protected:
    void SetUp() override {
        AplicacaoTeste();
        // The cache is reached through a function and is not a fixture member, so it is emptied
        // here to keep one test's entries from reaching the next.
        ContaServicoCache().clear();
        // The row has to exist before the update below, which would otherwise change nothing.
        inst_.InsereOpcoes();
        // 'ssl-antigo' is a method the combo box does not offer. The three passwords differ, but
        // all contain "s3nha", so one substring search finds any of them in a field.
        inst_.Principal().Executa(
            "update tb_opcoes set emailhost = 'smtp.exemplo.com.br', emailport = 587, emailssl = 'ssl-antigo', "
            "emaillogin = 'a@exemplo.com.br', emailsenha = 'smtp-s3nha', compactacao_senha = 'rar-s3nha', "
            "proxy_senha = 'px-s3nha', emaildest = 'b@exemplo.com.br'");
    }
    // Runs before the fixture's members are destroyed; background work may still be using servico_
    // or the database.
    void TearDown() override { EsperaTrabalhosDasJanelas(); }
    // Waits for the opening read of the service state, so callers start from a settled window. It
    // uses EXPECT because the ASSERT macros cannot be used in a function that returns a value.
    std::unique_ptr<TForm_Opcoes> Abre() {
        auto janela = std::make_unique<TForm_Opcoes>(inst_.Modulo(), servico_, ajustes_);
        janela->show();
        EXPECT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
        return janela;
    }
    // The column name is pasted into the SQL, so pass only fixed names. There is no where clause:
    // the helper relies on the table holding a single row.
    Valor Coluna(const std::string& coluna) {
        return inst_.Principal().Escalar("select " + coluna + " from tb_opcoes");
    }

    InstalacaoTeste inst_;
    ServicoFalso servico_;
    // Initialised from inst_, so it must stay declared after it: members are initialised in
    // declaration order. The e-mail fixture replaces the value in its own SetUp.
    AjustesInstalacao ajustes_ = inst_.Ajustes();
    DialogosRoteiro dialogos_;
};

TEST_F(JanelaOpcoesTest, CarregaSemMostrarSenhasGravadasEMetodoDesconhecidoViraSemSsl) {
    auto janela = Abre();
    auto* ui = janela->ui();
    EXPECT_EQ(janela->windowTitle(), "Zel Backup - Configurar Aplicação");
    EXPECT_EQ(ui->EditOpcoesEmailServidor->text(), "smtp.exemplo.com.br");
    EXPECT_EQ(ui->NumberBoxOpcoesEmailPorta->value(), 587);
    // The stored 'ssl-antigo' matches no entry and is shown as "Sem SSL".
    EXPECT_EQ(ui->ComboBoxOpcoesEmailSSL->currentText(), "Sem SSL");
    // Stored passwords are never echoed: the fields hold a stand-in.
    for (QLineEdit* senha : {ui->EditOpcoesEmailSenha, ui->EditOpcoesCompressaoS, ui->EditProxySenha}) {
        // Not empty, so the user can see that a password is stored, and without the shared "s3nha"
        // fragment, so it is not the real one.
        EXPECT_FALSE(senha->text().isEmpty()) << senha->objectName().toStdString();
        EXPECT_FALSE(senha->text().contains("s3nha")) << senha->objectName().toStdString();
        EXPECT_EQ(senha->echoMode(), QLineEdit::Password);
    }
    EXPECT_EQ(ui->ComboBoxAtualizacaoVerificarAuto->currentIndex(), 0);
    EXPECT_EQ(ui->ComboBoxAudio->currentIndex(), 0);
    // The seeded row has no user, so the login fields accept a first one and there is no password
    // to change yet.
    EXPECT_TRUE(ui->EditOpcoesSegUsu->isEnabled());
    EXPECT_FALSE(ui->SpeedButtonAlterarSenha->isEnabled());
    EXPECT_EQ(ui->LabelServicoStatus->text(), "Status do serviço: Serviço não instalado");
    // isHidden() reports whether the widget itself was hidden, regardless of its parents, so it
    // suits buttons that may be scrolled out of view.
    EXPECT_FALSE(ui->SpeedButtonInstalaServico->isHidden());
    EXPECT_TRUE(ui->SpeedButtonServicoParar->isHidden());

    // Saving without typing a password keeps the stored ones; the unknown method is written as "Sem SSL".
    ui->ComboBoxAudio->setCurrentIndex(1);
    ui->SpeedButtonGravar->click();
    ASSERT_TRUE(EsperaAte([&] { return janela->result() == QDialog::Accepted; }));
    EXPECT_EQ(Coluna("emailsenha").AsString(), "smtp-s3nha");
    EXPECT_EQ(Coluna("compactacao_senha").AsString(), "rar-s3nha");
    EXPECT_EQ(Coluna("proxy_senha").AsString(), "px-s3nha");
    EXPECT_EQ(Coluna("emailssl").AsString(), "Sem SSL");
    // Index 1 of the audio list is stored as the letter E, not as a number.
    EXPECT_EQ(Coluna("audio").AsString(), "E");
    EXPECT_TRUE(servico_.Comandos().empty());  // not installed: no restart

    // Emptied, a stored password is removed; typed, it is replaced.
    auto outra = Abre();
    outra->ui()->EditOpcoesCompressaoS->clear();
    outra->ui()->EditProxySenha->setText("nova-px");
    outra->ui()->SpeedButtonGravar->click();
    // Read without waiting: with no service installed, the row is already written when the click
    // returns.
    EXPECT_TRUE(Coluna("compactacao_senha").Nulo());
    EXPECT_EQ(Coluna("proxy_senha").AsString(), "nova-px");
    EXPECT_EQ(Coluna("emailsenha").AsString(), "smtp-s3nha");
}

TEST_F(JanelaOpcoesTest, LoginComConfirmacaoDiferenteRecusaEDepoisGravaHashSalgado) {
    auto janela = Abre();
    auto* ui = janela->ui();
    ui->EditOpcoesSegUsu->setText("admin");
    ui->EditOpcoesSegSen->setText("s3nha");
    ui->EditOpcoesSegConf->setText("outra");
    ui->SpeedButtonGravar->click();
    EXPECT_EQ(dialogos_.mensagens.back(), "A senha não confere com a confirmação!");
    // The mismatch refuses the whole login: no user name is stored without its password.
    EXPECT_TRUE(Coluna("usuario").Nulo());
    // The button must be usable again after a refusal, since the second attempt below uses the
    // same window.
    EXPECT_TRUE(ui->SpeedButtonGravar->isEnabled());
    ui->EditOpcoesSegConf->setText("s3nha");
    ui->SpeedButtonGravar->click();
    EXPECT_EQ(Coluna("usuario").AsString(), "admin");
    const std::string senha = Coluna("senha").AsString();
    EXPECT_TRUE(ConfereSenha("s3nha", senha, InstalacaoTeste::kId).confere);
    // The typed password must not appear anywhere inside the stored value.
    EXPECT_EQ(senha.find("s3nha"), std::string::npos);
    // Reopened: the login fields are locked and "Alterar Senha" is offered.
    auto outra = Abre();
    EXPECT_EQ(outra->ui()->EditOpcoesSegUsu->text(), "admin");
    EXPECT_FALSE(outra->ui()->EditOpcoesSegUsu->isEnabled());
    EXPECT_TRUE(outra->ui()->SpeedButtonAlterarSenha->isEnabled());
}

TEST_F(JanelaOpcoesTest, RecusasDeixamALinhaComoEstava) {
    struct Caso {
        std::function<void(Ui::TForm_Opcoes*)> altera;
        std::string mensagem;
    } casos[] = {
        {[](Ui::TForm_Opcoes* ui) { ui->EditOpcoesDirTemp->clear(); }, "Informe o diretório temporário!"},
        {[](Ui::TForm_Opcoes* ui) { ui->EditOpcoesSegUsu->setText("admin"); },
         "Para ativar a segurança é necessário preencher Usuário e Senha."},
        {[](Ui::TForm_Opcoes* ui) { ui->EditOpcoesEmailDestinatario->setText("b@exemplo.com.br, sem-arroba"); },
         "Destinatário de e-mail inválido: sem-arroba"},
    };
    for (const auto& c : casos) {
        // A new window for each case, so that an invalid edit does not carry over to the next one.
        auto janela = Abre();
        // A valid change made next to the invalid one. If the save were partial, this host would
        // reach the row and the emailhost check below would fail.
        janela->ui()->EditOpcoesEmailServidor->setText("mudou.exemplo.com.br");
        c.altera(janela->ui());
        janela->ui()->SpeedButtonGravar->click();
        EXPECT_EQ(dialogos_.mensagens.back(), c.mensagem);
        EXPECT_EQ(Coluna("emailhost").AsString(), "smtp.exemplo.com.br");
        EXPECT_NE(janela->result(), QDialog::Accepted);
    }
}

TEST_F(JanelaOpcoesTest, GravarReiniciaOServicoEsperandoAParada) {
    servico_.Define(kServicoExecutando);
    servico_.leiturasParando = 3;
    auto janela = Abre();
    EXPECT_EQ(janela->ui()->LabelServicoStatus->text(), "Status do serviço: Executando com acesso limitado.");
    janela->ui()->SpeedButtonGravar->click();
    ASSERT_TRUE(EsperaAte([&] { return janela->result() == QDialog::Accepted; }));
    // One click gives exactly one stop and then one start; the order matters because this is a
    // restart.
    EXPECT_EQ(servico_.Comandos(), (std::vector<std::string>{"stop", "start"}));
    EXPECT_TRUE(dialogos_.mensagens.empty());
}

// "Gravar" pressed at once, before the state read has come back, or while the service is starting or stopping: an
// installed service is restarted all the same, a missing one is left alone.
TEST_F(JanelaOpcoesTest, GravarLogoAoAbrirDecidePeloEstadoDoServico) {
    const std::vector<std::string> reinicio{"stop", "start"};
    struct Caso {
        int estado;
        std::vector<std::string> comandos;
    } casos[] = {{kServicoExecutando, reinicio},
                 {kServicoParado, reinicio},
                 {kServicoIniciando, reinicio},
                 {kServicoParando, reinicio},
                 {kServicoNaoInstalado, {}}};
    for (const Caso& c : casos) {
        // A fresh fake for each case starts with an empty command list, so the comparison covers
        // this window alone.
        ServicoFalso servico;
        servico.Define(c.estado);
        TForm_Opcoes janela(inst_.Modulo(), servico, ajustes_);
        janela.show();
        // Checked straight after show(), before the event loop can deliver the state that was
        // read. Abre() would wait for it and lose the situation under test.
        ASSERT_TRUE(janela.Ocupado()) << "the state read has not come back yet";
        janela.ui()->SpeedButtonGravar->click();
        // Both conditions are needed: the window and the fake are locals of this iteration, so the
        // work must have ended before they go out of scope.
        ASSERT_TRUE(EsperaAte([&] { return janela.result() == QDialog::Accepted && !janela.Ocupado(); })) << c.estado;
        EXPECT_EQ(servico.Comandos(), c.comandos) << c.estado;
    }
    EXPECT_TRUE(dialogos_.mensagens.empty());
}

TEST_F(JanelaOpcoesTest, ServicoParadoEIniciadoAoGravarEFalhaDeInicioEAvisada) {
    // The state is set before Abre() because the window reads it while opening.
    servico_.Define(kServicoParado);
    servico_.falhaInicio = true;
    auto janela = Abre();
    // A stopped service can be started or removed, so both buttons are on offer.
    EXPECT_FALSE(janela->ui()->SpeedButtonServicoIniciar->isHidden());
    EXPECT_FALSE(janela->ui()->SpeedButtonServicoRemover->isHidden());
    janela->ui()->SpeedButtonGravar->click();
    ASSERT_TRUE(EsperaAte([&] { return janela->result() == QDialog::Accepted; }));
    // Stops the test if no message came, since back() on an empty vector is undefined.
    ASSERT_FALSE(dialogos_.mensagens.empty());
    // Only the start of the text is compared; what follows is the reason reported for the failure.
    EXPECT_EQ(dialogos_.mensagens.back().rfind("O serviço não foi iniciado: ", 0), 0u) << dialogos_.mensagens.back();
}

// "Gravar" restarts an installed service: a failed stop is told as such and no start follows it; a failed start is
// told as a failed start. The settings are saved and the window closes in every case.
TEST_F(JanelaOpcoesTest, ReinicioAoGravarDizQualComandoFalhou) {
    // In the second case both commands are set to fail, yet only the stop is expected: after a
    // failed stop no start is tried, so its failure cannot be reported.
    struct Caso {
        bool falhaParada, falhaInicio;
        std::vector<std::string> comandos, mensagens;
    } casos[] = {
        {true, false, {"stop"}, {"O serviço não foi parado: Job for ZelBackup3.service canceled."}},
        {true, true, {"stop"}, {"O serviço não foi parado: Job for ZelBackup3.service canceled."}},
        {false, true, {"stop", "start"}, {"O serviço não foi iniciado: Job for ZelBackup3.service failed."}},
        {false, false, {"stop", "start"}, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string("stop fails ") + (c.falhaParada ? "yes" : "no") + ", start fails " +
                     (c.falhaInicio ? "yes" : "no"));
        ServicoFalso servico;
        servico.Define(kServicoExecutando);
        servico.falhaParada = c.falhaParada;
        servico.falhaInicio = c.falhaInicio;
        // The recorder belongs to the fixture and gathers messages across iterations; the whole
        // list is compared below, so it must start empty.
        dialogos_.mensagens.clear();
        TForm_Opcoes janela(inst_.Modulo(), servico, ajustes_);
        janela.show();
        ASSERT_TRUE(EsperaAte([&] { return !janela.Ocupado(); }));
        janela.ui()->EditOpcoesEmailServidor->setText("smtp.novo.com.br");
        janela.ui()->SpeedButtonGravar->click();
        ASSERT_TRUE(EsperaAte([&] { return janela.result() == QDialog::Accepted && !janela.Ocupado(); }));
        EXPECT_EQ(servico.Comandos(), c.comandos);
        EXPECT_EQ(dialogos_.mensagens, c.mensagens);
        // The new host is stored even when the stop or the start failed, because a failed restart
        // does not undo the save.
        EXPECT_EQ(Coluna("emailhost").AsString(), "smtp.novo.com.br");
        // Puts the seeded host back, so that the next case's check proves a new save and not the
        // one left by this case.
        inst_.Principal().Executa("update tb_opcoes set emailhost = 'smtp.exemplo.com.br'");
    }
}

// The window closed while its work blocks (the restart after "Gravar", the e-mail test against a server that never
// answers) by Escape, the close box or "Cancelar" (reached by Tab, clicked where it shows) goes at once and the
// program answers; the work runs on to its end (the restart starts the service) and what it ends with is not shown
// for the closed window.
TEST_F(JanelaOpcoesTest, FechadaDuranteTrabalhoVaiNaHora) {
    using namespace std::chrono_literals;
    enum class Como { Escape, Fechar, Cancelar };
    struct Caso {
        const char* trabalho;
        Como como;
    } casos[] = {{"restart", Como::Escape}, {"restart", Como::Fechar}, {"restart", Como::Cancelar},
                 {"e-mail", Como::Escape},  {"e-mail", Como::Fechar},  {"e-mail", Como::Cancelar}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.trabalho) +
                     (c.como == Como::Escape ? " / Escape" : c.como == Como::Fechar ? " / close box" : " / Cancelar"));
        const bool reinicio = std::string(c.trabalho) == "restart";
        dialogos_.mensagens.clear();
        ServicoFalso servico;
        servico.Define(reinicio ? kServicoExecutando : kServicoNaoInstalado);
        // The start fails after the window is gone, which gives the work something to report. The
        // empty message list at the end is then proof that the report was dropped.
        servico.falhaInicio = true;
        // Lets the test hold the stop command for as long as it needs. A shared_future is used
        // because the lambda takes a copy, and a plain future cannot be copied.
        std::promise<void> solta;
        std::shared_future<void> soltou = solta.get_future().share();
        // Set on the worker and read on the test's thread, hence atomic. Shared ownership keeps it
        // alive for the lambda even if an ASSERT leaves this iteration early.
        auto parou = std::make_shared<std::atomic<bool>>(false);
        // Signals that the stop has begun, then blocks until released. The 5 second limit keeps a
        // failed test from hanging for good.
        servico.aoParar = [parou, soltou] {
            *parou = true;
            soltou.wait_for(5s);
        };
        PortaEscuta smtp;
        auto janela = std::make_unique<TForm_Opcoes>(inst_.Modulo(), servico, ajustes_);
        janela->show();
        // The Escape case sends its key to the focused widget, and there is none unless the window
        // is active.
        QApplication::setActiveWindow(janela.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(janela.get()));
        ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
        auto* ui = janela->ui();
        if (reinicio) {
            ui->SpeedButtonGravar->click();
            // Waits until the worker is really inside the stop command; closing any sooner would
            // not test a window closed during blocked work.
            ASSERT_TRUE(EsperaAte([&] { return parou->load(); }));
        } else {
            ui->EditOpcoesEmailServidor->setText("127.0.0.1");
            ui->NumberBoxOpcoesEmailPorta->setValue(smtp.Porta());
            ui->EditOpcoesEmailSenha->setText("x");
            ui->ComboBoxOpcoesEmailSSL->setCurrentText("Sem SSL");
            ui->SpeedButtonEmailTestar->click();
            // The connection shows that the e-mail test has reached the server and is now waiting
            // for an answer.
            ASSERT_TRUE(EsperaAte([&] { return smtp.RecebeuConexao(); }));
        }
        // Confirms the precondition: the work is still running when the window is closed.
        ASSERT_TRUE(janela->Ocupado());
        // The clock covers both the closing and the destruction of the window, which must fit in 1
        // second. The stop can be held for 5, so a destructor that waited for the worker would go
        // over the limit.
        QElapsedTimer relogio;
        relogio.start();
        if (c.como == Como::Escape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (c.como == Como::Fechar)
            janela->close();
        else
            TabEClicaCancelar(*janela, ui->ScrollBoxOpcoes, ui->SpeedButtonCancelar);
        EXPECT_FALSE(janela->isVisible());
        janela.reset();
        EXPECT_TRUE(RespondeAntesDe(relogio, std::chrono::seconds(1)));
        // Released only after the time was measured. In the restart case the work now goes on from
        // the stop to the start.
        solta.set_value();
        smtp.Fecha();
        // The work may still use servico and smtp, both locals of this iteration, so it has to end
        // before they are destroyed.
        ASSERT_TRUE(EsperaTodosOsTrabalhos(10s));
        // Keeps the event loop turning for 100 ms, so that a late notice already queued would be
        // delivered and recorded before the checks.
        QTest::qWait(100);
        const std::vector<std::string> comandos =
            reinicio ? std::vector<std::string>{"stop", "start"} : std::vector<std::string>{};
        // The restart must have run to its end without the window; the e-mail test sends the
        // service no command at all.
        EXPECT_EQ(servico.Comandos(), comandos);
        EXPECT_TRUE(dialogos_.mensagens.empty()) << dialogos_.mensagens.front();
    }
}

// Enter in a field saves nothing; Ctrl+S saves (and restarts the service); Escape leaves without saving.
TEST_F(JanelaOpcoesTest, EnterNaoGravaCtrlSGravaEscapeCancela) {
    servico_.Define(kServicoExecutando);
    {
        auto janela = Abre();
        QApplication::setActiveWindow(janela.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(janela.get()));
        QLineEdit* servidor = janela->ui()->EditOpcoesEmailServidor;
        servidor->setFocus();
        servidor->setText("smtp.novo.com.br");
        // Return and the keypad's Enter are different keys in Qt, so both are tried, one in a text
        // field and the other in a number box.
        QTest::keyClick(servidor, Qt::Key_Return);
        QTest::keyClick(janela->ui()->NumberBoxLogs, Qt::Key_Enter, Qt::KeypadModifier);
        // Gives a save set off by mistake time to show its effects before they are ruled out.
        QTest::qWait(50);
        EXPECT_TRUE(janela->isVisible());
        EXPECT_EQ(Coluna("emailhost").AsString(), "smtp.exemplo.com.br");
        EXPECT_TRUE(servico_.Comandos().empty());

        QTest::keyClick(servidor, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(EsperaAte([&] { return janela->result() == QDialog::Accepted; }));
        EXPECT_EQ(Coluna("emailhost").AsString(), "smtp.novo.com.br");
        // A single pair of commands, so the earlier Enter keys did not start a restart of their
        // own.
        EXPECT_EQ(servico_.Comandos(), (std::vector<std::string>{"stop", "start"}));
    }
    {
        auto janela = Abre();
        QApplication::setActiveWindow(janela.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(janela.get()));
        janela->ui()->EditOpcoesEmailServidor->setText("smtp.descartado.com.br");
        QTest::keyClick(janela->ui()->EditOpcoesEmailServidor, Qt::Key_Escape);
        ASSERT_TRUE(EsperaAte([&] { return !janela->isVisible(); }));
        EXPECT_EQ(janela->result(), QDialog::Rejected);
        // This is the host saved by the block above, not the seeded one, so the two blocks depend
        // on their order.
        EXPECT_EQ(Coluna("emailhost").AsString(), "smtp.novo.com.br");
    }
}

// The wheel over the TLS method, unfocused, leaves it alone (it scrolls the page).
TEST_F(JanelaOpcoesTest, RodaSobreOMetodoSslNaoOMuda) {
    auto janela = Abre();
    QComboBox* ssl = janela->ui()->ComboBoxOpcoesEmailSSL;
    ASSERT_EQ(ssl->currentText(), "Sem SSL");
    // StrongFocus accepts focus by Tab and by click but not by the wheel, so turning the wheel
    // over the box does not give it focus.
    EXPECT_EQ(ssl->focusPolicy(), Qt::StrongFocus);
    for (int i = 0; i < 3; ++i) {
        // An angle delta of -120 is one notch of a common mouse wheel, turned down; the loop sends
        // three of them.
        QWheelEvent roda(QPointF(5, 5), ssl->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(ssl, &roda);
        // An event left unaccepted is what Qt hands on to the parent widget, which is how the page
        // gets to scroll.
        EXPECT_FALSE(roda.isAccepted());
    }
    EXPECT_EQ(ssl->currentText(), "Sem SSL");
    // The number boxes follow the same focus rule, as the wheel would change their values too.
    EXPECT_EQ(janela->ui()->NumberBoxLogs->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(janela->ui()->SpinBoxOpcoesCompressaoN->focusPolicy(), Qt::StrongFocus);
}

TEST_F(JanelaOpcoesTest, RemoverServicoPerguntaAntes) {
    servico_.Define(kServicoParado);
    auto janela = Abre();
    // The first answer is no: the question must appear, but no command may reach the service.
    dialogos_.respostas = {false};
    janela->ui()->SpeedButtonServicoRemover->click();
    EXPECT_EQ(dialogos_.perguntas.back(), "Remover Serviço?");
    EXPECT_TRUE(servico_.Comandos().empty());
    dialogos_.respostas = {true};
    janela->ui()->SpeedButtonServicoRemover->click();
    // The removal runs in the background, so the commands and the label are read only once the
    // window is idle.
    ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }));
    EXPECT_EQ(servico_.Comandos(), std::vector<std::string>{"remove"});
    // The label follows the removal in the same window, without reopening it.
    EXPECT_EQ(janela->ui()->LabelServicoStatus->text(), "Status do serviço: Serviço não instalado");
}

// One SMTP server per mode for the whole program.
class TesteEmailTest : public JanelaOpcoesTest {
protected:
    // The base SetUp comes first because it creates the application and the row. The settings are
    // then replaced with ones that name the test CA, before any window is opened with ajustes_.
    void SetUp() override {
        JanelaOpcoesTest::SetUp();
        ajustes_ = ConfiguracaoSemServidor("ca_certificados=" + Certificados().ca +
                                           "\nsite_fornecedor=https://www.exemplo.com.br\n")
                       .Ajustes();
    }
    // Starts a server the first time its mode is asked for and keeps it in a static map. Its
    // message list therefore outlives a test, so callers must compare counts with an earlier
    // reading or look only at the last message.
    static ServidorSmtpTeste& Servidor(ModoSmtpTeste modo) {
        static std::map<ModoSmtpTeste, std::unique_ptr<ServidorSmtpTeste>> servidores;
        auto& s = servidores[modo];
        if (!s) s = std::make_unique<ServidorSmtpTeste>(modo);
        return *s;
    }
    // Fills every field the e-mail test checks. The recipient field holds two addresses separated
    // by a comma, so one message should reach both.
    void Preenche(Ui::TForm_Opcoes* ui, int porta, const QString& metodo) {
        ui->EditOpcoesEmailServidor->setText("127.0.0.1");
        ui->NumberBoxOpcoesEmailPorta->setValue(porta);
        ui->EditOpcoesEmailLogin->setText(ServidorSmtpTeste::kUsuario);
        ui->EditOpcoesEmailSenha->setText(ServidorSmtpTeste::kSenha);
        ui->ComboBoxOpcoesEmailSSL->setCurrentText(metodo);
        ui->EditOpcoesEmailDestinatario->setText("ana@exemplo.com.br, bia@exemplo.com.br");
    }
};

TEST_F(TesteEmailTest, JanelaEnviaPeloServidorSimplesEComStartTls) {
    for (const auto& [modo, metodo] : {std::pair{ModoSmtpTeste::Simples, "Sem SSL"},
                                       std::pair{ModoSmtpTeste::StartTls, "sslvTLSv1"}}) {
        auto& servidor = Servidor(modo);
        // Earlier tests may have used the same server, so the new message is counted from here:
        // with 2 before, 3 are expected after.
        const size_t antes = servidor.Mensagens().size();
        auto janela = Abre();
        Preenche(janela->ui(), servidor.Porta(), metodo);
        janela->ui()->SpeedButtonEmailTestar->click();
        EXPECT_TRUE(janela->Ocupado());  // the exchange runs on a worker
        // A real SMTP exchange takes place, so the wait is given 30 seconds.
        ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }, 30000));
        EXPECT_EQ(dialogos_.mensagens.back(), "E-mail enviado!") << metodo;
        const auto mensagens = servidor.Mensagens();
        ASSERT_EQ(mensagens.size(), antes + 1);
        const auto& m = mensagens.back();
        EXPECT_EQ(m.assunto, "Zelbackup - Teste de E-mail");
        // The comma-separated field arrives as two separate recipients, with the space after the
        // comma removed.
        EXPECT_EQ(m.destinatarios, (std::vector<std::string>{"ana@exemplo.com.br", "bia@exemplo.com.br"}));
        // The plain server must see no TLS, while the STARTTLS one must have switched to it before
        // the message was sent.
        EXPECT_EQ(m.tls, modo != ModoSmtpTeste::Simples);
        EXPECT_NE(m.corpo.find("<p>Olá!</p>"), std::string::npos);
        EXPECT_EQ(Coluna("emailhost").AsString(), "smtp.exemplo.com.br");  // the test stores nothing
    }
}

TEST_F(TesteEmailTest, TlsImplicitoVerificadoEFalhaComMensagemNaLinhaSeguinte) {
    auto& servidor = Servidor(ModoSmtpTeste::TlsImplicito);
    std::string resultado;
    // Called directly, without the window: it returns when the attempt is over and leaves the text
    // for the user in resultado.
    TestaEmail(ajustes_.caCertificados, ajustes_.siteFornecedor, "127.0.0.1", servidor.Porta(), ServidorSmtpTeste::kUsuario, ServidorSmtpTeste::kSenha,
               "ana@exemplo.com.br", SegurancaSmtp::TlsImplicito, resultado);
    EXPECT_EQ(resultado, "E-mail enviado!");
    ASSERT_FALSE(servidor.Mensagens().empty());
    EXPECT_TRUE(servidor.Mensagens().back().tls);
    // A TLS method against a server that offers no TLS: refused, never sent in clear.
    TestaEmail(ajustes_.caCertificados, ajustes_.siteFornecedor, "127.0.0.1", Servidor(ModoSmtpTeste::Simples).Porta(), ServidorSmtpTeste::kUsuario,
               ServidorSmtpTeste::kSenha, "ana@exemplo.com.br", "sslvTLSv1_2", resultado);
    // On failure the text is a fixed first line, with the reason starting on the next one.
    EXPECT_EQ(resultado.rfind("Erro ao enviar E-Mail:\n", 0), 0u) << resultado;
    // Longer than the fixed line, so some reason does follow it.
    EXPECT_GT(resultado.size(), std::string("Erro ao enviar E-Mail:\n").size());
    // An untrusted certificate is refused whatever the method name says.
    TestaEmail("", ajustes_.siteFornecedor, "127.0.0.1", Servidor(ModoSmtpTeste::StartTls).Porta(), ServidorSmtpTeste::kUsuario,
               ServidorSmtpTeste::kSenha, "ana@exemplo.com.br", "sslvSSLv2", resultado);
    EXPECT_EQ(resultado.rfind("Erro ao enviar E-Mail:\n", 0), 0u) << resultado;
}

TEST_F(TesteEmailTest, CamposQueFaltamNaOrdemDaJanela) {
    EXPECT_EQ(ValidaTesteEmail("", "25", "l", true, "Sem SSL", "a@b.c"), "Informe o Servidor!");
    EXPECT_EQ(ValidaTesteEmail("s", "", "l", true, "Sem SSL", "a@b.c"), "Informe a Porta!");
    EXPECT_EQ(ValidaTesteEmail("s", "25", "", true, "Sem SSL", "a@b.c"), "Informe o Login!");
    // The fourth argument says whether there is a password and is not its text, so a stored one
    // can count without being handed over.
    EXPECT_EQ(ValidaTesteEmail("s", "25", "l", false, "Sem SSL", "a@b.c"), "Informe a Senha!");
    EXPECT_EQ(ValidaTesteEmail("s", "25", "l", true, "", "a@b.c"), "Selecione uma opção SSL!");
    EXPECT_EQ(ValidaTesteEmail("s", "25", "l", true, "Sem SSL", ""), "Informe um destinatário!");
    // A line break inside an address could carry a further SMTP command, so the entry is refused.
    // The message repeats it whole, as it contains no comma to split at.
    EXPECT_EQ(ValidaTesteEmail("s", "25", "l", true, "Sem SSL", "a@b.c\r\nRCPT TO:<x@y.z>"),
              "Destinatário de e-mail inválido: a@b.c\r\nRCPT TO:<x@y.z>");
    // An empty result means that nothing is wrong and the test may go ahead; a list of two valid
    // addresses passes.
    EXPECT_EQ(ValidaTesteEmail("s", "25", "l", true, "Sem SSL", "a@b.c, d@e.f"), "");
}

TEST_F(TesteEmailTest, SenhaGravadaServeAoTesteSemSerMostrada) {
    auto& servidor = Servidor(ModoSmtpTeste::Simples);
    // Stores the password this server accepts, in place of the seeded one, before the window loads
    // the row.
    inst_.Principal().Executa("update tb_opcoes set emailsenha = ?", {Valor(ServidorSmtpTeste::kSenha)});
    auto janela = Abre();
    // Must be read before Preenche, which types the real password over it.
    const QString standIn = janela->ui()->EditOpcoesEmailSenha->text();
    Preenche(janela->ui(), servidor.Porta(), "Sem SSL");
    janela->ui()->EditOpcoesEmailSenha->setText(standIn);
    janela->ui()->SpeedButtonEmailTestar->click();
    ASSERT_TRUE(EsperaAte([&] { return !janela->Ocupado(); }, 30000));
    EXPECT_EQ(dialogos_.mensagens.back(), "E-mail enviado!");
    // The login seen by the server shows that the message was sent under the expected user.
    EXPECT_EQ(servidor.Mensagens().back().login, ServidorSmtpTeste::kUsuario);
}

}  // namespace
}  // namespace zel::teste
