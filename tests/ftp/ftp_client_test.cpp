/*
 * Runs the FTP client against a local test server and checks each result where it can be seen: in
 * the files under the server's root, in the local folder, in the server's log of received
 * commands, and in the thrown ErroFtp. One server serves the whole program. The fixture resets it
 * and configures the client but does not connect, so a test first sets the faults or changes the
 * configuration it needs and then calls Conecta. The helpers build a known file tree, look up
 * listing entries and search the command log by prefix. Two parameterised suites repeat a test per
 * data connection mode and per server reply code.
 */
#include "shared/ftp_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include "support/test_files.h"
#include "support/ftp_server.h"
#include "support/ports.h"
#include "support/temp_folder.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using teste::FalhasFtp;
using teste::LeArquivo;
using teste::ServidorFtpTeste;

// The login a user-and-password proxy receives for ana on servidor.exemplo:2121 with proxy login pu/pp.
constexpr const char* kLoginProxy = "ana@pu@servidor.exemplo:2121";
// The proxy pair joins the password for the server and the proxy's own password with @, so this
// text must stay in step with the password in Configuracao() and the "pp" the proxy test passes.
constexpr const char* kSenhaProxy = "s3nha-ftp@pp";

// One server for the test program, stopped when it ends.
ServidorFtpTeste& Servidor() {
    // Built on first use and shared by the tests. The extra "login:password" entry makes the
    // server accept the composed proxy login besides its usual user.
    static ServidorFtpTeste servidor({std::string(kLoginProxy) + ":" + kSenhaProxy});
    return servidor;
}

// A fixed seed gives the same bytes on every run, so a failure can be repeated. Each character
// keeps the low eight bits of a generator output, so long results also hold NUL, CR and LF bytes,
// which a text transfer or a C string would damage.
std::string Aleatorio(size_t tamanho, unsigned semente = 7) {
    std::mt19937 gerador(semente);
    std::string s(tamanho, '\0');
    for (auto& c : s) c = static_cast<char>(gerador());
    return s;
}

// rfind with position 0 can only match at the start of the line, so "EPRT" finds the command
// whatever its arguments, and "LIST" is not found inside another command's text.
bool Contem(const std::vector<std::string>& linhas, const std::string& prefixo) {
    return std::any_of(linhas.begin(), linhas.end(),
                       [&](const std::string& l) { return l.rfind(prefixo, 0) == 0; });
}

class ClienteFtpTeste : public ::testing::Test {
protected:
    // The server outlives the test, so files, log and faults of the previous one must go first.
    // Checks such as "exactly three entries" depend on it.
    void SetUp() override {
        Servidor().Reinicia();
        cliente.Configura(Configuracao());
    }

    // Returns a fresh copy, so a test can alter one field and pass it to Configura again before
    // Conecta. Nothing here touches the client.
    ConfiguracaoFtp Configuracao() const {
        ConfiguracaoFtp c;
        c.host = "127.0.0.1";
        c.porta = Servidor().Porta();
        c.usuario = ServidorFtpTeste::kUsuario;
        c.senha = ServidorFtpTeste::kSenha;
        c.passivo = true;
        c.tempoConexaoMs = 5000;
        c.tempoTransferenciaMs = 5000;
        return c;
    }

    // Plain concatenation: the root already ends in a slash, so relativo is given without a
    // leading one.
    std::string NoServidor(const std::string& relativo) const { return Servidor().Raiz() + relativo; }

    // The client's side of the transfers. Declared before cliente, so it is destroyed after it.
    teste::PastaTemporaria local{"zel_ftp_local_"};
    ClienteFtp cliente;
};

// The pointer leads into l.entradas and lives no longer than the listing. With a temporary, as in
// Procura(cliente.Lista(), nome), it may only be used inside that same expression. Returns nullptr
// when no entry has the name.
const EntradaFtp* Procura(const ListagemFtp& l, const std::string& nome) {
    for (const auto& e : l.entradas)
        if (e.nome == nome) return &e;
    return nullptr;
}

// Expects exactly the tree of CriaArvore, whatever listing format the server used. The count of
// three also proves that b.bin inside sub and any "." or ".." entries are left out. It returns
// void because ASSERT_TRUE leaves the function with a bare return.
void VerificaListagem(const ListagemFtp& l) {
    const auto* a = Procura(l, "a.txt");
    const auto* espaco = Procura(l, "nome com espaço.txt");
    const auto* sub = Procura(l, "sub");
    ASSERT_TRUE(a && espaco && sub);
    EXPECT_EQ(a->tipo, TipoEntradaFtp::Arquivo);
    EXPECT_EQ(a->tamanho, 5);
    EXPECT_EQ(espaco->tamanho, 3);
    EXPECT_EQ(sub->tipo, TipoEntradaFtp::Pasta);
    EXPECT_EQ(l.entradas.size(), 3u);
}

// The contents fix the sizes VerificaListagem expects: 5 bytes for a.txt and 3 for the name with
// spaces and an accent. The file inside sub is what makes that folder exist.
void CriaArvore(const std::string& raiz) {
    teste::EscreveArquivo(raiz + "a.txt", "12345");
    teste::EscreveArquivo(raiz + "nome com espaço.txt", "abc");
    teste::EscreveArquivo(raiz + "sub/b.bin", "b");
}

TEST_F(ClienteFtpTeste, ListaComMlsdQuandoOServidorAnuncia) {
    CriaArvore(Servidor().Raiz());
    // 2026-01-02 03:04:05 UTC
    teste::DefineModificacao(NoServidor("a.txt"), std::chrono::system_clock::from_time_t(1767323045));
    cliente.Conecta();
    EXPECT_TRUE(cliente.Conectado());
    EXPECT_TRUE(cliente.UsaMlsd());
    EXPECT_EQ(cliente.PastaAtual(), "/");
    const auto l = cliente.Lista();
    VerificaListagem(l);
    // MLSD gives the time in UTC down to the second, so the whole structure is compared, its two
    // flags included.
    const DataHoraFtp esperada{2026, 1, 2, 3, 4, 5, true, true};
    EXPECT_EQ(Procura(l, "a.txt")->modificacao, esperada);
    EXPECT_TRUE(Contem(Servidor().Comandos(), "MLSD"));
    EXPECT_FALSE(Contem(Servidor().Comandos(), "LIST"));
}

// Without MLSD the client has to read the text of LIST, which carries less: the time is checked
// only to the minute, but names, types and sizes must come out the same.
TEST_F(ClienteFtpTeste, ListaComListQuandoNaoHaMlsd) {
    CriaArvore(Servidor().Raiz());
    // A recent time: Unix listings then show hours and minutes (the server writes UTC).
    const auto agora = std::chrono::system_clock::now() - std::chrono::hours(2);
    // Integer division drops the seconds, which LIST does not show: 125 / 60 * 60 gives 120.
    const time_t t = std::chrono::system_clock::to_time_t(agora) / 60 * 60;
    teste::DefineModificacao(NoServidor("a.txt"), std::chrono::system_clock::from_time_t(t));
    // Set before Conecta, because UsaMlsd() is checked right after connecting and must already
    // reflect what this server offers.
    Servidor().DefineFalhas(FalhasFtp{.semMlsd = true});
    cliente.Conecta();
    EXPECT_FALSE(cliente.UsaMlsd());
    const auto l = cliente.Lista();
    VerificaListagem(l);
    std::tm utc{};
    gmtime_r(&t, &utc);
    // A recent Unix entry shows the hour in place of the year, so m.ano has to be worked out by
    // the client.
    const auto& m = Procura(l, "a.txt")->modificacao;
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    EXPECT_EQ((std::vector<int>{m.ano, m.mes, m.dia, m.hora, m.minuto}),
              (std::vector<int>{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min}));
    EXPECT_TRUE(Contem(Servidor().Comandos(), "LIST"));
    EXPECT_FALSE(Contem(Servidor().Comandos(), "MLSD"));
}

// Same tree, but LIST answers in the Windows layout. The client gets no hint from the test and
// must recognise the format by itself.
TEST_F(ClienteFtpTeste, ListaNoEstiloWindows) {
    CriaArvore(Servidor().Raiz());
    Servidor().DefineFalhas(FalhasFtp{.semMlsd = true, .listaWindows = true});
    cliente.Conecta();
    VerificaListagem(cliente.Lista());
}

// Names from the server end up in local paths, so a listing may only yield plain file names. A
// name with a parent path, a backslash or a NUL goes to recusadas; "." and ".." are dropped and
// appear in neither list.
TEST_F(ClienteFtpTeste, NomesHostisDaListagemSaoRecusados) {
    teste::EscreveArquivo(NoServidor("sub/bom.txt"), "ok");
    teste::EscreveArquivo(NoServidor("sub/barra\\invertida"), "x");
    // Raw MLSD lines: facts, one space, then the name. The last one needs its length, 23, because
    // a C string would end at the NUL after "nu".
    Servidor().DefineFalhas(FalhasFtp{.linhasExtras = {"type=file;size=3; ../../etc/passwd",
                                                       "type=file;size=3; ..", "type=dir; .",
                                                       "type=file;size=3; /sub/completo.txt",
                                                       std::string("type=file;size=3; nu\0lo", 23)}});
    cliente.Conecta();
    // The listing is taken in /sub, the folder the entry "/sub/completo.txt" refers to; that entry
    // is accepted and reduced to "completo.txt".
    cliente.MudaPasta("/sub");
    const auto l = cliente.Lista();
    std::vector<std::string> nomes;
    for (const auto& e : l.entradas) nomes.push_back(e.nome);
    // The order of a listing is not part of the check, so both lists are sorted before comparing.
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"bom.txt", "completo.txt"}));
    std::vector<std::string> recusadas = l.recusadas;
    std::sort(recusadas.begin(), recusadas.end());
    EXPECT_EQ(recusadas,
              (std::vector<std::string>{"../../etc/passwd", "barra\\invertida", std::string("nu\0lo", 5)}));
}

// PastaAtual() is always expected as an absolute path without a trailing slash, except for the
// root itself: "dados/" gives "/dados", and ".." from "/dados/sub/fundo" gives "/dados/sub".
TEST_F(ClienteFtpTeste, MudaPastaRelativaAbsolutaEPai) {
    fs::create_directories(NoServidor("dados/sub/fundo"));
    cliente.Conecta();
    cliente.MudaPasta("dados/");
    EXPECT_EQ(cliente.PastaAtual(), "/dados");
    cliente.MudaPasta("sub/fundo");
    EXPECT_EQ(cliente.PastaAtual(), "/dados/sub/fundo");
    cliente.MudaPasta("..");
    EXPECT_EQ(cliente.PastaAtual(), "/dados/sub");
    cliente.MudaPasta("/");
    EXPECT_EQ(cliente.PastaAtual(), "/");
    // The relative "sub/fundo" reached the server already joined to the current folder "/dados".
    EXPECT_TRUE(Contem(Servidor().Comandos(), "CWD /dados/sub/fundo"));
}

TEST_F(ClienteFtpTeste, PastaInexistenteDaErroComCodigoEMantemAPastaAtual) {
    fs::create_directories(NoServidor("dados"));
    cliente.Conecta();
    cliente.MudaPasta("/dados");
    try {
        cliente.MudaPasta("/nao/existe");
        FAIL() << "esperava erro";
    } catch (const ErroFtp& e) {
        EXPECT_EQ(e.Falha(), FalhaFtp::Resposta);
        EXPECT_EQ(e.Codigo(), 550);
        // The message starts with the reply code and a space, followed by the server's text.
        EXPECT_EQ(std::string(e.what()).rfind("550 ", 0), 0u) << e.what();
    }
    // A refused change must not move the client, or later relative names would point into a folder
    // that was never entered.
    EXPECT_EQ(cliente.PastaAtual(), "/dados");
    EXPECT_EQ(cliente.UltimoCodigo(), 550);
}

struct CasoModo {
    // Becomes part of the test's name, so only letters, digits and underscores are possible.
    const char* nome;
    bool passivo;
    // The command that must appear in the server's log: EPSV when the client opens the data
    // connection, EPRT when the server does.
    const char* comandoDados;
};

// GoogleTest finds this by argument type and prints the name in failures instead of the raw bytes
// of the structure.
void PrintTo(const CasoModo& c, std::ostream* saida) { *saida << c.nome; }

class ModoDeDados : public ClienteFtpTeste, public ::testing::WithParamInterface<CasoModo> {};

TEST_P(ModoDeDados, EnviaEBaixaSemAlterarBytes) {
    ConfiguracaoFtp c = Configuracao();
    c.passivo = GetParam().passivo;
    cliente.Configura(c);
    // 3 MiB plus 17 avoids a round block size, and the tail mixes line endings and a NUL, which a
    // text-mode transfer would change. The explicit 8 keeps the part after the NUL.
    const std::string conteudo = Aleatorio(3 * 1024 * 1024 + 17) + std::string("\r\n\n\r\0fim", 8);
    teste::EscreveArquivo(local / "origem.bin", conteudo);
    fs::create_directories(NoServidor("destino"));
    cliente.Conecta();
    cliente.MudaPasta("destino");
    cliente.Envia(local / "origem.bin", "arquivo final.bin");
    EXPECT_EQ(LeArquivo(NoServidor("destino/arquivo final.bin")), conteudo);
    cliente.Baixa("arquivo final.bin", local / "copia.bin");
    EXPECT_EQ(LeArquivo(local / "copia.bin"), conteudo);
    struct stat st {};
    ASSERT_EQ(stat((local / "copia.bin").c_str(), &st), 0);
    // The downloaded copy can be read and written by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto comandos = Servidor().Comandos();
    EXPECT_TRUE(Contem(comandos, "TYPE I"));
    EXPECT_TRUE(Contem(comandos, GetParam().comandoDados)) << "sem " << GetParam().comandoDados;
    EXPECT_TRUE(Contem(comandos, "STOR arquivo final.bin"));
    EXPECT_TRUE(Contem(comandos, "RETR arquivo final.bin"));
}

INSTANTIATE_TEST_SUITE_P(Modos, ModoDeDados,
                         ::testing::Values(CasoModo{"Passivo", true, "EPSV"}, CasoModo{"Ativo", false, "EPRT"}),
                         [](const auto& caso) { return std::string(caso.param.nome); });

// Envia replaces what the server has; Acrescenta sends only the local bytes from the offset on.
// With 30000 of 100000 bytes already there, 70000 must follow: sending the whole file would leave
// 130000.
TEST_F(ClienteFtpTeste, EnviaSubstituiArquivoMaiorEAcrescentaAPartirDoOffset) {
    teste::EscreveArquivo(NoServidor("x.rar"), std::string(5000, 'z'));
    const std::string conteudo = Aleatorio(100000, 3);
    teste::EscreveArquivo(local / "x.rar", conteudo);
    cliente.Conecta();
    cliente.Envia(local / "x.rar", "/x.rar");
    EXPECT_EQ(LeArquivo(NoServidor("x.rar")), conteudo);
    // A partial copy on the server, completed by APPE from its size.
    teste::EscreveArquivo(NoServidor("x.rar"), conteudo.substr(0, 30000));
    EXPECT_EQ(cliente.Tamanho("x.rar"), 30000);
    cliente.Acrescenta(local / "x.rar", "x.rar", 30000);
    EXPECT_EQ(LeArquivo(NoServidor("x.rar")), conteudo);
    EXPECT_EQ(cliente.Tamanho("/x.rar"), 100000);
    EXPECT_TRUE(Contem(Servidor().Comandos(), "APPE x.rar"));
}

TEST_F(ClienteFtpTeste, NomesComCaracteresDeUrlEAcentosEArquivoVazio) {
    // In an FTP URL these characters have meanings of their own: % starts an escape, # a fragment,
    // ? a query, and ;type=a asks for a text transfer. Here they must all stay part of the name.
    const std::string nome = "100% #1?;type=a relatório.rar";
    teste::EscreveArquivo(local / "a.rar", "conteudo");
    teste::EscreveArquivo(local / "vazio.rar", "");
    fs::create_directories(NoServidor("pasta #2"));
    cliente.Conecta();
    cliente.MudaPasta("pasta #2");
    cliente.Envia(local / "a.rar", nome);
    cliente.Envia(local / "vazio.rar", "vazio.rar");
    EXPECT_EQ(LeArquivo(NoServidor("pasta #2/" + nome)), "conteudo");
    EXPECT_EQ(cliente.Tamanho(nome), 8);
    EXPECT_NE(Procura(cliente.Lista(), nome), nullptr);
    cliente.Baixa(nome, local / "b.rar");
    EXPECT_EQ(LeArquivo(local / "b.rar"), "conteudo");
    cliente.Baixa("vazio.rar", local / "vazio2.rar");
    // No data arrives for an empty file, so its creation cannot depend on a first block being
    // received.
    EXPECT_TRUE(fs::exists(local / "vazio2.rar"));
    EXPECT_EQ(fs::file_size(local / "vazio2.rar"), 0u);
}

TEST_F(ClienteFtpTeste, OffsetForaDoArquivoLocalEhRecusado) {
    teste::EscreveArquivo(local / "x.rar", "abc");
    cliente.Conecta();
    try {
        // The file has 3 bytes, so offset 4 lies beyond its end. The client refuses by itself
        // (Recusado, not Resposta), and the server gets no file.
        cliente.Acrescenta(local / "x.rar", "x.rar", 4);
        FAIL() << "esperava erro";
    } catch (const ErroFtp& e) {
        EXPECT_EQ(e.Falha(), FalhaFtp::Recusado);
    }
    EXPECT_FALSE(fs::exists(NoServidor("x.rar")));
}

TEST_F(ClienteFtpTeste, TamanhoExcluiECriaERemovePasta) {
    teste::EscreveArquivo(NoServidor("velho.rar"), "123456");
    cliente.Conecta();
    EXPECT_EQ(cliente.Tamanho("velho.rar"), 6);
    // A missing file is an ordinary answer for Tamanho, -1 with the 550 kept in UltimoCodigo(),
    // while Exclui throws for the same reply.
    EXPECT_EQ(cliente.Tamanho("nao-existe.rar"), -1);
    EXPECT_EQ(cliente.UltimoCodigo(), 550);
    cliente.Exclui("velho.rar");
    EXPECT_FALSE(fs::exists(NoServidor("velho.rar")));
    EXPECT_EQ(cliente.Tamanho("velho.rar"), -1);
    try {
        cliente.Exclui("velho.rar");
        FAIL() << "esperava erro";
    } catch (const ErroFtp& e) {
        EXPECT_EQ(e.Falha(), FalhaFtp::Resposta);
        EXPECT_EQ(e.Codigo(), 550);
    }
    cliente.CriaPasta("/nova pasta");
    EXPECT_TRUE(fs::is_directory(NoServidor("nova pasta")));
    cliente.MudaPasta("nova pasta");
    cliente.RemovePasta("/nova pasta");
    EXPECT_FALSE(fs::exists(NoServidor("nova pasta")));
}

TEST_F(ClienteFtpTeste, BaixaNaoSobrescreveNemSegueLinkENaoDeixaArquivoAoFalhar) {
    teste::EscreveArquivo(NoServidor("a.txt"), "novo");
    teste::EscreveArquivo(local / "existe.txt", "antigo");
    // The link's target does not exist. A download that followed the link would create alvo.txt,
    // which is checked below.
    ASSERT_EQ(symlink((local / "alvo.txt").c_str(), (local / "link.txt").c_str()), 0);
    cliente.Conecta();
    for (const char* nome : {"existe.txt", "link.txt"}) {
        try {
            cliente.Baixa("a.txt", local / nome);
            FAIL() << "esperava erro para " << nome;
        } catch (const ErroFtp& e) {
            EXPECT_EQ(e.Falha(), FalhaFtp::ArquivoLocal);
            // The text the runner's fallback looks for.
            EXPECT_NE(std::string(e.what()).find("Cannot create file"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(LeArquivo(local / "existe.txt"), "antigo");
    EXPECT_FALSE(fs::exists(local / "alvo.txt"));
    // Here the server refuses the file, so no empty local file may stay behind.
    try {
        cliente.Baixa("sumiu.txt", local / "sumiu.txt");
        FAIL() << "esperava erro";
    } catch (const ErroFtp& e) {
        EXPECT_EQ(e.Falha(), FalhaFtp::Resposta);
        EXPECT_EQ(e.Codigo(), 550);
    }
    EXPECT_FALSE(fs::exists(local / "sumiu.txt"));
}

TEST_F(ClienteFtpTeste, QuedaNoMeioDoEnvioEhRetomadaComAppe) {
    const std::string conteudo = Aleatorio(8 * 1024 * 1024, 11);
    teste::EscreveArquivo(local / "grande.rar", conteudo);
    // The server drops the connection after 2 MiB of the 8 MiB, and only once, so the resumed
    // upload can finish.
    Servidor().DefineFalhas(FalhasFtp{.quedaAposBytes = 2 * 1024 * 1024, .vezesQueda = 1});
    cliente.Conecta();
    try {
        cliente.Envia(local / "grande.rar", "grande.rar");
        FAIL() << "esperava a queda";
    } catch (const ErroFtp& e) {
        // Which of the two is reported depends on where the client first notices the loss.
        EXPECT_TRUE(e.Falha() == FalhaFtp::Transferencia || e.Falha() == FalhaFtp::Conexao) << e.what();
    }
    // The lost connection is opened again by the next command.
    const int64_t recebido = cliente.Tamanho("grande.rar");
    // The offset to resume from is the size the server reports, not what the client believes it
    // sent. It must lie between 2 MiB and the full size, otherwise there would be nothing left for
    // APPE to prove.
    ASSERT_GE(recebido, 2 * 1024 * 1024);
    ASSERT_LT(recebido, static_cast<int64_t>(conteudo.size()));
    cliente.Acrescenta(local / "grande.rar", "grande.rar", recebido);
    EXPECT_EQ(cliente.Tamanho("grande.rar"), static_cast<int64_t>(conteudo.size()));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of random bytes.
    EXPECT_TRUE(LeArquivo(NoServidor("grande.rar")) == conteudo);
    const auto comandos = Servidor().Comandos();
    EXPECT_TRUE(Contem(comandos, "STOR grande.rar"));
    EXPECT_TRUE(Contem(comandos, "APPE grande.rar"));
}

class CodigoDeEnvio : public ClienteFtpTeste, public ::testing::WithParamInterface<int> {};

// The same reply is tested for both upload commands: the first pass uses Envia, the second
// Acrescenta from offset 2.
TEST_P(CodigoDeEnvio, RespostaDeErroChegaComCodigoETexto) {
    teste::EscreveArquivo(local / "a.rar", "conteudo");
    Servidor().DefineFalhas(FalhasFtp{.codigoEnvio = GetParam(), .vezesCodigoEnvio = 1});
    cliente.Conecta();
    for (bool acrescenta : {false, true}) {
        // The first pass has used up the single fault, so it is armed again for the append.
        if (acrescenta) Servidor().DefineFalhas(FalhasFtp{.codigoEnvio = GetParam(), .vezesCodigoEnvio = 1});
        try {
            if (acrescenta)
                cliente.Acrescenta(local / "a.rar", "a.rar", 2);
            else
                cliente.Envia(local / "a.rar", "a.rar");
            FAIL() << "esperava " << GetParam();
        } catch (const ErroFtp& e) {
            EXPECT_EQ(e.Falha(), FalhaFtp::Resposta);
            EXPECT_EQ(e.Codigo(), GetParam());
            EXPECT_EQ(std::string(e.what()).rfind(std::to_string(GetParam()) + " ", 0), 0u) << e.what();
        }
    }
    // The fault was used up: the next upload goes through on the same client.
    cliente.Envia(local / "a.rar", "a.rar");
    EXPECT_EQ(LeArquivo(NoServidor("a.rar")), "conteudo");
}

// One temporary reply (4xx) and two permanent ones (5xx): the code must arrive unchanged either
// way.
INSTANTIATE_TEST_SUITE_P(Codigos, CodigoDeEnvio, ::testing::Values(451, 552, 550));

TEST_F(ClienteFtpTeste, SenhaErradaDaErroDeLoginSemMostrarASenha) {
    ConfiguracaoFtp c = Configuracao();
    c.senha = "senha-errada-123";
    cliente.Configura(c);
    try {
        cliente.Conecta();
        FAIL() << "esperava erro";
    } catch (const ErroFtp& e) {
        EXPECT_EQ(e.Falha(), FalhaFtp::Login);
        EXPECT_EQ(e.Codigo(), 530);
        // The message may end up in a log or on screen, so it must not carry the password.
        EXPECT_EQ(std::string(e.what()).find("senha-errada-123"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).rfind("530 ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(cliente.Conectado());
    // After a failed login a listing must end in an error, not in an empty result that looks like
    // an empty folder.
    EXPECT_THROW(cliente.Lista(), ErroFtp);
}

TEST_F(ClienteFtpTeste, ServidorInalcancavelDaErroDeConexao) {
    ConfiguracaoFtp c = Configuracao();
    // Nothing listens on this port, so the failure comes before any reply: only the kind and a
    // non-empty message are checked.
    c.porta = teste::PortaFechada();
    cliente.Configura(c);
    try {
        cliente.Conecta();
        FAIL() << "esperava erro";
    } catch (const ErroFtp& e) {
        EXPECT_EQ(e.Falha(), FalhaFtp::Conexao);
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    EXPECT_FALSE(cliente.Conectado());
}

TEST_F(ClienteFtpTeste, ServidorQueNaoRespondeEsgotaOTempo) {
    // A port that listens but sends no greeting. Only the client's own time limits can end the
    // wait.
    teste::PortaEscuta mudo;
    ConfiguracaoFtp c = Configuracao();
    c.porta = mudo.Porta();
    c.tempoConexaoMs = 1000;
    c.tempoTransferenciaMs = 1000;
    cliente.Configura(c);
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_THROW(cliente.Conecta(), ErroFtp);
    // Far above the 1 second limits, so a slow machine does not fail the test, yet a client that
    // waits without a limit does.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
}

// FTP commands are separated by line breaks, so a path holding "\r\nDELE b.txt" would reach the
// server as a second command. The client must refuse such text, and a NUL too, before sending
// anything.
TEST_F(ClienteFtpTeste, QuebrasDeLinhaSaoRecusadasAntesDeQualquerComando) {
    cliente.Conecta();
    // Counted after the login, so any command sent by the attempts below would raise it.
    const size_t antes = Servidor().Comandos().size();
    const std::string ataques[] = {"a.txt\r\nDELE b.txt", "pasta\nRMD x", std::string("a\0b", 3)};
    for (const auto& caminho : ataques) {
        for (int operacao = 0; operacao < 5; ++operacao) {
            try {
                switch (operacao) {
                    case 0: cliente.MudaPasta(caminho); break;
                    case 1: cliente.Exclui(caminho); break;
                    case 2: cliente.Tamanho(caminho); break;
                    case 3: cliente.Baixa(caminho, local / "x"); break;
                    case 4: cliente.CriaPasta(caminho); break;
                }
                // ADD_FAILURE lets the remaining combinations run, while FAIL would leave the test
                // at the first one.
                ADD_FAILURE() << "aceitou a operação " << operacao;
            } catch (const ErroFtp& e) {
                EXPECT_EQ(e.Falha(), FalhaFtp::Recusado);
            }
        }
    }
    EXPECT_EQ(Servidor().Comandos().size(), antes);
    EXPECT_FALSE(fs::exists(local / "x"));

    // The user name goes into a command as well. Configura accepts it and Conecta is what refuses,
    // with not one more command in the server's log.
    ConfiguracaoFtp c = Configuracao();
    c.usuario = "ana\r\nSITE x";
    cliente.Configura(c);
    try {
        cliente.Conecta();
        FAIL() << "esperava recusa";
    } catch (const ErroFtp& e) {
        EXPECT_EQ(e.Falha(), FalhaFtp::Recusado);
    }
    EXPECT_EQ(Servidor().Comandos().size(), antes);
}

TEST_F(ClienteFtpTeste, ProgressoAnunciaTamanhoEChegaAoFim) {
    const std::string conteudo = Aleatorio(2 * 1024 * 1024 + 5, 5);
    teste::EscreveArquivo(local / "p.bin", conteudo);
    std::vector<int64_t> inicios, andamentos;
    // The first callback receives the total to transfer, the second the bytes done so far, counted
    // from the start of this transfer.
    cliente.DefineProgresso({[&](int64_t t) { inicios.push_back(t); }, [&](int64_t b) { andamentos.push_back(b); }});
    cliente.Conecta();
    cliente.Acrescenta(local / "p.bin", "p.bin", 5);
    // The total leaves out the bytes skipped by the offset: 2097157 - 5 = 2097152.
    EXPECT_EQ(inicios, (std::vector<int64_t>{static_cast<int64_t>(conteudo.size()) - 5}));
    ASSERT_FALSE(andamentos.empty());
    EXPECT_EQ(andamentos.back(), static_cast<int64_t>(conteudo.size()) - 5);
    EXPECT_TRUE(std::is_sorted(andamentos.begin(), andamentos.end()));

    // Both transfers report into the same vectors, so they are emptied to judge the download
    // alone.
    inicios.clear();
    andamentos.clear();
    teste::EscreveArquivo(NoServidor("q.bin"), conteudo);
    cliente.Baixa("q.bin", local / "q.bin");
    EXPECT_EQ(inicios, (std::vector<int64_t>{static_cast<int64_t>(conteudo.size())}));
    ASSERT_FALSE(andamentos.empty());
    EXPECT_EQ(andamentos.back(), static_cast<int64_t>(conteudo.size()));
}

TEST_F(ClienteFtpTeste, ProxyUsuarioESenhaRecebeOLoginComposto) {
    teste::EscreveArquivo(NoServidor("via-proxy.txt"), "ok");
    ConfiguracaoFtp c = Configuracao();
    c.host = "servidor.exemplo";
    c.porta = 2121;
    c.proxy = ProxyDasOpcoes(true, "127.0.0.1", Servidor().Porta(), "pu", "pp");
    ASSERT_EQ(c.proxy.tipo, TipoProxyFtp::UsuarioSenha);
    cliente.Configura(c);
    cliente.Conecta();
    EXPECT_NE(Procura(cliente.Lista(), "via-proxy.txt"), nullptr);
    EXPECT_TRUE(Contem(Servidor().Comandos(), std::string("USER ") + kLoginProxy));
}

TEST_F(ClienteFtpTeste, ProxyTransparenteRecebeOLoginDoServidor) {
    teste::EscreveArquivo(NoServidor("via-proxy.txt"), "ok");
    ConfiguracaoFtp c = Configuracao();
    // Names under .invalid never resolve, so the test can only pass if the client connects to the
    // proxy and does not look up the server itself.
    c.host = "servidor.invalid";
    // An empty proxy user selects the transparent kind, and the password given with it is not
    // used: the server's own login is sent unchanged.
    c.proxy = ProxyDasOpcoes(true, "127.0.0.1", Servidor().Porta(), "", "ignorada");
    ASSERT_EQ(c.proxy.tipo, TipoProxyFtp::Transparente);
    cliente.Configura(c);
    cliente.Conecta();
    EXPECT_NE(Procura(cliente.Lista(), "via-proxy.txt"), nullptr);
    EXPECT_TRUE(Contem(Servidor().Comandos(), std::string("USER ") + ServidorFtpTeste::kUsuario));
    // With the option off, the remaining values do not matter, even a complete user and password.
    EXPECT_EQ(ProxyDasOpcoes(false, "127.0.0.1", 21, "pu", "pp").tipo, TipoProxyFtp::Nenhum);
}

}  // namespace
}  // namespace zel
