// The FTP client against servers that trickle, stall or never stop sending: every operation ends under the
// limits of the settings, and a download stops at the size the listing gave.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "shared/ftp_client.h"
#include "shared/settings.h"
#include "support/ftp_server.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using teste::FalhasFtp;
using teste::ServidorFtpTeste;

ServidorFtpTeste& Servidor() {
    static ServidorFtpTeste servidor;
    return servidor;
}

// Short limits, as an installation's settings give them.
LimitesRemotos LimitesCurtos() {
    return Configuracao::DeTexto("velocidade_minima=1024\ntempo_velocidade_minima=1\nprazo_operacao=2\n").Limites();
}

struct CasoPar {
    const char* titulo;
    FalhasFtp falhas;
    std::function<void(ClienteFtp&, const std::string& local)> operacao;
    const char* erro;  // a part of the failure's message
    bool semCodigo = false;  // no reply came to the command: the failure carries no reply code
};

void PrintTo(const CasoPar& caso, std::ostream* saida) { *saida << caso.titulo; }

class ParLento : public ::testing::TestWithParam<CasoPar> {
protected:
    void SetUp() override {
        Servidor().Reinicia();
        teste::EscreveArquivo(Servidor().Raiz() + "a.bin", std::string(5000, 'a'));
        fs::create_directories(Servidor().Raiz() + "sub");
    }
    teste::PastaTemporaria local_{"zel_ftp_lento_"};
};

TEST_P(ParLento, OperacaoTerminaComErroDentroDosLimites) {
    const CasoPar caso = GetParam();
    ConfiguracaoFtp c;
    c.host = "127.0.0.1";
    c.porta = Servidor().Porta();
    c.usuario = ServidorFtpTeste::kUsuario;
    c.senha = ServidorFtpTeste::kSenha;
    c.limites = LimitesCurtos();
    ClienteFtp cliente;
    cliente.Configura(c);
    cliente.Conecta();
    Servidor().DefineFalhas(caso.falhas);

    const auto inicio = std::chrono::steady_clock::now();
    try {
        caso.operacao(cliente, local_.Caminho() + "a.bin");
        FAIL() << "the operation did not fail";
    } catch (const ErroFtp& e) {
        EXPECT_NE(std::string(e.what()).find(caso.erro), std::string::npos) << e.what();
        if (caso.semCodigo) {
            EXPECT_EQ(e.Codigo(), 0) << e.what();
        }
    }
    // Well before the 30 s that a silent reply is given, and than the peer would go on.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(20));
    // A failed download leaves nothing behind.
    EXPECT_FALSE(fs::exists(local_.Caminho() + "a.bin"));
}


INSTANTIATE_TEST_SUITE_P(
    Casos, ParLento,
    ::testing::Values(
        // The listing's data come at 2 bytes a second: below the minimum speed.
        CasoPar{"ListagemAGotas", FalhasFtp{.dadosLentos = 2},
                [](ClienteFtp& c, const std::string&) { c.Lista(); }, "too slow"},
        CasoPar{"DownloadAGotas", FalhasFtp{.dadosLentos = 2},
                [](ClienteFtp& c, const std::string& local) { c.Baixa("a.bin", local, 5000); }, "too slow"},
        // No byte moves at all: the operation's deadline ends it, and the message names the command left without
        // a reply and the time waited for it (the last reply answered an earlier command).
        CasoPar{"RespostaQueNaoVem", FalhasFtp{.comandoLento = "CWD", .segundosResposta = 25},
                [](ClienteFtp& c, const std::string&) { c.MudaPasta("sub"); },
                "Sem resposta do servidor ao comando CWD após 2 s.", true},
        CasoPar{"EnvioSemResposta", FalhasFtp{.comandoLento = "STOR", .segundosResposta = 25},
                [](ClienteFtp& c, const std::string& local) {
                    teste::EscreveArquivo(local + ".envio", std::string(500, 'e'));
                    c.Envia(local + ".envio", "novo.bin");
                },
                "Sem resposta do servidor ao comando STOR após 2 s.", true},
        // More data than the listing gave, without end: stopped at the listed size.
        CasoPar{"DownloadSemFim", FalhasFtp{.retrSemFim = true},
                [](ClienteFtp& c, const std::string& local) { c.Baixa("a.bin", local, 5000); },
                "O servidor enviou mais que os 5000 bytes da listagem"}),
    [](const auto& caso) { return std::string(caso.param.titulo); });

}  // namespace
}  // namespace zel
