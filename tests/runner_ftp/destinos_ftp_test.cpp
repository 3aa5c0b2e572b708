// Whole runs with FTP destinations against a real server: upload, resumption, the fall-backs on 451, 552 and 550,
// bad destinations, and the removal of old copies by keep count and by cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>

#include "ftp_fixture.h"
#include "shared/settings.h"
#include "support/ports.h"
#include "task_runner/destinos_ftp.h"
#include "task_runner/fases.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// Fixture for whole runs. The server's folders are plain directories on the local disk, so a test
// can plant old copies and inspect uploads through the file system, without going through the FTP
// code it is checking. Only "backups" and "outro" are created here; a test that needs a folder the
// server lacks relies on that.
class DestinosFtpTeste : public FtpTeste {
protected:
    void SetUp() override {
        FtpTeste::SetUp();
        // Incompressible, so the archive is larger than the point where uploads are cut.
        std::mt19937 gerador(7);
        // 400000 bytes leave a wide margin over the 100000 bytes after which the resumption test
        // drops the connection. The fixed seed gives the same bytes in each run, so a failure can
        // be repeated.
        std::string conteudo(400000, '\0');
        for (char& c : conteudo) c = static_cast<char>(gerador());
        EscreveArquivo(Caminho("dados/grande.bin"), conteudo);
        fs::create_directories(Servidor().Raiz() + "backups");
        fs::create_directories(Servidor().Raiz() + "outro");
    }

    // Gives the task a source and a local destination. The local copy is what the tests compare
    // the uploaded file with, byte by byte. FTP destinations are left to the test, which inserts
    // them before calling Roda.
    int CriaTarefa(int manter) {
        const int tarefa = InsereTarefa("Contas FTP", 0, manter);
        InsereOrigem(tarefa, Caminho("dados") + "/*.*");
        InsereDestino(tarefa, destino_);
        return tarefa;
    }

    std::string Remoto(const std::string& relativo) const { return Servidor().Raiz() + relativo; }
    // The archive's name comes from Ultimo(), so this path is meant for use after a run, not
    // before it.
    std::string EnviadoPara(const std::string& pasta) const { return Remoto(pasta + "/" + Ultimo() + ".rar"); }

    // The commands the server received that start with prefixo.
    int Quantos(const std::string& prefixo) const {
        // The list is kept in a local variable so that begin and end belong to the same container.
        // Callers pass "STOR " with its space to match the whole command word; a received command
        // shorter than the prefix simply compares as different.
        const auto comandos = Servidor().Comandos();
        return static_cast<int>(std::count_if(comandos.begin(), comandos.end(), [&](const std::string& c) {
            return c.compare(0, prefixo.size(), prefixo) == 0;
        }));
    }
    // Counts only the waits that last exactly kEsperaTentativaFtpMs, so a wait of another length
    // does not pass for a retry.
    int EsperasDeTentativa() const {
        const auto ms = esperas_.Milissegundos();
        return static_cast<int>(std::count(ms.begin(), ms.end(), kEsperaTentativaFtpMs));
    }
};

// Keep count 2 with three recorded copies plus the new one makes four, so the two oldest go:
// velho0 and velho1. velho0 has no file on the server, yet it is logged as removed and loses its
// record without counting as an error. Otherwise a copy deleted by hand would hold its place in
// the count.
TEST_F(DestinosFtpTeste, EnviaERemoveAsCopiasExcedentes) {
    const int tarefa = CriaTarefa(2);
    const int destino = InsereDestinoFtp(tarefa, "/backups/");
    InsereCopiaFtp(tarefa, destino, "velho0.rar");  // already deleted by hand
    InsereCopiaFtp(tarefa, destino, "velho1.rar");
    InsereCopiaFtp(tarefa, destino, "velho2.rar");
    EscreveArquivo(Remoto("backups/velho1.rar"), "v1");
    EscreveArquivo(Remoto("backups/velho2.rar"), "v2");

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(LeArquivo(EnviadoPara("backups")), LeArquivo(ArquivoLocal()));
    EXPECT_TRUE(TemLinha("Início das cópias FTP:"));
    EXPECT_TRUE(TemLinha(" - Enviando arquivo ao FTP: \"127.0.0.1:" + std::to_string(Servidor().Porta()) +
                         "/backups/\""));
    EXPECT_TRUE(TemLinha(" - Arquivo enviado ao FTP."));
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido do FTP: \"velho0.rar\""));
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido do FTP: \"velho1.rar\""));
    EXPECT_TRUE(TemLinha("Fim das cópias FTP: 0 erros."));
    EXPECT_FALSE(fs::exists(Remoto("backups/velho1.rar")));
    EXPECT_TRUE(fs::exists(Remoto("backups/velho2.rar")));
    EXPECT_EQ(CopiasRegistradas(destino), (std::vector<std::string>{"velho2.rar", Ultimo() + ".rar"}));
    EXPECT_EQ(EsperasDeTentativa(), 0);
}

// The connection drops once, after 100000 bytes. The second attempt must continue with APPE
// instead of sending a second STOR, and the final comparison shows that no byte was lost or
// repeated where the two parts join.
TEST_F(DestinosFtpTeste, ConexaoQueCaiNoMeioRetomaComAppe) {
    FalhasFtp falhas;
    falhas.quedaAposBytes = 100000;
    falhas.vezesQueda = 1;
    Servidor().DefineFalhas(falhas);
    const int tarefa = CriaTarefa(0);
    InsereDestinoFtp(tarefa, "/backups/");

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Arquivo enviado ao FTP."));
    EXPECT_EQ(Quantos("STOR "), 1);
    EXPECT_EQ(Quantos("APPE "), 1);
    EXPECT_EQ(EsperasDeTentativa(), 1);
    EXPECT_EQ(LeArquivo(EnviadoPara("backups")), LeArquivo(ArquivoLocal()));
}

TEST_F(DestinosFtpTeste, ServidorQueNuncaAceitaDesisteApos50Tentativas) {
    FalhasFtp falhas;
    falhas.codigoEnvio = 451;
    // 1000 refusals outlast the kTentativasFtp attempts, so the client is the one that gives up.
    // Waits fall between attempts, hence one fewer than the STOR commands, and nothing was stored
    // that an APPE could continue.
    falhas.vezesCodigoEnvio = 1000;
    Servidor().DefineFalhas(falhas);
    const int tarefa = CriaTarefa(0);
    InsereDestinoFtp(tarefa, "/backups/");

    EXPECT_EQ(Roda(tarefa), 1);
    EXPECT_EQ(Quantos("STOR "), kTentativasFtp);
    EXPECT_EQ(Quantos("APPE "), 0);
    EXPECT_EQ(EsperasDeTentativa(), kTentativasFtp - 1);
    EXPECT_TRUE(TemLinha(" - Erro ao enviar arquivo ao FTP! \"451 "));
    EXPECT_TRUE(TemLinha("     Arquivo: \"" + Raiz() + "/"));
    EXPECT_TRUE(TemLinha(" Diretório FTP: \"/backups/\""));
    EXPECT_TRUE(TemLinha("     0 bytes de "));
    EXPECT_TRUE(TemLinha("Fim das cópias FTP: 1 erros."));
}

// Stops the server at the first wait between attempts: the later attempts cannot connect and leave the first one's
// error as the last.
class EsperaQueParaOServidor : public Espera {
public:
    // Holds a reference to the test's own pointer, not the server itself, so that Dorme can
    // destroy the server and the test can see that it did. The pointer must outlive this object.
    // Later calls reset an empty pointer, which does nothing, and no call really sleeps.
    explicit EsperaQueParaOServidor(std::unique_ptr<ServidorFtpTeste>& servidor) : servidor_(servidor) {}
    void Dorme(std::chrono::milliseconds) override { servidor_.reset(); }

private:
    std::unique_ptr<ServidorFtpTeste>& servidor_;
};

TEST_F(DestinosFtpTeste, ServidorQueNaoRespondeAoStorNomeiaOComandoEOTempo) {
    // A server of this test's own, because it is destroyed in the middle of the phase. The task
    // has no source: the archive is written by hand and the phase is called directly with its
    // path, without the ".rar".
    auto servidor = std::make_unique<ServidorFtpTeste>();
    FalhasFtp falhas;
    falhas.comandoLento = "STOR";
    falhas.segundosResposta = 60;
    servidor->DefineFalhas(falhas);
    fs::create_directories(servidor->Raiz() + "backups");
    const int tarefa = InsereTarefa("Contas FTP", 0, 0);
    InsereDestinoFtp(tarefa, "/backups/", LoginFtp{.porta = servidor->Porta()});
    const std::string trabalho = Raiz() + "/Contas FTP_10032025080000";
    EscreveArquivo(trabalho + ".rar", std::string(500, 'z'));

    EsperaQueParaOServidor espera(servidor);
    // The context is built here, rather than taken from Contexto(), to put in the wait that stops
    // the server and the short limits.
    ContextoExecucao contexto{painel_, *dm_, espera, relogio_, pasta_->Caminho(), kSenhaCiclo, {"", "M", "", ""}};
    // Short limits, as the installation's settings give them.
    contexto.ajustes.limites = Configuracao::DeTexto("tempo_velocidade_minima=1\nprazo_operacao=2\n").Limites();
    DadosTarefa dados = Dados(tarefa);
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(ExecutaCopiasFTP(contexto, dados, trabalho, {0, {}, true}), 1);
    // The server would hold its answer to STOR for 60 s while the operation limit is 2 s. Ending
    // in under 20 s shows that the limit cut the wait, not the late answer.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(20));
    // An empty pointer proves that a wait between attempts was reached. The later attempts then
    // had no server to connect to, and the log must still give the STOR timeout of the first one.
    EXPECT_FALSE(servidor);
    EXPECT_TRUE(TemLinha(" - Erro ao enviar arquivo ao FTP! \"Sem resposta do servidor ao comando STOR após 2 s.\""))
        << Painel().TextoLog();
    EXPECT_TRUE(TemLinha("     0 bytes de 500 bytes enviados."));
    EXPECT_TRUE(TemLinha("Fim das cópias FTP: 1 erros."));
}

// What one refused transfer does: 451 stores the whole file again (in passive mode from then on), 552 and 550 end the
// upload at once; the next destination still gets the archive.
struct CasoRecusa {
    // The reply to the first transfer, whether the first destination ends up with the archive, and
    // how many STOR commands that destination alone causes.
    int codigo;
    bool enviado;
    int stor;
};
class RecusaEnvioTeste : public DestinosFtpTeste, public ::testing::WithParamInterface<CasoRecusa> {};

TEST_P(RecusaEnvioTeste, RespostaDoServidor) {
    const CasoRecusa caso = GetParam();
    FalhasFtp falhas;
    falhas.codigoEnvio = caso.codigo;
    // One refusal only, so it hits the first destination and the second uploads normally. That
    // adds one STOR to the case's own: 451 gives 2 + 1 = 3, while 552 and 550 give 1 + 1 = 2.
    falhas.vezesCodigoEnvio = 1;
    Servidor().DefineFalhas(falhas);
    const int tarefa = CriaTarefa(0);
    LoginFtp ativo;
    // The first destination starts in active mode, so that a change to passive mode can be seen in
    // the commands.
    ativo.passivo = "N";
    InsereDestinoFtp(tarefa, "/backups/", ativo);
    InsereDestinoFtp(tarefa, "/outro/");

    EXPECT_EQ(Roda(tarefa), caso.enviado ? 0 : 1) << Painel().TextoLog();
    EXPECT_EQ(fs::exists(EnviadoPara("backups")), caso.enviado);
    EXPECT_EQ(LeArquivo(EnviadoPara("outro")), LeArquivo(ArquivoLocal()));
    EXPECT_EQ(Quantos("STOR "), caso.stor + 1);
    EXPECT_EQ(Quantos("APPE "), 0);
    if (caso.enviado) {
        // The first transfer went through an active data connection, the second through a passive one.
        const auto comandos = Servidor().Comandos();
        // The first STOR splits the list. The command that sets up a data connection comes before
        // its transfer, so the active one is looked for before this point and the passive one
        // after it. Both the extended and the classic form are accepted.
        const auto primeiro = std::find_if(comandos.begin(), comandos.end(),
                                           [](const std::string& c) { return c.rfind("STOR ", 0) == 0; });
        ASSERT_NE(primeiro, comandos.end());
        EXPECT_TRUE(std::any_of(comandos.begin(), primeiro, [](const std::string& c) {
            return c.rfind("EPRT", 0) == 0 || c.rfind("PORT", 0) == 0;
        }));
        EXPECT_TRUE(std::any_of(primeiro, comandos.end(), [](const std::string& c) {
            return c.rfind("EPSV", 0) == 0 || c.rfind("PASV", 0) == 0;
        }));
    } else {
        EXPECT_TRUE(TemLinha(" - Erro ao enviar arquivo ao FTP! " + std::to_string(caso.codigo) +
                             " Sem espaço disponível."));
        // A final refusal must not cost a wait: the phase goes straight on to the next
        // destination.
        EXPECT_EQ(EsperasDeTentativa(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Codigos, RecusaEnvioTeste,
                         ::testing::Values(CasoRecusa{451, true, 2}, CasoRecusa{552, false, 1},
                                           CasoRecusa{550, false, 1}),
                         [](const ::testing::TestParamInfo<CasoRecusa>& caso) {
                             return "Codigo" + std::to_string(caso.param.codigo);
                         });

// Five destinations, of which four fail: a wrong password, a closed port, a folder that does not
// exist and a folder name with a line break in it. Each adds one to the result, and the fifth
// still receives the archive.
TEST_F(DestinosFtpTeste, DestinosQueFalhamContamUmErroCadaEOProximoRecebe) {
    const int tarefa = CriaTarefa(0);
    LoginFtp errada;
    errada.senha = "senha-errada-654";
    InsereDestinoFtp(tarefa, "/backups/", errada);
    LoginFtp fechada;
    fechada.porta = PortaFechada();
    InsereDestinoFtp(tarefa, "/backups/", fechada);
    InsereDestinoFtp(tarefa, "/naoexiste/");
    InsereDestinoFtp(tarefa, "/outro/\r\nDELE x/");
    InsereDestinoFtp(tarefa, "/outro/");

    EXPECT_EQ(Roda(tarefa), 4) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Erro ao abrir diretório FTP: \"/outro/ DELE x/\"!")) << Painel().TextoLog();
    // The line break in the folder name must not reach the server as the start of a second
    // command. In the log the same break appears as a single space, which keeps the message on one
    // line.
    EXPECT_EQ(Quantos("DELE"), 0);
    EXPECT_TRUE(TemLinha(" - Erro ao conectar-se ao FTP! "));
    EXPECT_TRUE(TemLinha(" - Envio ao FTP interrompido! Não foi possível estabelecer conexão. "));
    EXPECT_TRUE(TemLinha(" - Erro ao abrir diretório FTP: \"/naoexiste/\"!"));
    EXPECT_TRUE(TemLinha("Fim das cópias FTP: 4 erros."));
    // The log is shown to users, so a login that fails must not write its password there.
    EXPECT_EQ(Painel().TextoLog().find("senha-errada-654"), std::string::npos);
    EXPECT_EQ(LeArquivo(EnviadoPara("outro")), LeArquivo(ArquivoLocal()));
    EXPECT_FALSE(fs::exists(EnviadoPara("backups")));
}

// The phase on its own, for the removal of earlier cycles.
class CicloFtpTeste : public DestinosFtpTeste {
protected:
    // Calls the phase with a small handmade archive, so the retention rule is the only thing that
    // varies. The destination is inserted before Dados builds the data that the phase receives,
    // and its id is kept for checking the records afterwards.
    int Executa(const RetencaoCopias& retencao) {
        const int tarefa = InsereTarefa("Ciclo FTP", 1, 0, true);
        idDestino_ = InsereDestinoFtp(tarefa, "/backups/");
        DadosTarefa dados = Dados(tarefa);
        nomeTrabalho_ = Raiz() + "/Ciclo_FTP_1";
        fs::create_directories(Raiz());
        EscreveArquivo(nomeTrabalho_ + ".rar", "arquivo do ciclo novo");
        return ExecutaCopiasFTP(Contexto(), dados, nomeTrabalho_, retencao);
    }
    int idDestino_ = 0;
    std::string nomeTrabalho_;
};

TEST_F(CicloFtpTeste, NovoCicloRemoveOsArquivosDosAnteriores) {
    EscreveArquivo(Remoto("backups/ciclo1.rar"), "c1");
    EscreveArquivo(Remoto("backups/manter.rar"), "m");
    // Cycles are named without the extension, and the phase adds ".rar". ciclo2 has no file on the
    // server and is still reported as removed; manter.rar is not named, so it stays.
    EXPECT_EQ(Executa({0, {"ciclo1", "ciclo2"}, true}), 0) << Painel().TextoLog();
    EXPECT_FALSE(fs::exists(Remoto("backups/ciclo1.rar")));
    EXPECT_TRUE(fs::exists(Remoto("backups/manter.rar")));
    EXPECT_EQ(LeArquivo(Remoto("backups/Ciclo_FTP_1.rar")), "arquivo do ciclo novo");
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido do FTP: \"ciclo1.rar\""));
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido do FTP: \"ciclo2.rar\""));
    EXPECT_EQ(CopiasRegistradas(idDestino_), std::vector<std::string>{"Ciclo_FTP_1.rar"});
    // The upload moved the item bar up to the archive's size.
    EXPECT_EQ(Painel().BarraItem.maximo, 21);
    // 21 is the length in bytes of the text "arquivo do ciclo novo".
    EXPECT_EQ(Painel().BarraItem.posicao, 21);
    EXPECT_EQ(Painel().BarraItem.rotulo, "100%");
}

TEST_F(CicloFtpTeste, SemPermissaoNadaERemovido) {
    EscreveArquivo(Remoto("backups/ciclo1.rar"), "c1");
    // The false in the retention rule forbids removal but not the upload: the new copy is sent and
    // recorded, the old file stays, and the refusal to remove is logged without counting as an
    // error.
    EXPECT_EQ(Executa({0, {"ciclo1"}, false}), 0);
    EXPECT_TRUE(fs::exists(Remoto("backups/ciclo1.rar")));
    EXPECT_TRUE(TemLinha(" - A remoção de arquivos antigos foi abortada pois existem erros de backup."));
    EXPECT_EQ(CopiasRegistradas(idDestino_), std::vector<std::string>{"Ciclo_FTP_1.rar"});
}

TEST_F(CicloFtpTeste, RemocaoSemConexaoEhFalhaNaoSucesso) {
    LinhaDestinoFtp linha;
    linha.host = "127.0.0.1";
    linha.porta = PortaFechada();
    linha.login = ServidorFtpTeste::kUsuario;
    linha.senha = ServidorFtpTeste::kSenha;
    linha.passivo = "S";
    linha.diretorio = "/backups/";
    ClienteFtp cliente;
    // Built directly, without the phase, to see what Remove returns. A file that is absent counts
    // as removed, but a server that cannot be reached says nothing about the file, so this has to
    // be a failure.
    DestinoFtp destino(linha, LinhaOpcoes{}, LimitesRemotos{}, cliente);
    EXPECT_EQ(destino.Remove("ciclo1.rar"), Destino::Remocao::Falhou);
    // Only the start is compared, since the quoted cause that follows depends on the connection
    // error. The line for a cycle names the file instead and is compared whole.
    EXPECT_EQ(destino.LinhaNaoRemovida("ciclo1.rar").rfind("Erro ao remover arquivo antigo do FTP. \"", 0), 0u);
    EXPECT_EQ(destino.LinhaCicloNaoRemovido("ciclo1.rar"), "Erro ao remover arquivo antigo do FTP: \"ciclo1.rar\"");
}

// With no FTP rows both entry points return 0, write no heading or closing line and send no
// command, even when the retention rule allows removal.
TEST_F(DestinosFtpTeste, TarefaSemLinhasFtpNaoEscreveNada) {
    DadosTarefa dados;
    EXPECT_EQ(CopiaArquivosFtp(Contexto(), dados, CicloBackup{Raiz() + "/T_1"}), 0);
    EXPECT_EQ(ExecutaCopiasFTP(Contexto(), dados, Raiz() + "/T_1", {2, {}, true}), 0);
    EXPECT_TRUE(Painel().Linhas().empty());
    EXPECT_TRUE(Servidor().Comandos().empty());
}

// The limits are the delicate part. 1024 is still bytes and 1048576 is still 1024 kb, but
// 1073741824 is already 1 gb. Halves round to the even number: 1536 is 1.5 kb and gives 2, and
// 2560 is 2.5 kb and also gives 2. Negative values stay in bytes.
TEST(FormataTamanhoArquivosTeste, Faixas) {
    const std::vector<std::pair<int64_t, std::string>> casos{
        {-5, "-5 bytes"},         {0, "0 bytes"},           {1024, "1024 bytes"},
        {1025, "1 kb"},           {1536, "2 kb"},           {2560, "2 kb"},
        {1048576, "1024 kb"},     {3 * 1048576, "3 mb"},    {1073741824, "1 gb"},
        {5368709120LL, "5 gb"},
    };
    for (const auto& [n, texto] : casos) EXPECT_EQ(FormataTamanhoArquivos(n), texto) << n;
}

}  // namespace
}  // namespace zel::teste
