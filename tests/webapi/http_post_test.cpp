/*
 * Runs HttpPost against the vendor service of the fixture, local HTTPS peers, closed ports and
 * plain listening sockets, and checks the text the caller receives. UsaUrls turns settings text
 * into api_, Post sends one form through it, and espera_ records the pauses requested between
 * addresses. A failure comes back in the same string as a normal reply, so the tests tell them
 * apart by the prefixes "Erro de conexão: " and "Erro de protocolo: ". Peer routes are registered
 * before Inicia, and a request that must not be sent is proved by what the receiving side saw, not
 * by the error text alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>

#include "support/peer_https.h"
#include "platform/seams.h"
#include "shared/json.h"
#include "shared/settings.h"
#include "shared/web_api.h"
#include "support/ports.h"
#include "support/test_doubles.h"
#include "support/vendor_server.h"

namespace zel::teste {
namespace {

std::string Fechada() { return "https://127.0.0.1:" + std::to_string(PortaFechada()) + "/"; }

class HttpPostTest : public ComServidorVendedor<> {
protected:

    // Builds the settings as text, so the tests go through the real reader. An empty ca leaves the
    // ca_certificados line out altogether instead of giving it an empty value. The extras come
    // last and must bring their own line ends.
    static Configuracao ConfiguracaoCom(const std::string& urls, const std::string& ca, const std::string& extras) {
        return Configuracao::DeTexto("urls_api=" + urls + "\n" + (ca.empty() ? "" : "ca_certificados=" + ca + "\n") +
                                     "escala_esperas=0\n" + extras);
    }

    // The client as a program hands it down after reading its settings.
    void UsaUrls(const std::string& urls, bool comCa = true, const std::string& extras = "") {
        // The address list is parsed on the right-hand side, so when the settings reader throws,
        // api_ keeps what it held before.
        api_ = AcessoApiDe(ConfiguracaoCom(urls, comCa ? servidor_->CaminhoCa() : "", extras).Ajustes());
    }

    std::string Post(const std::string& caminho, const std::vector<std::string>& campos) {
        // A reply that HttpPost never fills in would show up as this text instead of passing for
        // an empty answer.
        std::string resposta = "não alterada";
        HttpPost(api_, caminho, campos, resposta, espera_);
        return resposta;
    }

    std::string PedeVersao() { return Post("apiversao/get", {"id=3", "versao_atual=3.0.0.1"}); }

    // Counts the stored rows whose exception column equals the text; each comparison adds 0 or 1.
    // Callers use a text of their own, so rows from other posts do not disturb the count.
    size_t LinhasExcecoesCom(const std::string& exception) {
        size_t n = 0;
        const auto linhas = servidor_->Linhas("excecoes");
        const int coluna = linhas.Coluna("exception");
        for (const auto& l : linhas.linhas) n += l[coluna].AsString() == exception;
        return n;
    }

    // Waits pile up over successive posts, so a test that compares them after several calls has to
    // clear the list first.
    EsperaGravada espera_;
    AcessoApi api_;
};

TEST_F(HttpPostTest, RespostaDoServicoVoltaInteira) {
    UsaUrls(servidor_->UrlBase());
    const auto j = nlohmann::json::parse(PedeVersao());
    EXPECT_EQ(j["success"], "true");
    EXPECT_TRUE(j["error"].is_null());
    EXPECT_EQ(j["versao"], padrao::kVersao);
    EXPECT_EQ(j["urlzip"], padrao::kUrlZip);
    // One address that answers at once gives no reason to wait.
    EXPECT_TRUE(espera_.esperas.empty());
}

TEST_F(HttpPostTest, TentaCadaEnderecoEEsperaSoEntreTentativas) {
    const std::string servico = servidor_->UrlBase();
    const std::string naoEncontrado = servico + "inexistente/";
    // Kept apart from the other closed ports because the error text is searched for this number.
    const int porta3 = PortaFechada();
    const std::string fechada3 = "https://127.0.0.1:" + std::to_string(porta3) + "/";
    struct Caso {
        std::string urls;
        bool respostaDoServico;
        std::string erro;  // the exact reply, or its start for a connection failure
        std::vector<long long> esperas;
    };
    // A pause falls between two addresses, not after the last: three closed ports give 15000 ms
    // and then 30000 ms, two addresses give 15000 ms, one gives none. A 404 moves on to the next
    // address just like a refused connection, and the reply is that of the last address tried. In
    // the last case the service answers first, so the closed port costs no wait.
    const std::vector<Caso> casos{
        {Fechada() + "," + servico, true, "", {15000}},
        {naoEncontrado + "," + servico, true, "", {15000}},
        {Fechada() + "," + Fechada() + "," + fechada3, false, "Erro de conexão: ", {15000, 30000}},
        {naoEncontrado, false, "Erro de protocolo: HTTP/1.1 404 Not Found", {}},
        {Fechada() + "," + naoEncontrado, false, "Erro de protocolo: HTTP/1.1 404 Not Found", {15000}},
        {servico + "," + Fechada(), true, "", {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.urls);
        // Without this, the waits of the previous case would be counted in this one.
        espera_.esperas.clear();
        UsaUrls(caso.urls);
        const std::string resposta = PedeVersao();
        EXPECT_EQ(espera_.Milissegundos(), caso.esperas);
        if (caso.respostaDoServico) {
            std::string versao;
            GetJSONValue(resposta, "versao", versao);
            EXPECT_EQ(versao, padrao::kVersao) << resposta;
        } else if (caso.erro.rfind("Erro de conexão", 0) == 0) {
            // The rest of a connection error comes from the network layer, so only its start is
            // compared here, while a protocol error is compared whole.
            EXPECT_EQ(resposta.rfind(caso.erro, 0), 0u) << resposta;
            // The failure of the last address is the one kept.
            EXPECT_NE(resposta.find(std::to_string(porta3)), std::string::npos) << resposta;
            // The failures of the earlier addresses must not be appended; the message stays on one
            // line.
            EXPECT_EQ(resposta.find('\n'), std::string::npos);
        } else {
            EXPECT_EQ(resposta, caso.erro);
        }
    }
}

TEST_F(HttpPostTest, EsperaPadraoSegueEscalaDaInstalacao) {
    // escala_esperas=0: two failing addresses cost no real wait.
    UsaUrls(Fechada() + "," + Fechada());
    const auto inicio = std::chrono::steady_clock::now();
    std::string resposta;
    // Called without the recorder, so the default wait takes part. Unscaled, the first pause alone
    // would be 15000 ms and break the 5 second bound below.
    HttpPost(api_, "apiversao/get", {"id=3"}, resposta);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
    EXPECT_EQ(resposta.rfind("Erro de conexão: ", 0), 0u) << resposta;
}

TEST_F(HttpPostTest, CertificadoNaoConfiavelOuDeOutroHostNaoEnviaNada) {
    PeerHttps outroHost("127.0.0.2");
    // Atomic because the handler runs on a thread of the peer while the test reads the count.
    std::atomic<int> chamadas{0};
    outroHost.Servidor().Post("/apiexception/add", [&](const httplib::Request&, httplib::Response& res) {
        ++chamadas;
        res.set_content("{}", "application/json");
    });
    outroHost.Inicia();

    const std::vector<std::string> campos{"sys=ZEL", "computador=1", "mac=", "formulario=teste",
                                          "exception=nao-confiavel", "versao=1"};
    UsaUrls(servidor_->UrlBase(), false);  // the system's roots do not know the test CA
    std::string resposta = Post("apiexception/add", campos);
    EXPECT_EQ(resposta.rfind("Erro de conexão: ", 0), 0u) << resposta;
    // The service is running and reachable here, so an empty count shows that the form was held
    // back before the connection was trusted.
    EXPECT_EQ(LinhasExcecoesCom("nao-confiavel"), 0u);

    UsaUrls(outroHost.Url(), true);  // trusted CA, but the certificate names 127.0.0.1 and localhost only
    resposta = Post("apiexception/add", campos);
    EXPECT_EQ(resposta.rfind("Erro de conexão: ", 0), 0u) << resposta;
    EXPECT_EQ(chamadas.load(), 0);

    // The same certificate is accepted under a name it carries.
    UsaUrls("https://localhost:" + std::to_string(servidor_->Porta()) + "/", true);
    EXPECT_EQ(nlohmann::json::parse(PedeVersao())["versao"], padrao::kVersao);
}

TEST_F(HttpPostTest, EnderecoSemHttpsERecusadoSemEnviar) {
    // A plain listener that notes incoming connections: it proves that the refusal comes before a
    // socket is opened, not merely before the form is sent.
    PortaEscuta ouvinte{8};
    const std::string http = "http://127.0.0.1:" + std::to_string(ouvinte.Porta()) + "/";
    // Refused by the settings reader...
    try {
        UsaUrls(http);
        // Reached only when UsaUrls does not throw; otherwise control jumps straight to the
        // handler.
        ADD_FAILURE() << "endereço http aceito";
    } catch (const ErroConfiguracao& e) {
        EXPECT_NE(std::string(e.what()).find("https"), std::string::npos) << e.what();
    }
    // ...and by the client, should one reach it.
    api_.urls = {http};
    const std::string resposta = PedeVersao();
    EXPECT_EQ(resposta.rfind("Erro de conexão: ", 0), 0u) << resposta;
    EXPECT_TRUE(espera_.esperas.empty());
    EXPECT_FALSE(ouvinte.RecebeuConexao());
}

TEST_F(HttpPostTest, SemEnderecosNaoEnviaNadaEDizPorque) {
    // A default AcessoApi has no addresses, a state the loop over addresses would pass through
    // silently. HttpPost must still fill the reply, here with the name of the missing setting.
    api_ = AcessoApi{};
    const std::string resposta = PedeVersao();
    EXPECT_EQ(resposta, "Erro de conexão: A configuração não define nenhum endereço em urls_api.");
    EXPECT_TRUE(espera_.esperas.empty());
}

TEST_F(HttpPostTest, CamposChegamIntactosNaOrdem) {
    UsaUrls(servidor_->UrlBase());
    // Mixes form separators, a plus sign, a literal "%20", non-ASCII letters, both kinds of line
    // end and quotes. If the percent sign were not escaped, "%20" would come back as a space; a
    // raw "&" would cut the field short at "a".
    const std::string exception = "a&b=c+d%20e ação\r\nlinha 2\nfim; \"aspas\" 100%";
    // Only the first "=" of a field parts name from value, so "formulario=x=y=z&w" must store
    // "x=y=z&w".
    const std::string formulario = "x=y=z&w";
    // 4294967295 is the largest unsigned 32-bit number; it would change if the value passed
    // through a signed 32-bit integer on its way.
    const std::string resposta = Post("apiexception/add", {"sys=ZEL", "computador=4294967295", "mac=AA-BB-CC-DD-EE-FF",
                                                           "formulario=" + formulario, "exception=" + exception,
                                                           "versao=3.0.0.1"});
    EXPECT_EQ(nlohmann::json::parse(resposta)["success"], "true");
    const auto linhas = servidor_->Linhas("excecoes");
    ASSERT_FALSE(linhas.linhas.empty());
    const auto& ultima = linhas.linhas.back();
    EXPECT_EQ(ultima[linhas.Coluna("exception")].AsString(), exception);
    EXPECT_EQ(ultima[linhas.Coluna("formulario")].AsString(), formulario);
    EXPECT_EQ(ultima[linhas.Coluna("computador")].AsString(), "4294967295");
    EXPECT_EQ(ultima[linhas.Coluna("mac")].AsString(), "AA-BB-CC-DD-EE-FF");
}

TEST_F(HttpPostTest, PedidoLevaAgenteFormularioECompressaoSemCredenciais) {
    PeerHttps peer;
    // The handler fills both variables before its reply goes out, so they are complete once Post
    // has returned.
    httplib::Headers recebidos;
    std::string corpo;
    peer.Servidor().Post("/eco", [&](const httplib::Request& req, httplib::Response& res) {
        recebidos = req.headers;
        corpo = req.body;
        res.set_content("ok", "text/plain");
    });
    peer.Inicia();
    UsaUrls(peer.Url(), true, "user_agent=Agente de Teste/1.0\n");
    // "b" comes before "a" to show that the fields are not sorted, and a field without "=" must
    // arrive as a name with an empty value.
    EXPECT_EQ(Post("eco", {"b=2", "a=1", "sem_igual"}), "ok");
    // An absent header yields a marker of its own, which keeps it distinct from a header sent
    // empty.
    const auto valor = [&](const char* nome) {
        const auto it = recebidos.find(nome);
        return it == recebidos.end() ? std::string("<ausente>") : it->second;
    };
    EXPECT_EQ(corpo, "b=2&a=1&sem_igual=");
    EXPECT_EQ(valor("User-Agent"), "Agente de Teste/1.0");
    // Compared by its start, which leaves room for parameters such as a charset.
    EXPECT_EQ(valor("Content-Type").rfind("application/x-www-form-urlencoded", 0), 0u);
    EXPECT_NE(valor("Accept-Encoding").find("gzip"), std::string::npos);
    EXPECT_NE(valor("Accept-Encoding").find("deflate"), std::string::npos);
    EXPECT_EQ(valor("Authorization"), "<ausente>");
}

TEST_F(HttpPostTest, RedirecionamentoSoParaHttps) {
    PortaEscuta ouvinte{8};
    PeerHttps peer;
    const std::string servico = servidor_->UrlBase();
    peer.Servidor().Post("/para-https", [&](const httplib::Request&, httplib::Response& res) {
        // 307 keeps the method and the body, so the service receives the same form and can answer
        // with the version.
        res.set_redirect(servico + "apiversao/get", 307);
    });
    peer.Servidor().Post("/para-http", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://127.0.0.1:" + std::to_string(ouvinte.Porta()) + "/", 307);
    });
    peer.Inicia();
    UsaUrls(peer.Url());

    std::string versao;
    GetJSONValue(Post("para-https", {"id=3", "versao_atual=3.0.0.1"}), "versao", versao);
    EXPECT_EQ(versao, padrao::kVersao);

    const std::string resposta = Post("para-http", {"id=3"});
    // The hop to plain http ends as a connection error, although the first address was https and
    // did answer.
    EXPECT_EQ(resposta.rfind("Erro de conexão: ", 0), 0u) << resposta;
    EXPECT_FALSE(ouvinte.RecebeuConexao());
}

// The form may carry credentials (chave, token): a redirect that would post it again goes to the same host only;
// one that turns the request into a GET (301, 302, 303) carries no fields and may go anywhere.
TEST_F(HttpPostTest, RedirecionamentoSoLevaOsCamposAoMesmoHost) {
    struct Pedido {
        std::string metodo, caminho, corpo;
    };
    // Guards recebidos, which handlers of two peers fill from their own threads while the test
    // clears and reads it.
    std::mutex mutex;
    std::vector<Pedido> recebidos;  // by both peers
    const auto registra = [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        recebidos.push_back({req.method, req.path, req.body});
        res.set_content("chegou", "text/plain");
    };
    PeerHttps outroHost;  // reached as "localhost", a name of its own
    // Registered for both methods, because the status of the redirect decides whether the request
    // arrives as a POST or as a GET.
    outroHost.Servidor().Post("/destino", registra);
    outroHost.Servidor().Get("/destino", registra);
    outroHost.Inicia();
    const std::string urlOutroHost = "https://localhost:" + std::to_string(outroHost.Porta()) + "/destino";

    PeerHttps origem;
    // The path picks the redirect: "redireciona/307/outro" gives matches[1] = "307" as the status
    // and matches[2] = "outro" as the target host.
    origem.Servidor().Post(R"(/redireciona/(\d+)/(outro|mesmo))", [&](const httplib::Request& req,
                                                                     httplib::Response& res) {
        const std::string destino = req.matches[2] == "outro" ? urlOutroHost : origem.Url() + "destino";
        res.set_redirect(destino, std::stoi(req.matches[1]));
    });
    origem.Servidor().Post("/destino", registra);
    std::atomic<int> voltas{0};
    origem.Servidor().Post("/volta", [&](const httplib::Request&, httplib::Response& res) {
        ++voltas;
        res.set_redirect(origem.Url() + "volta", 307);
    });
    origem.Inicia();
    UsaUrls(origem.Url());

    struct Caso {
        std::string caminho;
        std::string resposta;  // exact, or the start of a refusal
        std::vector<std::string> pedidos;  // "METHOD body" of what reached a peer
    };
    const std::string campos = "chave=segredo&token=refresh";
    // 307 and 308 repeat the POST with its fields, so they are refused towards the other host and
    // followed on the same one. 302 and 303 become a GET with an empty body, recorded as "GET "
    // with the trailing space of the join below.
    const std::vector<Caso> casos{
        {"redireciona/307/outro", "Erro de conexão: ", {}},
        {"redireciona/308/outro", "Erro de conexão: ", {}},
        {"redireciona/303/outro", "chegou", {"GET "}},
        {"redireciona/302/outro", "chegou", {"GET "}},
        {"redireciona/307/mesmo", "chegou", {"POST " + campos}},
        {"redireciona/308/mesmo", "chegou", {"POST " + campos}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caminho);
        {
            std::lock_guard lock(mutex);
            recebidos.clear();
        }
        const std::string resposta = Post(caso.caminho, {"chave=segredo", "token=refresh"});
        if (caso.resposta.rfind("Erro", 0) == 0) {
            EXPECT_EQ(resposta.rfind(caso.resposta, 0), 0u) << resposta;
            // The refusal has to name the host it would not send the fields to.
            EXPECT_NE(resposta.find("localhost"), std::string::npos) << resposta;
        } else {
            EXPECT_EQ(resposta, caso.resposta);
        }
        std::vector<std::string> pedidos;
        // Taken after Post has returned and held to the end of this pass; the handlers need the
        // same mutex to record a request.
        std::lock_guard lock(mutex);
        for (const auto& p : recebidos) pedidos.push_back(p.metodo + " " + p.corpo);
        EXPECT_EQ(pedidos, caso.pedidos);
    }

    // A redirect loop ends after ten redirects.
    const std::string resposta = Post("volta", {"a=1"});
    EXPECT_EQ(resposta.rfind("Erro de conexão: ", 0), 0u) << resposta;
    // The first POST plus ten followed redirects make 11 arrivals; the eleventh redirect is not
    // followed.
    EXPECT_EQ(voltas.load(), 11);
}

TEST_F(HttpPostTest, RespostaLatinaViraUtf8ERespostaSemJsonDaValoresVazios) {
    PeerHttps peer;
    peer.Servidor().Post("/latino", [](const httplib::Request&, httplib::Response& res) {
        // Bytes E7 and E3 are "ç" and "ã" in ISO-8859-1 and are not valid UTF-8 in this place, so
        // the reply must be converted by the charset of its header.
        res.set_content("<html>a\xE7\xE3o</html>", "text/html; charset=ISO-8859-1");
    });
    peer.Servidor().Post("/erro", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        // The body would parse as a success, but with status 500 it is dropped and the status line
        // takes its place in the reply.
        res.set_content("{\"success\":\"true\"}", "application/json");
    });
    peer.Inicia();
    UsaUrls(peer.Url());

    const std::string latino = Post("latino", {});
    EXPECT_EQ(latino, "<html>ação</html>");
    const std::string erro = Post("erro", {});
    EXPECT_EQ(erro, "Erro de protocolo: HTTP/1.1 500 Internal Server Error");
    UsaUrls(Fechada());
    const std::string semConexao = Post("apiversao/get", {});

    for (const std::string& resposta : {latino, erro, semConexao}) {
        for (const char* chave : {"success", "error", "versao"}) {
            // A value left from before must be overwritten with an empty one; callers would
            // otherwise read stale data from a reply that is not JSON.
            std::string valor = "anterior";
            GetJSONValue(resposta, chave, valor);
            EXPECT_EQ(valor, "") << resposta << " / " << chave;
        }
    }
}

}  // namespace
}  // namespace zel::teste
