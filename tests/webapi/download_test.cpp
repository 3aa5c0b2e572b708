// The HTTPS client's download against a local HTTPS peer: the body into a file with its SHA-256, and a table of
// replies that must fail without leaving more than the cap in the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/descritor.h"
#include "shared/assinatura.h"
#include "shared/cliente_https.h"
#include "support/peer_https.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace zel::teste {
namespace {

// The letters repeat every 26 bytes while EmPedacos sends pieces of 16384, which is 630 * 26 + 4.
// Each full piece therefore starts four letters further on, and a piece lost, repeated or swapped
// changes the content as well as the SHA-256.
const std::string kCorpo = [] {
    std::string s;
    for (int i = 0; i < 300000; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}();

// Sends the body in pieces without announcing its length.
void EmPedacos(httplib::Response& res, const std::string& corpo, std::chrono::milliseconds pausa = {}) {
    // The server calls the provider again and again with the offset already sent, and each call
    // writes one piece. The body is captured by value because the calls come after the route
    // handler has returned.
    res.set_chunked_content_provider("application/octet-stream", [corpo, pausa](size_t posicao, httplib::DataSink& s) {
        if (posicao >= corpo.size()) {
            // done() closes the chunked body; without it the client would have no end marker to
            // stop at.
            s.done();
            return true;
        }
        if (pausa.count()) std::this_thread::sleep_for(pausa);
        // For kCorpo this gives 18 pieces of 16384 bytes and a last one of 300000 - 294912 = 5088.
        const size_t n = std::min<size_t>(16384, corpo.size() - posicao);
        return s.write(corpo.data() + posicao, n);
    });
}

// One peer serves the whole suite, since starting it is shared work, while the folder and the
// descriptor belong to each test. Routes must therefore keep no state that one test could leave
// behind for another.
class DownloadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        peer_ = new PeerHttps();
        auto& s = peer_->Servidor();
        s.Get("/arquivo", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kCorpo, "application/octet-stream");
        });
        s.Get("/sem-tamanho", [](const httplib::Request&, httplib::Response& res) { EmPedacos(res, kCorpo); });
        s.Get("/lento", [](const httplib::Request&, httplib::Response& res) {
            EmPedacos(res, kCorpo, std::chrono::milliseconds(50));
        });
        // Three bodies make 900000 bytes, more than the 500000 limit and the 300000 expected size
        // that the failure table sets for this route.
        s.Get("/sem-fim", [](const httplib::Request&, httplib::Response& res) {
            EmPedacos(res, kCorpo + kCorpo + kCorpo);
        });
        s.Get("/nao-existe", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("não encontrado", "text/plain");
        });
        s.Get("/redireciona", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(peer_->Url() + "arquivo");
        });
        // The routes are registered before the server starts, so no request can arrive while the
        // table of handlers is still being filled.
        peer_->Inicia();
    }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }

    // The options are taken by value, so the test CA filled in here does not reach the caller's
    // copy. O_TRUNC empties the file on each call, so a second download in one test starts from
    // nothing. The descriptor stays open in arquivo_ until the next call or the end of the test.
    ResultadoDownload Baixa(const std::string& url, OpcoesDownload opcoes) {
        arquivo_ = Descritor(::open((pasta_ / "baixado").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (opcoes.caCertificados.empty()) opcoes.caCertificados = Certificados().ca;
        return BaixaArquivo(url, arquivo_.get(), opcoes);
    }
    std::string Baixado() { return LeArquivo(pasta_ / "baixado"); }

    static inline PeerHttps* peer_ = nullptr;
    PastaTemporaria pasta_;
    Descritor arquivo_;
};

std::string Sha256Texto(const std::string& texto) {
    Sha256 h;
    h.Acrescenta(texto.data(), texto.size());
    return h.Hex();
}

TEST_F(DownloadTest, BaixaOCorpoComSha256EProgressoAteOTotal) {
    for (const char* caminho : {"arquivo", "sem-tamanho"}) {
        SCOPED_TRACE(caminho);
        OpcoesDownload opcoes;
        opcoes.tamanhoMaximo = 1 << 20;
        uint64_t ultimo = 0, total = 0;
        // Progress may repeat a value but not go back; the final value is compared with the full
        // size after the download.
        opcoes.progresso = [&](uint64_t recebidos, uint64_t t) {
            EXPECT_GE(recebidos, ultimo);
            ultimo = recebidos;
            total = t;
        };
        const auto r = Baixa(peer_->Url() + caminho, opcoes);
        ASSERT_TRUE(r.ok) << r.erro;
        EXPECT_EQ(r.bytes, kCorpo.size());
        EXPECT_EQ(r.sha256, Sha256Texto(kCorpo));
        EXPECT_EQ(Baixado(), kCorpo);
        EXPECT_EQ(ultimo, kCorpo.size());
        // Without an announced length the total stays unknown (0); with it, it is the length.
        EXPECT_EQ(total, std::string(caminho) == "arquivo" ? kCorpo.size() : 0u);
    }
}

TEST_F(DownloadTest, TamanhoEsperadoEOTotalDoProgresso) {
    OpcoesDownload opcoes;
    opcoes.tamanhoMaximo = 1 << 30;
    // The route announces no length, so the total seen by the callback can only come from this
    // expected size.
    opcoes.tamanhoEsperado = kCorpo.size();
    uint64_t total = 0;
    opcoes.progresso = [&](uint64_t, uint64_t t) { total = t; };
    const auto r = Baixa(peer_->Url() + "sem-tamanho", opcoes);
    ASSERT_TRUE(r.ok) << r.erro;
    EXPECT_EQ(total, kCorpo.size());
}

// An esperado of 0 leaves the size unchecked, and erroComeca needs to hold only the start of the
// message.
struct CasoFalha {
    const char* nome;
    std::string url;  // after the peer's base
    uint64_t maximo;
    uint64_t esperado;
    std::string erroComeca;
};

TEST_F(DownloadTest, RespostasQueFalham) {
    // The cases separate the announced length from the bytes received: "arquivo" announces 300000
    // against a limit of 1000, while "sem-fim" announces nothing and is caught while receiving.
    // The incomplete case expects a single byte more than the body has.
    const CasoFalha casos[] = {
        {"AnunciaMaisQueOLimite", "arquivo", 1000, 0, "O arquivo anunciado é maior que o esperado (1000 bytes)."},
        {"EnviaMaisQueOLimite", "sem-fim", 500000, 0, "O arquivo recebido é maior que o esperado (500000 bytes)."},
        {"EnviaMaisQueOEsperado", "sem-fim", 1 << 30, kCorpo.size(), "O arquivo recebido é maior que o esperado"},
        {"EnviaMenosQueOEsperado", "sem-tamanho", 1 << 30, kCorpo.size() + 1, "Download incompleto: 300000 de 300001 bytes."},
        {"NaoEncontrado", "nao-existe", 1 << 20, 0, "Erro de protocolo: HTTP/1.1 404 Not Found"},
        {"RedirecionamentoNaoESeguido", "redireciona", 1 << 20, 0, "Erro de protocolo: HTTP/1.1 302 Found"},
        {"SemLimite", "arquivo", 0, 0, "Tamanho do arquivo fora do limite aceito."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        OpcoesDownload opcoes;
        opcoes.tamanhoMaximo = c.maximo;
        opcoes.tamanhoEsperado = c.esperado;
        const auto r = Baixa(peer_->Url() + c.url, opcoes);
        EXPECT_FALSE(r.ok);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(r.erro.rfind(c.erroComeca, 0), 0u) << r.erro;
        // Part of the body may already be in the file after a failure, but never more than the
        // limit; with the limit of 0 the file must be empty.
        EXPECT_LE(Baixado().size(), c.maximo);
        EXPECT_TRUE(r.sha256.empty());
    }
}

TEST_F(DownloadTest, SoHttpsComCertificadoVerificado) {
    OpcoesDownload opcoes;
    opcoes.tamanhoMaximo = 1 << 20;
    const std::string http = "http://127.0.0.1:" + std::to_string(peer_->Porta()) + "/arquivo";
    auto r = Baixa(http, opcoes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.erro, "Endereço recusado (somente https é aceito): " + http);

    // The peer's certificate is signed by the test CA only: with the system's roots it is refused.
    opcoes.caCertificados = "/etc/ssl/certs/ca-certificates.crt";
    // The file was truncated by this call, so the empty content checked below shows that nothing
    // was written before the certificate was refused.
    r = Baixa(peer_->Url() + "arquivo", opcoes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.erro.rfind("Erro de conexão: ", 0), 0u) << r.erro;
    EXPECT_EQ(Baixado(), "");
}

TEST_F(DownloadTest, CanceladoNoMeio) {
    std::atomic<bool> cancelado{false};
    OpcoesDownload opcoes;
    opcoes.tamanhoMaximo = 1 << 20;
    // The options hold a pointer to the flag, so the flag must outlive the download.
    opcoes.cancelado = &cancelado;
    opcoes.progresso = [&](uint64_t recebidos, uint64_t) {
        // The flag is set on the first progress with data. The route pauses 50 ms before each of
        // its 19 pieces, so most of the body is still to come and r.bytes stays below the full
        // size.
        if (recebidos > 0) cancelado = true;
    };
    const auto r = Baixa(peer_->Url() + "lento", opcoes);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelado);
    EXPECT_EQ(r.erro, "Download cancelado.");
    EXPECT_LT(r.bytes, kCorpo.size());
}

// Without a total (no size known) the progress shows the bytes received instead of a percentage.
TEST(TextoProgresso, PorcentagemOuBytesRecebidos) {
    EXPECT_EQ(TextoProgresso(0, 1000), "0%");
    EXPECT_EQ(TextoProgresso(470, 1000), "47%");
    EXPECT_EQ(TextoProgresso(1000, 1000), "100%");
    // A total of 0 must not be used as a divisor; it selects the text in bytes.
    EXPECT_EQ(TextoProgresso(0, 0), "0 B");
    // 1572864 is 1.5 * 1048576, written with a decimal comma.
    EXPECT_EQ(TextoProgresso(1572864, 0), "1,5 MB");
}

}  // namespace
}  // namespace zel::teste
