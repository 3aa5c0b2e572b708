// Stored names for each kind of item and path switch.
#include <string>
#include <vector>

#include "archiver_fixture.h"

namespace zel::teste {
namespace {

struct CasoNomes {
    // gtest takes the test's name from it, so it must be unique and hold only ASCII letters,
    // digits and underscores.
    std::string titulo;
    std::vector<std::string> chaves;
    std::string item;                 // "{R}" stands for the tree's root
    std::string pasta;                // working folder below the root, "" for the root itself
    std::set<std::string> esperados;  // "{r}" stands for the root without its leading "/"
};

// Replaces each marca in texto. The search resumes after the inserted valor, so a valor that
// itself contains marca is not expanded again: with "/tmp/t" for "{R}", "{R}/dados" becomes
// "/tmp/t/dados" and the next search starts at index 6. marca must not be empty, because an empty
// one matches at each position and the loop would not end.
std::string Troca(std::string texto, const std::string& marca, const std::string& valor) {
    for (size_t i = texto.find(marca); i != std::string::npos; i = texto.find(marca, i + valor.size()))
        texto.replace(i, marca.size(), valor);
    return texto;
}

void PrintTo(const CasoNomes& caso, std::ostream* saida) {
    *saida << caso.titulo;
}

// ArquivadorTeste already brings in testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class NomesGuardados : public ArquivadorTeste, public ::testing::WithParamInterface<CasoNomes> {};

TEST_P(NomesGuardados, ListaExatamenteOsNomesEsperados) {
    const CasoNomes& caso = GetParam();
    std::vector<std::string> argumentos{"a"};
    for (const std::string& chave : caso.chaves) argumentos.push_back(Troca(chave, "{R}", Raiz()));
    // The archive lies under arq, outside the items the cases name, so it cannot turn up among the
    // stored names.
    argumentos.push_back(Caminho("arq/x.rar"));
    argumentos.push_back(Troca(caso.item, "{R}", Raiz()));

    Execucao rar = Rar(argumentos, {.pasta = Caminho(caso.pasta)});

    EXPECT_EQ(rar.codigo, 0) << rar.saida;
    EXPECT_TRUE(TerminaComDone(rar.saida));
    std::set<std::string> esperados;
    // With a root of /tmp/t, "{r}/dados/" becomes "tmp/t/dados/": stored names carry no leading
    // slash.
    for (const std::string& nome : caso.esperados) esperados.insert(Troca(nome, "{r}", Raiz().substr(1)));
    EXPECT_EQ(Nomes(Caminho("arq/x.rar")), esperados);
    // The archive is a ZIP despite its extension, so unzip can check the entries' CRCs
    // independently of rar.
    EXPECT_EQ(Executa({"unzip", "-tq", Caminho("arq/x.rar")}).codigo, 0);
}

// A trailing slash marks a folder entry; vazio is listed although it holds nothing.
const std::set<std::string> kArvoreToda{"dados/",           "dados/README",      "dados/Relatório Ação.TXT",
                                        "dados/a.txt",      "dados/sub/",        "dados/sub/C.Txt",
                                        "dados/sub/dado1.db", "dados/sub/vazio/"};

// Without -r a folder gives itself and its direct files, but not sub. "*.*" also matches README,
// which has no dot, and leaves out the entry for dados itself. Masks ignore case, accented letters
// included. Items outside the working folder keep their full path, even when given as
// "../dados/a.txt". -ep drops folder entries and paths, and -ap then puts its prefix in front,
// less any leading slash. An exclusion written "sub/../a.txt" still hits a.txt, one that names
// nothing on disk is no error, and excluding a folder takes its contents along.
INSTANTIATE_TEST_SUITE_P(
    Itens, NomesGuardados,
    ::testing::Values(
        CasoNomes{"PastaSobAPastaAtualRecursiva", {"-r", "-m3"}, "{R}/dados", "", kArvoreToda},
        CasoNomes{"PastaRelativaComPrefixoVazio", {"-r", "-ap"}, "dados/", "", kArvoreToda},
        CasoNomes{"PastaForaDaPastaAtual", {"-r"}, "{R}/dados", "arq",
                  {"{r}/dados/", "{r}/dados/README", "{r}/dados/Relatório Ação.TXT", "{r}/dados/a.txt",
                   "{r}/dados/sub/", "{r}/dados/sub/C.Txt", "{r}/dados/sub/dado1.db", "{r}/dados/sub/vazio/"}},
        CasoNomes{"PastaSemRecursao", {}, "{R}/dados", "",
                  {"dados/", "dados/README", "dados/Relatório Ação.TXT", "dados/a.txt"}},
        CasoNomes{"SemCaminhos", {"-ep", "-r"}, "{R}/dados", "",
                  {"README", "Relatório Ação.TXT", "a.txt", "C.Txt", "dado1.db"}},
        CasoNomes{"SemCaminhosComPrefixo", {"-ep", "-apcopia/hoje", "-m1"}, "{R}/dados", "",
                  {"copia/hoje/README", "copia/hoje/Relatório Ação.TXT", "copia/hoje/a.txt"}},
        CasoNomes{"PrefixoMantendoCaminhos", {"-r", "-ap/base/"}, "{R}/dados/sub", "",
                  {"base/dados/sub/", "base/dados/sub/C.Txt", "base/dados/sub/dado1.db", "base/dados/sub/vazio/"}},
        CasoNomes{"MascaraTodosRecursiva", {"-r"}, "{R}/dados/*.*", "",
                  {"dados/README", "dados/Relatório Ação.TXT", "dados/a.txt", "dados/sub/", "dados/sub/C.Txt",
                   "dados/sub/dado1.db", "dados/sub/vazio/"}},
        CasoNomes{"MascaraSemRecursao", {}, "{R}/dados/*.*", "",
                  {"dados/README", "dados/Relatório Ação.TXT", "dados/a.txt"}},
        CasoNomes{"MascaraDeExtensaoSemCaixa", {"-r"}, "{R}/dados/*.txt", "",
                  {"dados/Relatório Ação.TXT", "dados/a.txt", "dados/sub/C.Txt"}},
        CasoNomes{"MascaraComInterrogacao", {"-r"}, "{R}/dados/DADO?.DB", "", {"dados/sub/dado1.db"}},
        CasoNomes{"MascaraComAcentoSemCaixa", {}, "{R}/dados/RELATÓRIO AÇÃO*", "", {"dados/Relatório Ação.TXT"}},
        CasoNomes{"MascaraForaDaPastaAtual", {"-r"}, "{R}/dados/sub/*.*", "arq",
                  {"{r}/dados/sub/C.Txt", "{r}/dados/sub/dado1.db", "{r}/dados/sub/vazio/"}},
        CasoNomes{"ArquivoComCaminho", {"-r"}, "{R}/dados/sub/dado1.db", "", {"dados/sub/dado1.db"}},
        CasoNomes{"ArquivoRelativoForaDaPastaAtual", {"-r"}, "../dados/a.txt", "arq", {"{r}/dados/a.txt"}},
        CasoNomes{"ExcluidoNaPasta", {"-r", "-x{R}/dados/sub/C.Txt"}, "{R}/dados", "",
                  {"dados/", "dados/README", "dados/Relatório Ação.TXT", "dados/a.txt", "dados/sub/",
                   "dados/sub/dado1.db", "dados/sub/vazio/"}},
        CasoNomes{"PastaExcluidaComTudoQueGuarda", {"-r", "-x{R}/dados/sub"}, "{R}/dados", "",
                  {"dados/", "dados/README", "dados/Relatório Ação.TXT", "dados/a.txt"}},
        CasoNomes{"ExcluidoPorOutroCaminhoNaMascara", {"-r", "-x{R}/dados/sub/../a.txt", "-x{R}/nao/existe"},
                  "{R}/dados/*.txt", "", {"dados/Relatório Ação.TXT", "dados/sub/C.Txt"}}),
    [](const ::testing::TestParamInfo<CasoNomes>& caso) { return caso.param.titulo; });

}  // namespace
}  // namespace zel::teste
