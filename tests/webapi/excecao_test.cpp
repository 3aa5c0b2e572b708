// The exception report runs in copies of this test program placed in their own program folders, so each test
// owns its logs/Exception.log and zelbackup.conf. A copy started with ZEL_TESTE_FILHO set does the report and
// ends (see ExecutaComoFilho).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/process.h"
#include "platform/system.h"
#include "shared/formats.h"
#include "shared/settings.h"
#include "shared/web_api.h"
#include "support/test_files.h"
#include "support/temp_folder.h"
#include "support/vendor_server.h"

namespace zel::teste {
namespace {
namespace fs = std::filesystem;

// With the four child processes of the last test, these give 4 * 4 * 10 = 160 blocks competing for
// one log.
constexpr int kThreadsPorFilho = 4;
constexpr int kBlocosPorThread = 10;

// An unset variable and an empty one give the same result, and ExecutaComoFilho takes both to mean
// that it is not in a child.
std::string Ambiente(const char* nome) {
    const char* v = std::getenv(nome);
    return v ? v : "";
}

// Each message names its writer, so Marca("2", 1, 7) starts with "p2-t1-n7-". The 3000 letters
// make the block long enough for mixed writes to show, and the closing word reveals a message cut
// short.
std::string Marca(const std::string& processo, int thread, int bloco) {
    return "p" + processo + "-t" + std::to_string(thread) + "-n" + std::to_string(bloco) + "-" +
           std::string(3000, 'x') + " fim";
}

// In a copy started by a test below: report as told and let the test end there.
bool ExecutaComoFilho() {
    const std::string modo = Ambiente("ZEL_TESTE_FILHO");
    if (modo.empty()) return false;
    // As every program does at start-up: the reports go where its settings say.
    DefineAcessoExcecoes(AcessoApiDe(Configuracao::Carrega(PastaPrograma()).Ajustes()));
    const std::string mensagem = Ambiente("ZEL_TESTE_MENSAGEM");
    const std::string tag = Ambiente("ZEL_TESTE_TAG");
    if (modo == "funcao") {
        // A failed expectation here gives the child a non-zero exit code, which is how the parent
        // learns of it.
        EXPECT_NO_THROW(FuncaoOnException(std::runtime_error(mensagem), tag));
    } else if (modo == "registra") {
        EXPECT_NO_THROW(RegistraExcecaoPrograma(mensagem));
    } else if (modo == "concorrente") {
        const std::string processo = Ambiente("ZEL_TESTE_PROCESSO");
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreadsPorFilho; ++t)
            threads.emplace_back([&processo, t] {
                for (int n = 0; n < kBlocosPorThread; ++n)
                    FuncaoOnException(std::runtime_error(Marca(processo, t, n)), "Concorrente");
            });
        // The threads hold a reference to processo, so they must be joined before this branch
        // ends.
        for (auto& t : threads) t.join();
    } else {
        ADD_FAILURE() << "modo desconhecido: " << modo;
    }
    return true;
}

// There is a current test only while one is running; outside of one the pointer is null. The name
// becomes the child's filter, which makes the copy run the same test.
std::string NomeTesteAtual() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// A copy of this test program in a fresh folder beside it (same file system, so the same SerialHd), under its
// own name or the name of one of the programs.
class ProgramaCopiado {
public:
    // pasta_ is declared before exe_ and so is built first, which the path of exe_ depends on.
    explicit ProgramaCopiado(const std::string& configuracao, const std::string& nome = NomeExecutavel())
        : pasta_("prog_excecao_", PastaPrograma()), exe_(pasta_ / nome) {
        std::error_code erro;
        // A hard link avoids copying the program's bytes. If the file system refuses it the
        // program is copied, and a failure of that copy throws.
        fs::create_hard_link(CaminhoExecutavel(), exe_, erro);
        if (erro) fs::copy_file(CaminhoExecutavel(), exe_);
        // The settings go beside the executable because the child loads them from its own
        // PastaPrograma().
        EscreveArquivo(pasta_ / "zelbackup.conf", configuracao);
    }

    // The environment must carry ZEL_TESTE_FILHO. Without it the child would not turn aside at the
    // first line of the test and would run the whole body, starting children of its own.
    ResultadoProcesso Executa(const std::map<std::string, std::string>& ambiente) const {
        OpcoesProcesso opcoes;
        opcoes.ambiente = ambiente;
        return ExecutaAguardando({exe_, "--gtest_filter=" + NomeTesteAtual()}, opcoes);
    }

    // The ASSERTs end only this helper; the test records the failure and continues with its own
    // checks.
    void ExecutaComSucesso(const std::map<std::string, std::string>& ambiente) const {
        const ResultadoProcesso r = Executa(ambiente);
        ASSERT_TRUE(r.iniciado);
        ASSERT_EQ(r.codigoSaida, 0) << r.saida;
    }

    std::string Log() const { return LeArquivo(pasta_ / "logs/Exception.log"); }

    std::string Pasta() const { return pasta_.Raiz(); }

private:
    PastaTemporaria pasta_;
    std::string exe_;
};

std::string ConfiguracaoPara(const std::string& urls, const std::string& ca) {
    return "urls_api=" + urls + "\nca_certificados=" + ca + "\nescala_esperas=0\nsenha_banco=teste\n";
}

// The date lines of the file, in order.
std::vector<std::string> Datas(const std::string& log) {
    std::vector<std::string> datas;
    // The label "Data: " has 6 characters and the date after it 19. The label is matched anywhere
    // in the text, so a test message containing it would yield an extra entry.
    for (size_t p = log.find("Data: "); p != std::string::npos; p = log.find("Data: ", p + 1))
        datas.push_back(log.substr(p + 6, 19));
    return datas;
}

// The text is not parsed: each second of the interval is formatted and compared. The extra second
// at both ends covers a date whose fraction of a second was cut off.
bool DataNoIntervalo(const std::string& data, std::chrono::system_clock::time_point inicio,
                     std::chrono::system_clock::time_point fim) {
    for (auto t = inicio - std::chrono::seconds(1); t <= fim + std::chrono::seconds(1); t += std::chrono::seconds(1))
        if (FormataDataHora(t) == data) return true;
    return false;
}

// Expected block in Windows-1252 bytes; an empty tag leaves out the "Função: " line.
std::string Bloco(const std::string& data, const std::string& tag, const std::string& mensagem1252,
                  const std::string& aplicacao = NomeExecutavel()) {
    // A hex escape takes in every hex digit that follows it, so these literals work because the
    // next letter is "o". A letter from a to f there would need the string to be split.
    std::string b = "Data: " + data + "\r\nAplica\xE7\xE3o: " + aplicacao + "\r\nComputador: " + SerialHd() +
                    "\r\nVers\xE3o: " + VersaoCompilada() + "\r\n";
    if (!tag.empty()) b += "Fun\xE7\xE3o: " + tag + "\r\n";
    // The block ends with its own line break. Joining two blocks with one more break leaves an
    // empty line between them.
    return b + "Exception: " + mensagem1252 + "\r\n";
}

// The piece after the last separator is always added, so a text ending in the separator gives a
// final empty item and an empty text gives one empty item. The line counts in the tests below rely
// on this.
std::vector<std::string> Linhas(const std::string& texto, const std::string& separador) {
    std::vector<std::string> linhas;
    size_t inicio = 0;
    for (size_t p; (p = texto.find(separador, inicio)) != std::string::npos; inicio = p + separador.size())
        linhas.push_back(texto.substr(inicio, p - inicio));
    linhas.push_back(texto.substr(inicio));
    return linhas;
}

std::string Mac0() {
    const auto macs = MacAddressLista();
    return macs.empty() ? "" : macs[0];
}

TEST(Excecao, BlocoNoLogEmUmaLinhaEPostagemComTodosOsCampos) {
    // The child leaves here, before it could start a server or make another copy.
    if (ExecutaComoFilho()) return;
    ServidorVendedor servidor;
    ProgramaCopiado programa(ConfiguracaoPara(servidor.UrlBase(), servidor.CaminhoCa()));
    const auto inicio = std::chrono::system_clock::now();
    // The message has all three kinds of line break and accented letters. Each break must become
    // one space, CR LF included, and the letters go to the log as Windows-1252 but to the server
    // as UTF-8.
    programa.ExecutaComSucesso({{"ZEL_TESTE_FILHO", "funcao"},
                                {"ZEL_TESTE_MENSAGEM", "Falha ao gravar\r\nsegunda linha\nterceira\rção"},
                                {"ZEL_TESTE_TAG", "GravaTarefa"}});
    // The second run is a new process writing to the same log, so it also shows that an existing
    // file is extended and not replaced.
    programa.ExecutaComSucesso(
        {{"ZEL_TESTE_FILHO", "funcao"}, {"ZEL_TESTE_MENSAGEM", "outra"}, {"ZEL_TESTE_TAG", "TimerTimer_1"}});
    const auto fim = std::chrono::system_clock::now();

    const std::string log = programa.Log();
    const auto datas = Datas(log);
    ASSERT_EQ(datas.size(), 2u) << log;
    for (const auto& d : datas) EXPECT_TRUE(DataNoIntervalo(d, inicio, fim)) << d;
    // No line break after the last line; blocks joined by one CR LF.
    EXPECT_EQ(log, Bloco(datas[0], "GravaTarefa", "Falha ao gravar segunda linha terceira \xE7\xE3o") + "\r\n" +
                       Bloco(datas[1], "TimerTimer_1", "outra"));

    // The two children ran one after the other, so row 0 belongs to the first report and row 1 to
    // the second.
    const auto linhas = servidor.Linhas("excecoes");
    ASSERT_EQ(linhas.linhas.size(), 2u);
    const auto campo = [&](size_t linha, const char* nome) {
        return linhas.linhas[linha][linhas.Coluna(nome)].AsString();
    };
    EXPECT_EQ(campo(0, "sys"), "ZEL");
    EXPECT_EQ(campo(0, "computador"), SerialHd());
    EXPECT_EQ(campo(0, "mac"), Mac0());
    EXPECT_EQ(campo(0, "formulario"), NomeExecutavel() + " GravaTarefa");
    // FuncaoOnException posts the message with its breaks already turned into spaces, while
    // RegistraExcecaoPrograma posts it as received, as the next test checks.
    EXPECT_EQ(campo(0, "exception"), "Falha ao gravar segunda linha terceira ção");
    EXPECT_EQ(campo(0, "versao"), VersaoCompilada());
    EXPECT_EQ(campo(1, "formulario"), NomeExecutavel() + " TimerTimer_1");
}

TEST(Excecao, RegistroDoProgramaSemFuncaoEMensagemInalteradaNaPostagem) {
    if (ExecutaComoFilho()) return;
    ServidorVendedor servidor;
    ProgramaCopiado programa(ConfiguracaoPara(servidor.UrlBase(), servidor.CaminhoCa()), "ZelBackupTask");
    const std::string mensagem = "Access violation\r\nat address 0";
    programa.ExecutaComSucesso({{"ZEL_TESTE_FILHO", "registra"}, {"ZEL_TESTE_MENSAGEM", mensagem}});

    const std::string log = programa.Log();
    const auto datas = Datas(log);
    ASSERT_EQ(datas.size(), 1u) << log;
    EXPECT_EQ(log, Bloco(datas[0], "", "Access violation at address 0", "ZelBackupTask.exe"));

    const auto linhas = servidor.Linhas("excecoes");
    ASSERT_EQ(linhas.linhas.size(), 1u);
    const auto& l = linhas.linhas[0];
    // With no function tag the field is the program name alone, without a trailing space.
    EXPECT_EQ(l[linhas.Coluna("formulario")].AsString(), "ZelBackupTask.exe");
    EXPECT_EQ(l[linhas.Coluna("exception")].AsString(), mensagem);
    EXPECT_EQ(l[linhas.Coluna("computador")].AsString(), SerialHd());
    EXPECT_EQ(l[linhas.Coluna("versao")].AsString(), VersaoCompilada());
}

// Each program is named once, by its Windows name, in the log block and the posted form of both handlers.
TEST(Excecao, UmNomePorProgramaEmTodosOsRelatorios) {
    if (ExecutaComoFilho()) return;
    ServidorVendedor servidor;
    const std::vector<std::pair<std::string, std::string>> programas = {
        {"ZelBackupTask", "ZelBackupTask.exe"},
        {"ZelBackupUpdate", "ZelBackupUpdate.exe"},
        {"ZelBackupService", "ZelBackupService.exe"},
        {"ZelBackup", "ZelBackup.exe"},
    };
    // The server is shared by the whole loop and its table keeps growing, so this offset finds the
    // two rows of the current pass. The log needs no offset, because each copy has its own folder.
    size_t postados = 0;
    for (const auto& [arquivo, windows] : programas) {
        SCOPED_TRACE(arquivo);
        ProgramaCopiado programa(ConfiguracaoPara(servidor.UrlBase(), servidor.CaminhoCa()), arquivo);
        programa.ExecutaComSucesso(
            {{"ZEL_TESTE_FILHO", "funcao"}, {"ZEL_TESTE_MENSAGEM", "um"}, {"ZEL_TESTE_TAG", "FormShow"}});
        programa.ExecutaComSucesso({{"ZEL_TESTE_FILHO", "registra"}, {"ZEL_TESTE_MENSAGEM", "dois"}});

        const auto linhas = Linhas(programa.Log(), "\r\n");
        // The first report has six lines and an empty one after it, items 0 to 6. The second has
        // no function line, so its five lines are items 7 to 11, and the final break adds item 12.
        ASSERT_EQ(linhas.size(), 13u) << programa.Log();
        EXPECT_EQ(linhas[1], std::string("Aplica\xE7\xE3o: ") + windows);
        // The second block starts at item 7 with its date, so its program name is item 8.
        EXPECT_EQ(linhas[8], std::string("Aplica\xE7\xE3o: ") + windows);

        const auto postagens = servidor.Linhas("excecoes");
        ASSERT_EQ(postagens.linhas.size(), postados + 2);
        const size_t coluna = postagens.Coluna("formulario");
        EXPECT_EQ(postagens.linhas[postados][coluna].AsString(), windows + " FormShow");
        EXPECT_EQ(postagens.linhas[postados + 1][coluna].AsString(), windows);
        postados += 2;
    }
}

TEST(Excecao, FalhaAoGravarNaoLancaENaoPosta) {
    if (ExecutaComoFilho()) return;
    ServidorVendedor servidor;
    ProgramaCopiado programa(ConfiguracaoPara(servidor.UrlBase(), servidor.CaminhoCa()));
    // A regular file with the folder's name makes it impossible to create logs/Exception.log. The
    // child must still end with code 0, which shows that nothing was thrown.
    EscreveArquivo(programa.Pasta() + "/logs", "um arquivo no lugar da pasta");
    programa.ExecutaComSucesso(
        {{"ZEL_TESTE_FILHO", "funcao"}, {"ZEL_TESTE_MENSAGEM", "sem pasta"}, {"ZEL_TESTE_TAG", "Teste"}});
    // The server is reachable here, so an empty table means that the failed write stopped the
    // post.
    EXPECT_TRUE(servidor.Linhas("excecoes").linhas.empty());
    EXPECT_TRUE(fs::is_regular_file(programa.Pasta() + "/logs"));
}

TEST(Excecao, BlocosDeVariosProcessosEThreadsNaoSeMisturam) {
    if (ExecutaComoFilho()) return;
    constexpr int kFilhos = 4;
    // Nobody listens: each post fails at once and costs no wait.
    ProgramaCopiado programa(ConfiguracaoPara("https://127.0.0.1:" + std::to_string(PortaFechada()) + "/", ""));
    // This block is written before any competition starts, so the log already exists and block 0
    // is known to be the one tagged "Inicio".
    programa.ExecutaComSucesso(
        {{"ZEL_TESTE_FILHO", "funcao"}, {"ZEL_TESTE_MENSAGEM", "primeiro"}, {"ZEL_TESTE_TAG", "Inicio"}});

    // The vector has its full size before the threads start and each one writes only its own
    // element, so no lock is needed.
    std::vector<ResultadoProcesso> resultados(kFilhos);
    std::vector<std::thread> filhos;
    for (int i = 0; i < kFilhos; ++i)
        filhos.emplace_back([&, i] {
            resultados[i] = programa.Executa({{"ZEL_TESTE_FILHO", "concorrente"},
                                              {"ZEL_TESTE_PROCESSO", std::to_string(i)}});
        });
    for (auto& f : filhos) f.join();
    // The results are checked only after every join: an ASSERT returning earlier would destroy
    // threads still joinable, which ends the program.
    for (const auto& r : resultados) ASSERT_EQ(r.codigoSaida, 0) << r.saida;

    const auto linhas = Linhas(programa.Log(), "\r\n");
    // That is 1 + 4 * 4 * 10 = 161 blocks. Each takes six lines and an empty one, the last
    // included because of its final break, so 1127 items are expected.
    constexpr size_t kBlocos = 1 + kFilhos * kThreadsPorFilho * kBlocosPorThread;
    ASSERT_EQ(linhas.size(), 7 * kBlocos);
    std::multiset<std::string> mensagens;
    for (size_t b = 0; b < kBlocos; ++b) {
        const auto* l = &linhas[7 * b];
        SCOPED_TRACE("bloco " + std::to_string(b));
        EXPECT_EQ(l[0].rfind("Data: ", 0), 0u);
        EXPECT_EQ(l[1], std::string("Aplica\xE7\xE3o: ") + NomeExecutavel());
        EXPECT_EQ(l[2], "Computador: " + SerialHd());
        EXPECT_EQ(l[3], std::string("Vers\xE3o: ") + VersaoCompilada());
        EXPECT_EQ(l[4], std::string("Fun\xE7\xE3o: ") + (b == 0 ? "Inicio" : "Concorrente"));
        // This one is an ASSERT because the substr(11) below skips exactly the 11 characters of
        // this label.
        ASSERT_EQ(l[5].rfind("Exception: ", 0), 0u);
        EXPECT_EQ(l[6], "");
        if (b > 0) mensagens.insert(l[5].substr(11));
    }
    // The order among writers is not fixed, so the messages are compared as multisets. A lost,
    // repeated or damaged message still makes them differ.
    std::multiset<std::string> esperadas;
    for (int p = 0; p < kFilhos; ++p)
        for (int t = 0; t < kThreadsPorFilho; ++t)
            for (int n = 0; n < kBlocosPorThread; ++n) esperadas.insert(Marca(std::to_string(p), t, n));
    // Comparing inside EXPECT_TRUE keeps a failure from printing 160 messages of over 3000
    // characters on each side.
    EXPECT_TRUE(mensagens == esperadas);
}

}  // namespace
}  // namespace zel::teste
