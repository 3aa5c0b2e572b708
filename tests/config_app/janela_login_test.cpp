// The login window, the password window and the error window, offscreen.
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "apoio_config.h"
#include "config_app/form_alterar_senha.h"
#include "config_app/form_login.h"
#include "shared/senha_login.h"
#include "shared/settings.h"
#include "shared/text.h"
#include "shared_qt/form_mensagem_erro.h"
#include "support/vendor_server.h"
#include "ui_form_alterar_senha.h"
#include "ui_form_login.h"
#include "ui_form_mensagem_erro.h"

namespace zel::teste {
namespace {

// Drives the login, password-change and error windows through their own widgets, offscreen, and
// checks both the dialog result and what reaches the database. The login and password tests first
// insert the tb_opcoes row, then build the window over the same installation, act on it and read
// the row back. Messages and questions land in dialogos_, which also supplies the scripted
// answers, so no dialog waits for a user. The error window runs against a test server instead, and
// its reports are read from that server's excecoes rows. The last test checks dialog titles and
// button captions without a fixture.
class JanelaLoginTest : public ::testing::Test {
protected:
    void SetUp() override { AplicacaoTeste(); }
    // Queries the row again at each call, so it sees what a window has just written. Returning
    // Valor and not a string keeps NULL distinct from text, which the removal test needs.
    Valor Senha() { return inst_.Principal().Escalar("select senha from tb_opcoes"); }
    InstalacaoTeste inst_;
    DialogosRoteiro dialogos_;
};

TEST_F(JanelaLoginTest, SenhaCertaEntraErradaOuOutroUsuarioNao) {
    inst_.InsereOpcoes(InstalacaoTeste::kId, "admin", GeraHashSenha("s3nha"));
    TForm_Login janela(inst_.Modulo());
    janela.show();
    auto* ui = janela.ui();
    // The first two cases leave one field empty, the last two fill both with one wrong. A wrong
    // user gets the same text as a wrong password, so the message does not tell which of the two
    // failed.
    struct Caso {
        QString usuario, senha;
        std::string mensagem;
    } casos[] = {{"", "s3nha", "Informe o Login e Senha"},
                 {"admin", "", "Informe o Login e Senha"},
                 {"admin", "errada", "Senha Incorreta"},
                 {"outro", "s3nha", "Senha Incorreta"}};
    // All the refusals run on one window, which must stay open after each; the correct login below
    // then shows that earlier failures do not block it.
    for (const auto& c : casos) {
        ui->EditLogin->setText(c.usuario);
        ui->EditSenha->setText(c.senha);
        ui->SpeedButtonOk->click();
        EXPECT_EQ(dialogos_.mensagens.back(), c.mensagem);
        EXPECT_TRUE(janela.isVisible());
    }
    ui->EditLogin->setText("admin");
    ui->EditSenha->setText("s3nha");
    // Return in the password field takes the keyboard path, where the cases above clicked the
    // button.
    QTest::keyClick(ui->EditSenha, Qt::Key_Return);
    EXPECT_EQ(janela.result(), QDialog::Accepted);
    EXPECT_EQ(janela.UsuarioLogado(), "admin");
}

TEST_F(JanelaLoginTest, HashMd5AntigoEmMinusculasEntraUmaVezESubstituido) {
    // The old format is the MD5 of the installation id followed by the password, in lower case.
    // The id is part of the hashed text, which is why ConfereSenha is given it too.
    inst_.InsereOpcoes(InstalacaoTeste::kId, "admin", Minusculas(MD5(std::string(InstalacaoTeste::kId) + "s3nha")));
    TForm_Login janela(inst_.Modulo());
    janela.show();
    janela.ui()->EditLogin->setText("admin");
    janela.ui()->EditSenha->setText("s3nha");
    janela.ui()->SpeedButtonOk->click();
    EXPECT_EQ(janela.UsuarioLogado(), "admin");
    // rfind with position 0 returns 0 only if the string starts with the prefix, so one successful
    // login must have rewritten the column.
    EXPECT_EQ(Senha().AsString().rfind("pbkdf2-sha256$", 0), 0u);
    // The replacement has to match the same password, or the user could not log in a second time.
    EXPECT_TRUE(ConfereSenha("s3nha", Senha().AsString(), InstalacaoTeste::kId).confere);
}

TEST_F(JanelaLoginTest, EscapeOuFecharNaoEntram) {
    inst_.InsereOpcoes(InstalacaoTeste::kId, "admin", GeraHashSenha("s3nha"));
    TForm_Login janela(inst_.Modulo());
    janela.show();
    QTest::keyClick(&janela, Qt::Key_Escape);
    EXPECT_EQ(janela.result(), QDialog::Rejected);
    EXPECT_EQ(janela.UsuarioLogado(), "");
}

TEST_F(JanelaLoginTest, AlterarSenhaConfereAAtualEGravaANova) {
    inst_.InsereOpcoes(InstalacaoTeste::kId, "admin", GeraHashSenha("velha"));
    // The stored text from before is compared after each refusal, so a write of a different value
    // would show.
    const std::string antes = Senha().AsString();
    TForm_AlterarSenha janela(inst_.Modulo());
    janela.show();
    auto* ui = janela.ui();
    // Each case gets past the checks of the ones above it. The last has all fields filled and a
    // matching confirmation, so only the comparison with the stored hash can refuse it.
    struct Caso {
        QString atual, nova, confirmacao;
        std::string mensagem;
    } casos[] = {{"", "n", "n", "Informe a senha atual!"},
                 {"velha", "", "n", "Informe a nova senha!"},
                 {"velha", "n", "", "Informe a confirmação!"},
                 {"velha", "n", "m", "A senha não confere com a confirmação!"},
                 {"errada", "n", "n", "A senha atual não confere"}};
    for (const auto& c : casos) {
        ui->EditSenhaAtual->setText(c.atual);
        ui->EditNovaSenha->setText(c.nova);
        ui->EditConfirmacao->setText(c.confirmacao);
        ui->SpeedButtonAlterar->click();
        EXPECT_EQ(dialogos_.mensagens.back(), c.mensagem);
        EXPECT_EQ(Senha().AsString(), antes);
        EXPECT_FALSE(janela.alterou);
    }
    ui->EditSenhaAtual->setText("velha");
    ui->EditNovaSenha->setText("nova");
    ui->EditConfirmacao->setText("nova");
    ui->SpeedButtonAlterar->click();
    EXPECT_TRUE(janela.alterou);
    EXPECT_TRUE(ConfereSenha("nova", Senha().AsString(), InstalacaoTeste::kId).confere);
    // Changing the password keeps the user name, whereas removing it clears both columns.
    EXPECT_EQ(inst_.Principal().Escalar("select usuario from tb_opcoes").AsString(), "admin");
}

TEST_F(JanelaLoginTest, RemoverSenhaPerguntaELimpaUsuario) {
    inst_.InsereOpcoes(InstalacaoTeste::kId, "admin", GeraHashSenha("velha"));
    TForm_AlterarSenha janela(inst_.Modulo());
    janela.show();
    janela.ui()->EditSenhaAtual->setText("velha");
    // The answer has to be in place before the click, because the question is asked while the
    // click is being handled.
    dialogos_.respostas = {true};
    janela.ui()->SpeedButtonRemover->click();
    EXPECT_EQ(dialogos_.perguntas.back(), "Remover a senha atual?");
    EXPECT_EQ(dialogos_.mensagens.back(), "Senha removida com sucesso.");
    EXPECT_TRUE(janela.alterou);
    EXPECT_TRUE(inst_.Principal().Escalar("select usuario from tb_opcoes").Nulo());
    EXPECT_TRUE(Senha().Nulo());
}

using JanelaErroTest = ComServidorVendedor<>;

TEST_F(JanelaErroTest, MostraOndeEOQueEEnviaSoQuandoMarcado) {
    // This fixture does not derive from JanelaLoginTest, whose SetUp makes this call, and Qt needs
    // its application object before any widget is built.
    AplicacaoTeste();
    {
        TFormMensagemErro janela(servidor_->AcessoCliente());
        // An empty title gives the default heading, and the final false hides the box that offers
        // to send the error.
        PreparaMensagemErro(janela, "Form_Opcoes", "", "disco cheio", false);
        EXPECT_EQ(janela.windowTitle(), "Zel Backup - Erro");
        EXPECT_EQ(janela.ui()->LabelTopo->text(), "Desculpe, um erro inesperado ocorreu!");
        EXPECT_EQ(janela.ui()->LabelFormulario->text(), "Formulário: Form_Opcoes");
        EXPECT_EQ(janela.ui()->LabelMensagem->text(), "Mensagem de erro: disco cheio");
        janela.show();
        // A child of a window not yet shown reports isVisible() as false in any case, so this
        // check means something only after show().
        EXPECT_FALSE(janela.ui()->CheckBoxEnviarErro->isVisible());
        janela.ui()->SpeedButtonOk->click();
        EXPECT_EQ(janela.result(), QDialog::Accepted);
    }
    {
        TFormMensagemErro janela(servidor_->AcessoCliente());
        PreparaMensagemErro(janela, "Form_Login", "3 - Título", "falhou\r\nde novo", true);
        janela.show();
        EXPECT_EQ(janela.ui()->LabelTopo->text(), "3 - Título");
        janela.ui()->SpeedButtonOk->click();  // box not ticked: nothing is sent
        EXPECT_EQ(janela.result(), QDialog::Accepted);
    }
    // Covers both windows above: one did not offer sending, the other offered it but was accepted
    // with the box clear.
    EXPECT_TRUE(servidor_->Linhas("excecoes").linhas.empty());
    {
        TFormMensagemErro janela(servidor_->AcessoCliente());
        PreparaMensagemErro(janela, "Form_Login", "", "falhou\r\nde novo", true);
        janela.show();
        janela.ui()->CheckBoxEnviarErro->setChecked(true);
        janela.ui()->SpeedButtonOk->click();
        // With sending chosen, acceptance comes later than the click, so the test waits up to 30
        // seconds. ASSERT stops it from reading the rows too early.
        ASSERT_TRUE(EsperaAte([&] { return janela.result() == QDialog::Accepted; }, 30000));
    }
    const auto linhas = servidor_->Linhas("excecoes");
    // Exactly one row, from the ticked window; the ASSERT also guards the index 0 used below.
    ASSERT_EQ(linhas.linhas.size(), 1u);
    EXPECT_EQ(linhas.linhas[0][linhas.Coluna("formulario")].AsString(), "Form_Login");
    // The line break inside the message must arrive as CR LF, unchanged.
    EXPECT_EQ(linhas.linhas[0][linhas.Coluna("exception")].AsString(), "falhou\r\nde novo");
    EXPECT_EQ(linhas.linhas[0][linhas.Coluna("sys")].AsString(), "ZEL");
}

TEST(CaptionsTest, BotoesETitulosEmPortugues) {
    AplicacaoTeste();
    EXPECT_EQ(TituloDialogo(TipoDialogo::Confirmacao), "Confirmação");
    EXPECT_EQ(TituloDialogo(TipoDialogo::Alerta), "Alerta");
    EXPECT_EQ(TituloDialogo(TipoDialogo::Erro), "Erro");
    EXPECT_EQ(TituloDialogo(TipoDialogo::Informacao), "Informação");
    // The buttons are requested by kind, with no text given, so these labels show which
    // translation is in force. The ampersand marks the shortcut letter.
    QMessageBox caixa(QMessageBox::Question, "t", "Executar?", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(caixa.button(QMessageBox::Yes)->text(), "&Sim");
    EXPECT_EQ(caixa.button(QMessageBox::No)->text(), "&Não");
    QMessageBox outra(QMessageBox::Warning, "t", "x", QMessageBox::Cancel | QMessageBox::Abort);
    EXPECT_EQ(outra.button(QMessageBox::Cancel)->text(), "Cancelar");
    EXPECT_EQ(outra.button(QMessageBox::Abort)->text(), "&Abortar");
}

}  // namespace
}  // namespace zel::teste
