// The HTTPS client's requests against a local HTTPS peer signed by the test CA: what reaches the peer, what comes
// back, and the refusals (not https, unverified certificate, reply past the cap, redirects) and the retries.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>
#include <mutex>

#include "shared/cliente_https.h"
#include "support/peer_https.h"
#include "support/ports.h"
#include "support/test_doubles.h"
#include "support/vendor_server.h"

namespace zel::teste {
namespace {

// One peer serves the whole suite, so what its handlers record is static and shared by the tests;
// SetUp puts it back to a known state. The handlers run on threads of the peer, hence the mutex
// around ultimo_ and the atomic counters. opcoes_ belongs to each test object and may be changed
// freely.
class RequisicaoHttpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        peer_ = new PeerHttps();
        auto& s = peer_->Servidor();
        // Replies with the method, a space and the body, so a single comparison shows both what
        // was sent and what came back. The status is 201 to show that success is not tied to 200.
        const auto eco = [](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard trava(mutex_);
            ultimo_ = req;
            res.status = 201;
            // The padding around the value checks that the client trims the ends and keeps the
            // inner spaces.
            res.set_header("X-Resposta-Mista", "  valor com espaços  ");
            res.set_content(req.method + " " + req.body, "text/plain");
        };
        s.Get("/eco", eco);
        s.Post("/eco", eco);
        s.Put("/eco", eco);
        s.Patch("/eco", eco);
        s.Delete("/eco", eco);
        // Stores the request but answers briefly, so an upload of several megabytes is not sent
        // back as well.
        s.Put("/recebe", [](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard trava(mutex_);
            ultimo_ = req;
            res.set_content("ok", "text/plain");
        });
        s.Get("/grande", [](const httplib::Request&, httplib::Response& res) {
            // Exactly 5000 bytes; the limit test sets its cap one below this size and then equal
            // to it.
            res.set_content(std::string(5000, 'g'), "application/octet-stream");
        });
        s.Post("/redireciona", [](const httplib::Request&, httplib::Response& res) {
            ++redirecionados_;
            // The target is relative, so the client has to resolve it against the address of the
            // request.
            res.set_redirect("/eco", 307);
        });
        s.Get("/falha/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            // The count is shared by all statuses of this route, so whoever wants three failures
            // and then a success has to start from zero.
            const int chamada = ++chamadasFalha_;
            // The first calls fail with the status of the path; the fourth one succeeds.
            if (chamada < 4) {
                res.status = std::stoi(req.matches[1]);
                // The query parameter is passed on as Retry-After as it stands, which lets a case
                // send text that is not a number.
                if (req.has_param("depois")) res.set_header("Retry-After", req.get_param_value("depois"));
                res.set_content("falhou", "text/plain");
                return;
            }
            res.set_content("enfim", "text/plain");
        });
        // Started after the routes are in place, so the first request already finds them.
        peer_->Inicia();
    }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override {
        chamadasFalha_ = 0;
        redirecionados_ = 0;
        opcoes_.caCertificados = Certificados().ca;
        std::lock_guard trava(mutex_);
        // Leaves the path empty, which a test can read as "no request was recorded since SetUp".
        ultimo_ = {};
    }

    // Returns a copy made under the lock, so the caller can inspect it while the peer goes on
    // serving.
    static httplib::Request Ultimo() {
        std::lock_guard trava(mutex_);
        return ultimo_;
    }

    static inline PeerHttps* peer_ = nullptr;
    static inline std::mutex mutex_;
    static inline httplib::Request ultimo_;
    static inline std::atomic<int> chamadasFalha_{0};
    static inline std::atomic<int> redirecionados_{0};
    OpcoesHttp opcoes_;
};

TEST_F(RequisicaoHttpsTest, MetodoCorpoECabecalhosChegamEVoltam) {
    struct Caso {
        const char* metodo;
        const char* corpo;
        const char* corpoRecebido;
    };
    // Requests without a body come back as the method and a trailing space. The PUT body carries
    // control bytes to show that it travels as raw data.
    const Caso casos[] = {
        {"GET", "", "GET "},
        {"POST", "{\"a\":1}", "POST {\"a\":1}"},
        {"PUT", "bytes\x01\x02", "PUT bytes\x01\x02"},
        {"PATCH", "parte", "PATCH parte"},
        {"DELETE", "", "DELETE "},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.metodo);
        opcoes_.userAgent = "Agente/2.0";
        const RespostaHttp r =
            ExecutaHttp({c.metodo, peer_->Url() + "eco", {"Authorization: Bearer abc", "X-Pedido: 1"}, c.corpo}, opcoes_);
        ASSERT_TRUE(r.Respondeu()) << r.erro;
        EXPECT_EQ(r.status, 201);
        EXPECT_TRUE(r.Ok());
        EXPECT_EQ(r.linhaStatus, "HTTP/1.1 201 Created");
        EXPECT_EQ(r.corpo, c.corpoRecebido);
        EXPECT_EQ(r.erro, "");
        const httplib::Request pedido = Ultimo();
        EXPECT_EQ(pedido.get_header_value("Authorization"), "Bearer abc");
        EXPECT_EQ(pedido.get_header_value("X-Pedido"), "1");
        EXPECT_EQ(pedido.get_header_value("User-Agent"), "Agente/2.0");
        // A body goes without a type the caller did not give, and without waiting for "100 Continue".
        EXPECT_FALSE(pedido.has_header("Content-Type"));
        EXPECT_FALSE(pedido.has_header("Expect"));
    }
    // A type the caller gives is sent as given.
    ExecutaHttp({"POST", peer_->Url() + "eco", {"content-type: application/json"}, "{}"}, opcoes_);
    EXPECT_EQ(Ultimo().get_header_value("Content-Type"), "application/json");
}

// A body goes up with its progress: its size first, then growing counts up to it. A request without a body reports
// nothing, and handlers that throw do not stop the transfer.
TEST_F(RequisicaoHttpsTest, ProgressoDoCorpoEnviado) {
    std::vector<int64_t> inicios, andamentos;
    // opcoes_ stores just the address of this object, so it has to outlive the calls that use it.
    const ProgressoTransferencia progresso{[&](int64_t tamanho) { inicios.push_back(tamanho); },
                                  [&](int64_t bytes) { andamentos.push_back(bytes); }};
    opcoes_.progresso = &progresso;
    // 3 MiB and 7 bytes, 3145735 in all: large enough to take more than a moment to send, and not
    // a multiple of a round block size, so the final partial block must be counted too.
    const std::string corpo(3 * 1024 * 1024 + 7, 'x');
    const auto tamanho = static_cast<int64_t>(corpo.size());

    RespostaHttp r = ExecutaHttp({"PUT", peer_->Url() + "recebe", {}, corpo}, opcoes_);
    ASSERT_EQ(r.status, 200) << r.erro;
    EXPECT_EQ(Ultimo().body.size(), corpo.size());
    // The size is announced once for the whole transfer.
    EXPECT_EQ(inicios, std::vector<int64_t>{tamanho});
    ASSERT_FALSE(andamentos.empty());
    EXPECT_GT(andamentos.front(), 0);
    // Looks for a neighbouring pair where the first count is greater than or equal to the second.
    // Finding none means strictly growing values, so a repeated count fails as well.
    EXPECT_EQ(std::adjacent_find(andamentos.begin(), andamentos.end(), std::greater_equal<>()), andamentos.end());
    EXPECT_EQ(andamentos.back(), tamanho);

    inicios.clear();
    andamentos.clear();
    r = ExecutaHttp({"GET", peer_->Url() + "eco", {}, ""}, opcoes_);
    EXPECT_EQ(r.status, 201) << r.erro;
    EXPECT_TRUE(inicios.empty());
    EXPECT_TRUE(andamentos.empty());

    // An exception from a handler must be contained by the client; the status and the full size
    // received show that the upload went to its end.
    const ProgressoTransferencia lanca{[](int64_t) { throw std::runtime_error("início"); },
                              [](int64_t) { throw std::runtime_error("andamento"); }};
    opcoes_.progresso = &lanca;
    r = ExecutaHttp({"PUT", peer_->Url() + "recebe", {}, corpo}, opcoes_);
    EXPECT_EQ(r.status, 200) << r.erro;
    EXPECT_EQ(Ultimo().body.size(), corpo.size());
}

TEST_F(RequisicaoHttpsTest, CabecalhosDaRespostaEmMinusculas) {
    const RespostaHttp r = ExecutaHttp({"GET", peer_->Url() + "eco", {}, ""}, opcoes_);
    ASSERT_TRUE(r.Respondeu()) << r.erro;
    // The map is keyed in lower case, so a direct lookup has to use lower case; Cabecalho accepts
    // a name in any case and gives an empty text for an absent one.
    EXPECT_EQ(r.cabecalhos.count("X-Resposta-Mista"), 0u);
    ASSERT_EQ(r.cabecalhos.count("x-resposta-mista"), 1u);
    EXPECT_EQ(r.cabecalhos.at("x-resposta-mista"), "valor com espaços");
    EXPECT_EQ(r.cabecalhos.at("content-type"), "text/plain");
    // The length of "GET ", the echo of a request with an empty body.
    EXPECT_EQ(r.Cabecalho("Content-Length"), "4");
    EXPECT_EQ(r.Cabecalho("X-RESPOSTA-MISTA"), "valor com espaços");
    EXPECT_EQ(r.Cabecalho("ausente"), "");
}

TEST_F(RequisicaoHttpsTest, RespostaAlemDoLimiteFalha) {
    // One byte under the size of the reply. Crossing the cap turns the whole call into a failure,
    // with no partial body and no headers left for the caller to mistake for an answer.
    opcoes_.limites.maximoResposta = 4999;
    RespostaHttp r = ExecutaHttp({"GET", peer_->Url() + "grande", {}, ""}, opcoes_);
    EXPECT_FALSE(r.Respondeu());
    EXPECT_EQ(r.erro, "A resposta excede o limite de 4999 bytes (limite_resposta).");
    EXPECT_EQ(r.corpo, "");
    EXPECT_TRUE(r.cabecalhos.empty());

    // The limit is inclusive: a reply of exactly 5000 bytes passes with a cap of 5000.
    opcoes_.limites.maximoResposta = 5000;
    r = ExecutaHttp({"GET", peer_->Url() + "grande", {}, ""}, opcoes_);
    ASSERT_TRUE(r.Respondeu()) << r.erro;
    EXPECT_EQ(r.corpo, std::string(5000, 'g'));
}

TEST_F(RequisicaoHttpsTest, SoHttpsSemEnviarNada) {
    PortaEscuta ouvinte{8};
    // The last address has no scheme at all, and it is refused like the others instead of being
    // completed with a default one.
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(ouvinte.Porta()) + "/eco",
                                   "ftp://127.0.0.1:" + std::to_string(ouvinte.Porta()) + "/eco",
                                   "127.0.0.1:" + std::to_string(ouvinte.Porta()) + "/eco"}) {
        SCOPED_TRACE(url);
        const RespostaHttp r = ExecutaHttp({"POST", url, {"Authorization: Bearer segredo"}, "x"}, opcoes_);
        EXPECT_FALSE(r.Respondeu());
        EXPECT_EQ(r.erro, "Endereço recusado (somente https é aceito): " + url);
    }
    EXPECT_FALSE(ouvinte.RecebeuConexao());
    // The scheme in any case is still https.
    const RespostaHttp r = ExecutaHttp({"GET", "HTTPS" + peer_->Url().substr(5) + "eco", {}, ""}, opcoes_);
    EXPECT_EQ(r.status, 201) << r.erro;
}

TEST_F(RequisicaoHttpsTest, CertificadoVerificadoContraACaDada) {
    // The peer's certificate is signed by the test CA only: the system's roots refuse it.
    opcoes_.caCertificados = "/etc/ssl/certs/ca-certificates.crt";
    RespostaHttp r = ExecutaHttp({"POST", peer_->Url() + "eco", {}, "nao-deve-chegar"}, opcoes_);
    EXPECT_FALSE(r.Respondeu());
    // The wording depends on the TLS library, so it is enough that some reason is given.
    EXPECT_NE(r.erro, "");
    // Trusted CA, but a host name the certificate does not carry.
    PeerHttps outroHost("127.0.0.2");
    std::atomic<int> chamadas{0};
    outroHost.Servidor().Post("/eco", [&](const httplib::Request&, httplib::Response&) { ++chamadas; });
    outroHost.Inicia();
    opcoes_.caCertificados = Certificados().ca;
    r = ExecutaHttp({"POST", outroHost.Url() + "eco", {}, "nao-deve-chegar"}, opcoes_);
    EXPECT_FALSE(r.Respondeu());
    // The handshake fails before the request goes out, so the handler does not run.
    EXPECT_EQ(chamadas.load(), 0);
    // Under a name it carries, the same certificate is accepted.
    r = ExecutaHttp({"POST", "https://localhost:" + std::to_string(peer_->Porta()) + "/eco", {}, "chega"}, opcoes_);
    EXPECT_EQ(r.corpo, "POST chega") << r.erro;
}

TEST_F(RequisicaoHttpsTest, RedirecionamentoNaoESeguido) {
    const RespostaHttp r = ExecutaHttp({"POST", peer_->Url() + "redireciona", {"Authorization: Bearer x"}, "campos"},
                                       opcoes_);
    EXPECT_EQ(r.status, 307);
    // A redirect counts as an answer but not as a success, so callers that test Ok treat it as a
    // failure.
    EXPECT_FALSE(r.Ok());
    // The field holds the resolved absolute address, while the header keeps the text the peer
    // sent.
    EXPECT_EQ(r.redirecionamento, peer_->Url() + "eco");
    EXPECT_EQ(r.Cabecalho("location"), "/eco");
    EXPECT_EQ(redirecionados_.load(), 1);
    EXPECT_EQ(Ultimo().path, "") << "the redirect was followed";
}

TEST_F(RequisicaoHttpsTest, RetentativasDeFalhasPassageiras) {
    struct Caso {
        const char* caminho;
        std::vector<long long> esperas;  // ms
        long status;                     // of the last answer
        int chamadas;
    };
    // Without a usable Retry-After the waits double: 1000, 2000, 4000 ms. A number of seconds
    // replaces them, so 7 gives 7000 ms each time, and 9999 is cut to 300000 ms. "amanha" is not a
    // number and falls back to doubling. 404 and 409 are final, so one call is made and no wait is
    // asked for.
    const Caso casos[] = {
        {"falha/503", {1000, 2000, 4000}, 200, 4},
        {"falha/429?depois=7", {7000, 7000, 7000}, 200, 4},
        {"falha/500?depois=9999", {300000, 300000, 300000}, 200, 4},
        {"falha/502?depois=amanha", {1000, 2000, 4000}, 200, 4},
        {"falha/404", {}, 404, 1},
        {"falha/409", {}, 409, 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caminho);
        // The route counts over all cases; without the reset the second case would succeed at its
        // first call.
        chamadasFalha_ = 0;
        EsperaGravada espera;
        const ClienteHttp cliente(opcoes_, espera);
        const RespostaHttp r = cliente.ExecutaComRetentativas({"GET", peer_->Url() + c.caminho, {}, ""});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(chamadasFalha_.load(), c.chamadas);
        EXPECT_EQ(espera.Milissegundos(), c.esperas);
    }
}

TEST_F(RequisicaoHttpsTest, RetentativasTerminamNaQuintaFalha) {
    // No peer answers: every try is a connection failure.
    EsperaGravada espera;
    const ClienteHttp cliente(opcoes_, espera);
    const RespostaHttp r =
        cliente.ExecutaComRetentativas({"GET", "https://127.0.0.1:" + std::to_string(PortaFechada()) + "/", {}, ""});
    EXPECT_FALSE(r.Respondeu());
    EXPECT_NE(r.erro, "");
    // Five tries have four gaps between them, and no wait follows the last failure.
    EXPECT_EQ(espera.Milissegundos(), (std::vector<long long>{1000, 2000, 4000, 8000}));
}

}  // namespace
}  // namespace zel::teste
