// The listing of local folders during a walk: entries, masks, dates, links, and folders swapped during the walk.
#include <gmock/gmock.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "task_runner/percorre_pasta.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ListagemLocalTeste : public ::testing::Test {
protected:
    void SetUp() override {
        char modelo[] = "/tmp/zel_listagem_XXXXXX";
        ASSERT_NE(mkdtemp(modelo), nullptr);
        raiz_ = std::string(modelo) + "/";
        fs::create_directories(raiz_ + "r/a/b");
        fs::create_directories(raiz_ + "r/c");
        fs::create_directories(raiz_ + "fora/b");
        Escreve("r/a/b/dentro.txt");
        Escreve("fora/b/segredo.txt");
        Escreve("fora/segredo.txt");
    }
    void TearDown() override { fs::remove_all(raiz_); }

    void Escreve(const std::string& relativo) { std::ofstream(raiz_ + relativo) << relativo; }
    // What a hostile user does during the walk: r/a moved away and a link to "fora" put in its place.
    void TrocaPastaPorLink() {
        fs::rename(raiz_ + "r/a", raiz_ + "r/a_movida");
        fs::create_directory_symlink(raiz_ + "fora", raiz_ + "r/a");
    }

    static std::vector<std::string> Nomes(const ListagemPasta& listagem) {
        std::vector<std::string> nomes;
        for (const EntradaPasta& e : listagem.entradas) nomes.push_back(e.nome);
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }

    std::string raiz_;
};

TEST_F(ListagemLocalTeste, EntradasMascaraDatasELinks) {
    Escreve("r/c/um.txt");
    Escreve("r/c/dois.doc");
    fs::create_symlink(raiz_ + "fora", raiz_ + "r/c/link_pasta");
    fs::create_symlink(raiz_ + "fora/segredo.txt", raiz_ + "r/c/link_arquivo.txt");
    fs::create_symlink(raiz_ + "nada", raiz_ + "r/c/link_quebrado.txt");
    struct stat info {};
    ASSERT_EQ(stat((raiz_ + "r/c/um.txt").c_str(), &info), 0);

    ListagemLocal lista;
    const ListagemPasta todos = lista(raiz_ + "r/c/", "*.*");
    EXPECT_EQ(todos.Erro(), 0);
    // The link to a folder is left out; links to files are listed as files.
    EXPECT_THAT(Nomes(todos), ElementsAre("dois.doc", "link_arquivo.txt", "link_quebrado.txt", "um.txt"));
    for (const EntradaPasta& e : todos.entradas) {
        if (e.nome == "um.txt") {
            EXPECT_EQ(e.modificacao, info.st_mtime);
        } else if (e.nome == "link_quebrado.txt") {
            EXPECT_EQ(e.modificacao, EntradaPasta::kSemData);
        } else if (e.nome == "link_arquivo.txt") {
            EXPECT_NE(e.modificacao, EntradaPasta::kSemData);
        }
    }
    EXPECT_THAT(Nomes(lista(raiz_ + "r/c/", "*.txt")), ElementsAre("link_arquivo.txt", "link_quebrado.txt", "um.txt"));
    EXPECT_THAT(Nomes(lista(raiz_ + "r/", "*.*")), ElementsAre("a", "c"));

    const ListagemPasta ausente = lista(raiz_ + "r/nada/", "*.*");
    EXPECT_EQ(ausente.erroAbertura, ENOENT);
    EXPECT_THAT(ausente.entradas, IsEmpty());
}

// The parent was listed, then the folder below it became a link elsewhere: it lists as vanished.
TEST_F(ListagemLocalTeste, PastaTrocadaPorLinkNaoLevaParaFora) {
    ListagemLocal lista;
    ASSERT_THAT(Nomes(lista(raiz_ + "r/", "*.*")), ElementsAre("a", "c"));
    TrocaPastaPorLink();
    const ListagemPasta listagem = lista(raiz_ + "r/a/", "*.*");
    EXPECT_EQ(listagem.erroAbertura, ENOTDIR);
    EXPECT_THAT(listagem.entradas, IsEmpty());
}

// A folder above was moved and a link put in its place: the walk goes on in the folder it holds.
TEST_F(ListagemLocalTeste, PastaAcimaTrocadaContinuaNaPastaAberta) {
    ListagemLocal lista;
    ASSERT_THAT(Nomes(lista(raiz_ + "r/", "*.*")), ElementsAre("a", "c"));
    ASSERT_THAT(Nomes(lista(raiz_ + "r/a/", "*.*")), ElementsAre("b"));
    TrocaPastaPorLink();
    EXPECT_THAT(Nomes(lista(raiz_ + "r/a/b/", "*.*")), ElementsAre("dentro.txt"));
    // A sibling of the moved folder is opened from the held root; another root by its path.
    EXPECT_EQ(lista(raiz_ + "r/c/", "*.*").Erro(), 0);
    EXPECT_THAT(Nomes(lista(raiz_ + "fora/", "*.*")), ElementsAre("b", "segredo.txt"));
}

// A walk holds one descriptor per folder of its branch, and none once it is over.
TEST_F(ListagemLocalTeste, DescritoresDoRamoSoDuranteOPercurso) {
    const auto abertos = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto antes = abertos();
    {
        ListagemLocal lista;
        lista(raiz_ + "r/", "*.*");
        lista(raiz_ + "r/a/", "*.*");
        lista(raiz_ + "r/a/b/", "*.*");
        EXPECT_EQ(abertos(), antes + 3);
        lista(raiz_ + "r/c/", "*.*");
        EXPECT_EQ(abertos(), antes + 2);
    }
    EXPECT_EQ(abertos(), antes);
}

}  // namespace
}  // namespace zel::teste
