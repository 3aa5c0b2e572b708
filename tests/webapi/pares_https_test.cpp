// The HTTPS calls of the vendor service client and of the bearer calls to the cloud APIs against a peer that
// trickles or never stops: each ends with its error under the limits of the settings.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "shared/contas_nuvem.h"
#include "shared/settings.h"
#include "shared/web_api.h"
#include "support/peer_hostil.h"
#include "support/test_doubles.h"
#include "support/vendor_server.h"

namespace zel::teste {
namespace {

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
    const RespostaBearer r = PostBearer(url + "/" + caminho + "/x", "token", "{}", Ajustes(url));
    return r.respondeu ? "" : r.erro;
}

class ParHttpsHostil : public ::testing::TestWithParam<CasoHttps> {
protected:
    static void SetUpTestSuite() {
        peer_ = new PeerHostil;
        peer_->Inicia();
    }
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
