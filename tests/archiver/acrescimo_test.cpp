// Appends killed at each of their steps, and the test of an archive (rar t) that the runner runs before delivery.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archiver_fixture.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

bool Contem(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

// The count rar names before "Done" ("Archive entries: N"); -1 when it names none.
long long EntradasRelatadas(const std::string& saida) {
    const std::string marca = "Archive entries: ";
    const auto pos = saida.rfind(marca);
    if (pos == std::string::npos) return -1;
    return std::stoll(saida.substr(pos + marca.size()));
}

class Acrescimo : public ArquivadorTeste {
protected:
    void SetUp() override {
        ArquivadorTeste::SetUp();
        // Enough files that the old central directory spans several blocks.
        for (int i = 0; i < 400; ++i)
            EscreveArquivo(Caminho("velhos/v" + std::to_string(i) + ".txt"), "velho " + std::to_string(i) + "\n");
        ASSERT_EQ(Rar({"a", "-r", "arq/x.rar", "velhos"}).codigo, 0);
        antes_ = Nomes("arq/x.rar");
        EscreveArquivo(Caminho("novos/n1.txt"), "novo 1\n");
        EscreveArquivo(Caminho("novos/n2.txt"), "novo 2\n");
        EscreveArquivo(Caminho("depois/d.txt"), "depois\n");
    }

    std::string Diario() const { return Caminho("arq/x.rar.diario"); }
    Execucao Testa() const { return Rar({"t", "arq/x.rar"}); }

    std::set<std::string> antes_;
};

// Where the append dies, and whether the archive then holds the new entries: a journal that was never completed
// or an append before its final cut is undone by the next run; after the cut the new entries stay.
struct CasoMorte {
    const char* ponto;
    bool novasFicam;
};

void PrintTo(const CasoMorte& caso, std::ostream* saida) { *saida << caso.ponto; }

class MorteNoAcrescimo : public Acrescimo, public ::testing::WithParamInterface<CasoMorte> {};

TEST_P(MorteNoAcrescimo, ProximaExecucaoResolveEOTesteRecusaAntes) {
    const CasoMorte caso = GetParam();
    const Execucao morto = Rar({"a", "-r", "arq/x.rar", "novos"}, {.ambiente = {{"ZEL_RAR_INTERROMPE", caso.ponto}}});
    ASSERT_EQ(morto.codigo, 128 + SIGKILL) << morto.saida;
    EXPECT_FALSE(Contem(morto.saida, "Done"));
    ASSERT_TRUE(fs::exists(Diario()));

    // Before anything settles it, the archive is never taken for a whole one.
    const Execucao teste = Testa();
    EXPECT_EQ(teste.codigo, 2) << teste.saida;
    EXPECT_TRUE(Contem(teste.saida, "an update of the archive was interrupted")) << teste.saida;
    EXPECT_FALSE(Contem(teste.saida, "Done"));

    // The next append settles it first, then adds its own entries.
    const Execucao proxima = Rar({"a", "-r", "arq/x.rar", "depois"});
    ASSERT_EQ(proxima.codigo, 0) << proxima.saida;
    EXPECT_FALSE(fs::exists(Diario()));
    std::set<std::string> esperadas = antes_;
    esperadas.insert({"depois/", "depois/d.txt"});
    if (caso.novasFicam) esperadas.insert({"novos/", "novos/n1.txt", "novos/n2.txt"});
    EXPECT_EQ(Nomes("arq/x.rar"), esperadas);
    EXPECT_EQ(Executa({"unzip", "-tq", "arq/x.rar"}, {.pasta = Raiz()}).codigo, 0);
    EXPECT_EQ(Conteudo("arq/x.rar", "velhos/v399.txt"), "velho 399\n");
    EXPECT_EQ(EntradasRelatadas(proxima.saida), static_cast<long long>(esperadas.size()));

    const Execucao depois = Testa();
    EXPECT_EQ(depois.codigo, 0) << depois.saida;
    EXPECT_EQ(EntradasRelatadas(depois.saida), static_cast<long long>(esperadas.size()));
    EXPECT_TRUE(TerminaComDone(depois.saida));
}

INSTANTIATE_TEST_SUITE_P(Pontos, MorteNoAcrescimo,
                         ::testing::Values(CasoMorte{"diario", false},     // the journal half written
                                           CasoMorte{"copia", false},      // the old directory half copied
                                           CasoMorte{"entradas", false},   // new entries over the old directory
                                           CasoMorte{"diretorio", false},  // new directory written, not yet cut
                                           CasoMorte{"fim", true}),        // cut, journal not yet removed
                         [](const auto& caso) { return std::string(caso.param.ponto); });

TEST_F(Acrescimo, TesteContaAsEntradasDoArquivoInteiro) {
    ASSERT_EQ(Rar({"a", "-r", "arq/x.rar", "novos"}).codigo, 0);
    const Execucao teste = Testa();
    EXPECT_EQ(teste.codigo, 0) << teste.saida;
    EXPECT_TRUE(TerminaComDone(teste.saida));
    EXPECT_EQ(EntradasRelatadas(teste.saida), static_cast<long long>(antes_.size() + 3));
}

// Damage the test finds: what it changes in a whole archive, and a part of the reason it gives.
struct CasoDano {
    const char* titulo;
    void (*estraga)(const std::string& arquivo);
    const char* motivo;
};

std::string Le(const std::string& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void Grava(const std::string& arquivo, const std::string& conteudo) {
    std::ofstream(arquivo, std::ios::binary | std::ios::trunc) << conteudo;
}
// The byte `de` bytes from the first occurrence of marca (before it when negative).
void TrocaDepois(const std::string& arquivo, const std::string& marca, long de, char novo) {
    std::string bytes = Le(arquivo);
    const auto pos = bytes.find(marca);
    ASSERT_NE(pos, std::string::npos);
    bytes[static_cast<size_t>(static_cast<long>(pos) + de)] = novo;
    Grava(arquivo, bytes);
}

void PrintTo(const CasoDano& caso, std::ostream* saida) { *saida << caso.titulo; }

class DanoNoArquivo : public Acrescimo, public ::testing::WithParamInterface<CasoDano> {};

TEST_P(DanoNoArquivo, TesteRecusa) {
    const CasoDano caso = GetParam();
    caso.estraga(Caminho("arq/x.rar"));
    const Execucao teste = Testa();
    EXPECT_EQ(teste.codigo, 2) << teste.saida;
    EXPECT_TRUE(Contem(teste.saida, caso.motivo)) << teste.saida;
    EXPECT_FALSE(Contem(teste.saida, "Done"));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, DanoNoArquivo,
    ::testing::Values(
        CasoDano{"CortadoNoMeio",
                 [](const std::string& a) { fs::resize_file(a, fs::file_size(a) / 2); },
                 "no end of central directory"},
        // The first local header names another file.
        CasoDano{"NomeDoCabecalhoLocal",
                 [](const std::string& a) { TrocaDepois(a, std::string("PK\x03\x04", 4), 30, '#'); },
                 "names another file"},
        // The first local header gives another CRC.
        CasoDano{"CrcDoCabecalhoLocal",
                 [](const std::string& a) { TrocaDepois(a, "velhos/v0.txt", -16, 'x'); },
                 "other sizes or CRC"},
        // The first central record points past its local header.
        CasoDano{"DeslocamentoErrado",
                 [](const std::string& a) { TrocaDepois(a, std::string("PK\x01\x02", 4), 42, '\x07'); },
                 "local header"},
        CasoDano{"DiarioAoLado", [](const std::string& a) { Grava(a + ".diario", "qualquer"); },
                 "an update of the archive was interrupted"}),
    [](const auto& caso) { return std::string(caso.param.titulo); });

TEST_F(Acrescimo, TesteDeArquivoQueNaoExisteFalha) {
    const Execucao teste = Rar({"t", "arq/nao.rar"});
    EXPECT_EQ(teste.codigo, 2) << teste.saida;
    EXPECT_TRUE(Contem(teste.saida, "cannot open the archive")) << teste.saida;
}

}  // namespace
}  // namespace zel::teste
