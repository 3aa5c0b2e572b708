// The HTTPS calls of the vendor service client and of the bearer calls to the cloud APIs against a peer that
// trickles or never stops: each ends with its error under the limits of the settings.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "shared/contas_nuvem.h"
#include "shared/settings.h"
#include "shared/web_api.h"
#include "support/peer_https.h"
#include "support/test_doubles.h"
#include "support/vendor_server.h"

namespace zel::teste {
namespace {

class PeerHostil {
public:
    PeerHostil() {
        auto& s = peer_.Servidor();
        s.Post("/lento/.*", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                return !parar_ && sink.is_writable() && sink.write("x", 1);
            });
        });
        s.Post("/sem-fim/.*", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
                static const std::string bloco(64 * 1024, ' ');
                return !parar_ && sink.is_writable() && sink.write(bloco.data(), bloco.size());
            });
        });
        peer_.Inicia();
    }
    ~PeerHostil() { parar_ = true; }
    std::string Url() const { return peer_.Url(); }

private:
    std::atomic<bool> parar_{false};
    PeerHttps peer_;
};

// Short limits, as an installation's settings give them.
AjustesInstalacao Ajustes(const std::string& url) {
    return Configuracao::DeTexto("urls_api=" + url + "\nca_certificados=" + Certificados().ca +
                                 "\nescala_esperas=0\nvelocidade_minima=1024\ntempo_velocidade_minima=1\n"
                                 "prazo_operacao=5\nlimite_resposta=65536\n")
        .Ajustes();
}

// One call of a client to the peer's path; the failure's text (empty when it did not fail).
using Chamada = std::function<std::string(const std::string& url, const std::string& caminho)>;

struct CasoHttps {
    const char* titulo;
    Chamada chamada;
    const char* caminho;
    const char* erro;
};

void PrintTo(const CasoHttps& caso, std::ostream* saida) { *saida << caso.titulo; }

std::string ServicoDoFornecedor(const std::string& url, const std::string& caminho) {
    SemEspera espera;
    std::string resposta;
    HttpPost(AcessoApiDe(Ajustes(url)), caminho + "/x", {"a=1"}, resposta, espera);
    return resposta.rfind("Erro de conexão: ", 0) == 0 ? resposta : "";
}

std::string ApiDeNuvem(const std::string& url, const std::string& caminho) {
    const RespostaBearer r = PostBearer(url + caminho + "/x", "token", "{}", Ajustes(url));
    return r.respondeu ? "" : r.erro;
}

class ParHttpsHostil : public ::testing::TestWithParam<CasoHttps> {
protected:
    static void SetUpTestSuite() { peer_ = new PeerHostil; }
    static void TearDownTestSuite() { delete peer_; }
    static inline PeerHostil* peer_ = nullptr;
};

TEST_P(ParHttpsHostil, ChamadaTerminaComOMotivo) {
    const CasoHttps caso = GetParam();
    const auto inicio = std::chrono::steady_clock::now();
    const std::string erro = caso.chamada(peer_->Url(), caso.caminho);
    EXPECT_NE(erro.find(caso.erro), std::string::npos) << erro;
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(20));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ParHttpsHostil,
    ::testing::Values(CasoHttps{"FornecedorAGotas", ServicoDoFornecedor, "lento", "too slow"},
                      CasoHttps{"FornecedorSemFim", ServicoDoFornecedor, "sem-fim", "(limite_resposta)"},
                      CasoHttps{"NuvemAGotas", ApiDeNuvem, "lento", "too slow"},
                      CasoHttps{"NuvemSemFim", ApiDeNuvem, "sem-fim", "(limite_resposta)"}),
    [](const auto& caso) { return std::string(caso.param.titulo); });

}  // namespace
}  // namespace zel::teste
