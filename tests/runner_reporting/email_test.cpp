// The run e-mail against a real SMTP server (aiosmtpd): plain, STARTTLS and implicit TLS.
#include <gtest/gtest.h>

#include <regex>

#include "apoio_relatorio.h"
#include "shared/settings.h"
#include "shared/text.h"
#include "support/smtp_server.h"
#include "support/vendor_server.h"
#include "shared/email_smtp.h"
#include "task_runner/relatorio.h"

namespace zel::teste {
namespace {

// Goes into the settings as site_fornecedor and comes back three times in the expected body: as
// link target, alternative text and start of the image address.
constexpr const char* kSite = "https://www.exemplo.com.br";
// The spacing after the commas is uneven on purpose of the checks below: the envelope must carry
// trimmed addresses, while the success line repeats this text unchanged.
constexpr const char* kDestinos = "ana@exemplo.com.br, bia@exemplo.com.br,caio@exemplo.com.br";

// The lines cover what the HTML conversion must handle: an empty line, accents, leading spaces,
// and the characters <, >, &, single and double quotes.
const std::vector<std::string> kLinhasLog{
    "Zel Backup (3.0.0.1)",
    "",
    "05/03/2024 14:07:09 - Início do backup completo [Contabilidade]",
    "     Comando: <script>alert('x')</script> & \"fim\"",
    "Atenciosamente",
};

// Each log line becomes "<br>", the escaped text and CRLF, so the empty line leaves a bare "<br>"
// and the five leading spaces stay. The comparison is exact: a change to the body's markup or line
// ends has to be made here too.
const char* kCorpoEsperado =
    "<div style=\"width: 90%; border: 1px solid #c3c3c3; border-radius: 5px; padding: 0px 30px 0px 30px; "
    "box-shadow: 1px 1px 1px #c3c3c3; margin: 10px 10px 10px 10px;\">\r\n"
    "<div><p>\r\n"
    "<br>Zel Backup (3.0.0.1)\r\n"
    "<br>\r\n"
    "<br>05/03/2024 14:07:09 - Início do backup completo [Contabilidade]\r\n"
    "<br>     Comando: &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;fim&quot;\r\n"
    "<br>Atenciosamente\r\n"
    "</p></div><hr><div>\r\n"
    "<a href=\"https://www.exemplo.com.br\">\r\n"
    "<img style=\"margin-right: 1px; margin-left: 1px; margin-top: 10px; margin-bottom: 10px; "
    "vertical-align: middle; border: 0;\" alt=\"https://www.exemplo.com.br\" width=\"140\" "
    "src=\"https://www.exemplo.com.br/images/Azul_Site.png\">\r\n"
    "</a></div></div>";

// Calls EnviaEmail directly on a context whose panel holds a known log, with no backup run. The
// body is made from that log and the outcome is appended to it, so the tests read both ends: what
// the server received and what was written after the known lines.
class EnviaEmailTest : public ::testing::Test {
protected:
    void SetUp() override { UsaConfiguracao(true); }

    // Without the CA entry the test server's certificate has nothing to vouch for it, which is how
    // the untrusted case is made. Each call replaces the whole set of settings.
    void UsaConfiguracao(bool comCa) {
        ctx_.contexto.ajustes = Configuracao::DeTexto(std::string("site_fornecedor=") + kSite + "\n" +
                                                      (comCa ? "ca_certificados=" + Certificados().ca + "\n"
                                                             : std::string()))
                                    .Ajustes();
    }

    // The login also serves as the sender's address, which is why the tests expect the same value
    // for both.
    LinhaOpcoes Opcoes(int porta, const std::string& ssl) const {
        LinhaOpcoes o;
        o.emailhost = "127.0.0.1";
        o.emailport = porta;
        o.emaillogin = ServidorSmtpTeste::kUsuario;
        o.emailsenha = ServidorSmtpTeste::kSenha;
        o.emailssl = ssl;
        o.emaildest = kDestinos;
        return o;
    }

    // Fills the log before sending, because the body is built from it. A second call in one test
    // needs LimpaLog first, or the log lines pile up. The error count given here only feeds the
    // subject; the value returned is the e-mail's own count, 0 or 1.
    int Envia(const LinhaOpcoes& opcoes, const std::string& nome = "Contabilidade", int erros = 2) {
        for (const auto& linha : kLinhasLog) ctx_.painel.AdicionaLinha(linha);
        return EnviaEmail(ctx_.contexto, opcoes, nome, erros);
    }

    // The lines EnviaEmail added after the run log.
    std::vector<std::string> LinhasNovas() const { return ctx_.LinhasDepois(kLinhasLog.size()); }

    // Must stay ahead of ctx_, which takes its path when constructed and is destroyed first.
    PastaTemporaria pasta_{"zel_relatorio_"};
    ContextoTeste ctx_{pasta_.Caminho()};
};

TEST_F(EnviaEmailTest, SemSslEnviaUmaMensagemComTodosEmCopiaOcultaEOCorpoExato) {
    ServidorSmtpTeste servidor(ModoSmtpTeste::Simples);

    EXPECT_EQ(Envia(Opcoes(servidor.Porta(), "Sem SSL")), 0);

    const auto mensagens = servidor.Mensagens();
    ASSERT_EQ(mensagens.size(), 1u);
    const MensagemRecebida& m = mensagens[0];
    EXPECT_FALSE(m.tls);
    EXPECT_EQ(m.login, ServidorSmtpTeste::kUsuario);
    EXPECT_EQ(m.remetente, ServidorSmtpTeste::kUsuario);
    // These are the envelope's recipients: one message with three addresses, each without the
    // spaces of the configured list.
    EXPECT_EQ(m.destinatarios,
              (std::vector<std::string>{"ana@exemplo.com.br", "bia@exemplo.com.br", "caio@exemplo.com.br"}));
    // Header names are case-insensitive, so they are lowered before comparing. None of the three
    // may be present, or the recipients would see one another.
    for (const auto& cabecalho : m.cabecalhos) {
        const std::string nome = Minusculas(cabecalho);
        EXPECT_TRUE(nome != "to" && nome != "cc" && nome != "bcc") << cabecalho;
    }
    // This fragment of the configured list would turn up if the list had been copied anywhere into
    // the message.
    EXPECT_EQ(m.bruta.find("exemplo.com.br, bia"), std::string::npos);
    EXPECT_EQ(m.assunto, "Zelbackup - Log do Backup Contabilidade [2 erros]");
    EXPECT_EQ(m.tipo, "text/html; charset=UTF-8");
    EXPECT_EQ(m.corpo, kCorpoEsperado);
    EXPECT_EQ(m.bruta.find("<script>"), std::string::npos);

    EXPECT_EQ(LinhasNovas(), (std::vector<std::string>{"", "Enviando E-mail de log:",
                                                       std::string("E-mail enviado para: \"") + kDestinos + "\""}));
}

TEST_F(EnviaEmailTest, AssuntoComAcentosVaiCodificadoEChegaIntacto) {
    ServidorSmtpTeste servidor(ModoSmtpTeste::Simples);
    // Long enough to need several encoded words, with multi-byte characters around the cut points.
    const std::string nome = "Cópia diária — ações, relatórios e notificações do escritório São João";

    EXPECT_EQ(Envia(Opcoes(servidor.Porta(), "Sem SSL"), nome, 0), 0);

    const auto mensagens = servidor.Mensagens();
    ASSERT_EQ(mensagens.size(), 1u);
    // The server's decoded subject must equal the original, so no multi-byte character may be lost
    // where one encoded word ends and the next begins.
    EXPECT_EQ(mensagens[0].assunto, "Zelbackup - Log do Backup " + nome + " [0 erros]");
    EXPECT_NE(mensagens[0].bruta.find("Subject: =?UTF-8?B?"), std::string::npos);
    // The task name is not in the log lines, so the raw message could contain it only through an
    // unencoded subject.
    EXPECT_EQ(mensagens[0].bruta.find("Cópia"), std::string::npos);
}

TEST_F(EnviaEmailTest, ComTlsUsaStartTlsVerificadoEmTls12OuMaisQualquerQueSejaOMetodo) {
    ServidorSmtpTeste servidor(ModoSmtpTeste::StartTls);
    // The names include SSLv2 and SSLv3, yet the name does not choose the protocol version: on
    // this port each entry leads to STARTTLS, and the version is checked from what the server saw.
    const std::vector<std::string> metodos{"sslvTLSv1_2", "sslvSSLv2", "sslvSSLv3", "sslvSSLv23", "sslvTLSv1",
                                           "sslvTLSv1_1", ""};
    for (const auto& metodo : metodos) {
        SCOPED_TRACE(metodo);
        // Without this the second message would also carry the first one's lines, and its body
        // would no longer match kCorpoEsperado.
        ctx_.painel.LimpaLog();
        EXPECT_EQ(Envia(Opcoes(servidor.Porta(), metodo)), 0);
        EXPECT_EQ(LinhasNovas().back(), std::string("E-mail enviado para: \"") + kDestinos + "\"");
    }
    const auto mensagens = servidor.Mensagens();
    ASSERT_EQ(mensagens.size(), metodos.size());
    for (const auto& m : mensagens) {
        EXPECT_TRUE(m.tls);
        EXPECT_TRUE(m.versaoTls == "TLSv1.2" || m.versaoTls == "TLSv1.3") << m.versaoTls;
        EXPECT_EQ(m.login, ServidorSmtpTeste::kUsuario);
        EXPECT_EQ(m.destinatarios.size(), 3u);
        EXPECT_EQ(m.corpo, kCorpoEsperado);
    }
}

TEST_F(EnviaEmailTest, SemServidorNaoEnviaNadaNemEscreve) {
    // The port is closed, so an attempt to connect would count one error and write a line. A
    // result of 0 with no new lines shows that the missing host ends the call before that.
    LinhaOpcoes opcoes = Opcoes(PortaFechada(), "Sem SSL");
    opcoes.emailhost.clear();

    EXPECT_EQ(Envia(opcoes), 0);
    EXPECT_TRUE(LinhasNovas().empty());
}

// Each failure: one error, the reason on one line, nothing delivered, the password nowhere in the log.
struct CasoFalha {
    const char* nome;
    ModoSmtpTeste modo;
    const char* ssl;
    const char* senha;
    // False leaves the CA file out of the settings, so the server's certificate cannot be
    // verified.
    bool comCa;
    // False aims the options at a closed port. The server is started all the same, so its empty
    // mailbox can be checked in each case.
    bool escutando;
};

// GoogleTest finds this overload through the namespace of the type and prints the case's name in
// failure messages instead of the raw bytes.
void PrintTo(const CasoFalha& caso, std::ostream* os) { *os << caso.nome; }

class FalhaEmailTest : public EnviaEmailTest, public ::testing::WithParamInterface<CasoFalha> {};

TEST_P(FalhaEmailTest, ContaUmErroEEscreveOMotivo) {
    const CasoFalha& caso = GetParam();
    // SetUp has already loaded settings with the CA; this replaces them with the ones the case
    // asks for.
    UsaConfiguracao(caso.comCa);
    ServidorSmtpTeste servidor(caso.modo);
    LinhaOpcoes opcoes = Opcoes(caso.escutando ? servidor.Porta() : PortaFechada(), caso.ssl);
    opcoes.emailsenha = caso.senha;

    EXPECT_EQ(Envia(opcoes), 1);

    const auto novas = LinhasNovas();
    // The blank line and heading of a successful send are absent, even when the server was reached
    // and refused the login: the error line stands alone.
    ASSERT_EQ(novas.size(), 1u) << ctx_.painel.TextoLog();
    // The whole line must match: a non-empty reason between quotes, with no quote or line break
    // inside, so a server's multi-line reply cannot split the log entry.
    EXPECT_TRUE(std::regex_match(novas[0], std::regex("Erro ao enviar e-mail! \"[^\"\r\n]+\""))) << novas[0];
    EXPECT_EQ(ctx_.painel.TextoLog().find(caso.senha), std::string::npos);
    EXPECT_TRUE(servidor.Mensagens().empty());
}

// Each case breaks one thing and leaves the rest valid, so the error can be tied to its cause. The
// names become part of the test names, where GoogleTest accepts no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Casos, FalhaEmailTest,
    ::testing::Values(
        CasoFalha{"LoginRecusado", ModoSmtpTeste::Simples, "Sem SSL", "senha-errada", true, true},
        CasoFalha{"LoginRecusadoComTls", ModoSmtpTeste::StartTls, "sslvTLSv1_2", "senha-errada", true, true},
        CasoFalha{"ServidorNaoEscuta", ModoSmtpTeste::Simples, "Sem SSL", ServidorSmtpTeste::kSenha, true, false},
        CasoFalha{"CertificadoSemConfianca", ModoSmtpTeste::StartTls, "sslvTLSv1_2", ServidorSmtpTeste::kSenha,
                  false, true},
        // TLS was asked for: a server without STARTTLS is refused, never used in plain text.
        CasoFalha{"ServidorSemStartTls", ModoSmtpTeste::Simples, "sslvTLSv1_2", ServidorSmtpTeste::kSenha, true,
                  true}),
    [](const ::testing::TestParamInfo<CasoFalha>& caso) { return std::string(caso.param.nome); });

TEST(SegurancaSmtpTest, SemSslEhSimplesPorta465EhTlsImplicitoAsOutrasStartTls) {
    struct Caso {
        const char* ssl;
        int porta;
        SegurancaSmtp esperada;
    };
    // "Sem SSL" is decided first and wins even on port 465. Any other method gives implicit TLS on
    // 465 and STARTTLS elsewhere. The text is compared with its exact case: "sem ssl" on port 25
    // is not the plain option and gets STARTTLS.
    const Caso casos[] = {
        {"Sem SSL", 25, SegurancaSmtp::Nenhuma},          {"Sem SSL", 465, SegurancaSmtp::Nenhuma},
        {"sslvTLSv1_2", 465, SegurancaSmtp::TlsImplicito}, {"sslvSSLv3", 465, SegurancaSmtp::TlsImplicito},
        {"sslvTLSv1_2", 587, SegurancaSmtp::StartTls},     {"sslvTLSv1", 25, SegurancaSmtp::StartTls},
        {"", 2525, SegurancaSmtp::StartTls},               {"sem ssl", 25, SegurancaSmtp::StartTls},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(SegurancaParaMetodo(caso.ssl, caso.porta), caso.esperada) << caso.ssl << " " << caso.porta;
}

// Builds the connection by hand, so the tests below choose the security mode directly instead of
// having it derived from method and port.
ConexaoSmtp ConexaoPara(const ServidorSmtpTeste& servidor, SegurancaSmtp seguranca, const std::string& ca) {
    ConexaoSmtp c;
    c.host = "127.0.0.1";
    c.porta = servidor.Porta();
    c.usuario = ServidorSmtpTeste::kUsuario;
    c.senha = ServidorSmtpTeste::kSenha;
    c.seguranca = seguranca;
    c.caCertificados = ca;
    return c;
}

MensagemEmail Mensagem() {
    MensagemEmail m;
    m.remetente = ServidorSmtpTeste::kUsuario;
    m.destinatarios = {"ana@exemplo.com.br"};
    m.assunto = "Teste";
    m.corpoHtml = "<p>Olá</p>";
    m.data = std::chrono::system_clock::now();
    return m;
}

TEST(EnviaMensagemSmtpTest, TlsImplicitoVerificadoEntregaEChamaAoConectarUmaVez) {
    ServidorSmtpTeste servidor(ModoSmtpTeste::TlsImplicito);
    int conectou = 0;

    EnviaMensagemSmtp(ConexaoPara(servidor, SegurancaSmtp::TlsImplicito, Certificados().ca), Mensagem(),
                      [&] { ++conectou; });

    // The callback runs once for the connection, and the message is delivered after it.
    EXPECT_EQ(conectou, 1);
    const auto mensagens = servidor.Mensagens();
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_TRUE(mensagens[0].tls);
    EXPECT_EQ(mensagens[0].login, ServidorSmtpTeste::kUsuario);
    EXPECT_EQ(mensagens[0].corpo, "<p>Olá</p>");
}

TEST(EnviaMensagemSmtpTest, TlsImplicitoSemConfiancaNoCertificadoFalhaAntesDeConectar) {
    ServidorSmtpTeste servidor(ModoSmtpTeste::TlsImplicito);
    bool conectou = false;

    // Verification fails during the TLS handshake, so the exception comes before the callback, and
    // neither login nor message is sent.
    EXPECT_THROW(EnviaMensagemSmtp(ConexaoPara(servidor, SegurancaSmtp::TlsImplicito, ""), Mensagem(),
                                   [&] { conectou = true; }),
                 ErroEmail);
    EXPECT_FALSE(conectou);
    EXPECT_TRUE(servidor.Mensagens().empty());
}

TEST(EnviaMensagemSmtpTest, EnderecoComQuebraDeLinhaEhRecusadoSemEnviar) {
    ServidorSmtpTeste servidor(ModoSmtpTeste::Simples);
    MensagemEmail m = Mensagem();
    // CRLF ends an SMTP command, so this single address would add a second RCPT command of its
    // own. The whole message is refused with ErroEmail, not just the bad address.
    m.destinatarios = {"ana@exemplo.com.br\r\nRCPT TO:<intruso@exemplo.com.br>"};

    EXPECT_THROW(EnviaMensagemSmtp(ConexaoPara(servidor, SegurancaSmtp::Nenhuma, ""), m), ErroEmail);
    EXPECT_TRUE(servidor.Mensagens().empty());
}

TEST(ListaDestinatariosTest, SeparaPorVirgulaAparaEDescartaVazios) {
    // The commas give five pieces. One is empty and one is a single space, and both are dropped;
    // the other three lose their surrounding spaces and the tab, and keep their order.
    EXPECT_EQ(ListaDestinatarios(" ana@x.com ,, bia@x.com,\tcaio@x.com , "),
              (std::vector<std::string>{"ana@x.com", "bia@x.com", "caio@x.com"}));
    EXPECT_TRUE(ListaDestinatarios("").empty());
}

}  // namespace
}  // namespace zel::teste
