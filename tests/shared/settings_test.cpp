/*
 * Checks how key=value text becomes installation settings. Each test hands its text straight to
 * Configuracao::DeTexto and reads what Ajustes returns, so the tests share no state and need no
 * settings file on disk. They cover the defaults of absent keys, the remote limits with the
 * deadline derived from them, the normalising of addresses, and the refusal of bad values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/settings.h"

namespace zel {
namespace {

TEST(Configuracao, AjustesPadraoDeUmArquivoSoComASenha) {
    // Only senha_banco is given, so the values checked below are defaults; changing a default
    // means changing it here too.
    const AjustesInstalacao a = Configuracao::DeTexto("senha_banco=x\n").Ajustes();
    EXPECT_EQ(a.urlsApi, (std::vector<std::string>{"https://www.zelbackup.com.br/api/", "https://zelbackup.com.br/api/"}));
    EXPECT_EQ(a.caCertificados, "");
    EXPECT_EQ(a.siteFornecedor, "https://www.zelbackup.com.br");
    EXPECT_EQ(a.editorChavePublica, "");
    EXPECT_EQ(a.escalaEsperas, 1.0);
    // Only non-emptiness is checked, so the default text may change without touching this test.
    EXPECT_FALSE(a.userAgent.empty());
    EXPECT_EQ(a.nuvem.s3, "");
    EXPECT_EQ(a.nuvem.dropboxApi, "https://api.dropboxapi.com");
    EXPECT_EQ(a.nuvem.dropboxContent, "https://content.dropboxapi.com");
    EXPECT_EQ(a.nuvem.graph, "https://graph.microsoft.com/v1.0");
    EXPECT_EQ(a.nuvem.google, "https://www.googleapis.com");
    EXPECT_EQ(a.limites.velocidadeMinima, 1024);
    EXPECT_EQ(a.limites.tempoVelocidadeMinimaS, 60);
    EXPECT_EQ(a.limites.prazoOperacaoS, 120);
    EXPECT_EQ(a.limites.maximoResposta, 4 * 1024 * 1024);
}

TEST(Configuracao, LimitesDasOperacoesRemotas) {
    const LimitesRemotos l = Configuracao::DeTexto("velocidade_minima=2048\ntempo_velocidade_minima=5\n"
                                                   "prazo_operacao=30\nlimite_resposta=100000\n")
                                 .Ajustes()
                                 .limites;
    EXPECT_EQ(l.velocidadeMinima, 2048);
    EXPECT_EQ(l.tempoVelocidadeMinimaS, 5);
    EXPECT_EQ(l.prazoOperacaoS, 30);
    EXPECT_EQ(l.maximoResposta, 100000);
    // The deadline grows with what the operation moves, at the minimum speed, and stays within 30 days.
    EXPECT_EQ(l.PrazoMs(0), 30'000);
    // 2048 * 10 bytes at 2048 per second take 10 s; added to the 30 s of prazo_operacao that makes
    // 40,000 ms.
    EXPECT_EQ(l.PrazoMs(2048 * 10), 40'000);
    // INT64_MAX bytes would need about 4.5e15 s at this speed, so the cap decides: 2,592,000,000
    // ms, which is beyond a 32-bit int, hence the LL.
    EXPECT_EQ(l.PrazoMs(INT64_MAX), 30LL * 24 * 3600 * 1000);
}

TEST(Configuracao, AjustesLidosDoArquivo) {
    const AjustesInstalacao a = Configuracao::DeTexto(
                                    "urls_api= https://127.0.0.1:8443/api ,https://localhost:8443/api/\n"
                                    "ca_certificados=/tmp/ca.pem\n"
                                    "user_agent=Agente/1.0\n"
                                    "site_fornecedor=https://fornecedor.example\n"
                                    "editor_chave_publica=/opt/zel/editor.pem\n"
                                    "escala_esperas=0\n"
                                    "url_s3=https://127.0.0.1:4569/\n"
                                    "url_dropbox_api=https://127.0.0.1:9001\n"
                                    "url_dropbox_content=https://127.0.0.1:9002//\n"
                                    "url_graph=https://127.0.0.1:9003/v1.0\n"
                                    "url_google=https://127.0.0.1:9004\n")
                                    .Ajustes();
    // The blanks around an address are dropped and a missing final slash is added; the second
    // address already has one and gets no other.
    EXPECT_EQ(a.urlsApi, (std::vector<std::string>{"https://127.0.0.1:8443/api/", "https://localhost:8443/api/"}));
    EXPECT_EQ(a.caCertificados, "/tmp/ca.pem");
    EXPECT_EQ(a.userAgent, "Agente/1.0");
    EXPECT_EQ(a.siteFornecedor, "https://fornecedor.example");
    EXPECT_EQ(a.editorChavePublica, "/opt/zel/editor.pem");
    EXPECT_EQ(a.escalaEsperas, 0.0);
    // Stored without a trailing "/": callers append "/2/...", "/drive/v3/...".
    EXPECT_EQ(a.nuvem.s3, "https://127.0.0.1:4569");
    EXPECT_EQ(a.nuvem.dropboxApi, "https://127.0.0.1:9001");
    // Both trailing slashes go, not just one.
    EXPECT_EQ(a.nuvem.dropboxContent, "https://127.0.0.1:9002");
    EXPECT_EQ(a.nuvem.graph, "https://127.0.0.1:9003/v1.0");
    EXPECT_EQ(a.nuvem.google, "https://127.0.0.1:9004");
}

TEST(Configuracao, EnderecosSemHttpsOuValoresInvalidosSaoRecusados) {
    // Covers a wrong or absent scheme, text where a number is due, numbers below the allowed
    // range, a number with a unit after it, and a list whose items are all empty.
    const std::vector<std::string> linhas = {
        "urls_api=http://127.0.0.1/api/", "url_s3=http://127.0.0.1:4569",  "url_dropbox_api=ftp://x",
        "url_dropbox_content=x",          "url_graph=http://graph.local",   "url_google=//www.googleapis.com",
        "escala_esperas=rápido",          "escala_esperas=-1",              "urls_api=,",
        "velocidade_minima=0",            "tempo_velocidade_minima=-5",     "prazo_operacao=dois",
        "limite_resposta=4 MiB",
    };
    for (const auto& linha : linhas) {
        SCOPED_TRACE(linha);
        // The key is the text before the first "="; the error message must contain it, so that the
        // user can find the bad line.
        const std::string chave = linha.substr(0, linha.find('='));
        try {
            Configuracao::DeTexto(linha + "\n").Ajustes();
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // lines are still tried.
            ADD_FAILURE() << "aceito";
        } catch (const ErroConfiguracao& e) {
            EXPECT_NE(std::string(e.what()).find(chave), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace zel
