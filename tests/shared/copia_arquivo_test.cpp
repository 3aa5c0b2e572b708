// The one file-copy routine: in place for work copies, durable (temporary name, flush, rename) at destinations.
#include "platform/copia_arquivo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "apoio_teste.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// Sorted because directory_iterator gives no fixed order; an empty folder gives an empty list.
std::vector<std::string> Nomes(const std::string& pasta) {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

// The destination starts as a link to another file. Opening it for writing would follow the link
// and change that file, while a rename over it replaces the link itself, which the checks on both
// files tell apart.
TEST(CopiaArquivo, DuravelSubstituiUmaLigacaoSemEscreverNoAlvo) {
    PastaTemporaria pasta;
    const std::string origem = pasta.Caminho() + "origem.rar";
    const std::string vitima = pasta.Caminho() + "vitima";
    EscreveArquivo(origem, "conteúdo do arquivo");
    EscreveArquivo(vitima, "intacto");
    fs::create_directories(pasta.Caminho() + "destino");
    const std::string final = pasta.Caminho() + "destino/origem.rar";
    fs::create_symlink(vitima, final);

    OpcoesCopia opcoes;
    // A non-empty temporary name selects the durable copy; the folder listing at the end proves
    // that no file with this prefix stays behind.
    opcoes.temporario = ".origem.rar.parcial-";
    std::string erro;
    ASSERT_TRUE(CopiaArquivo(origem, final, opcoes, erro)) << erro;

    EXPECT_EQ(LeArquivo(vitima), "intacto");
    EXPECT_FALSE(fs::is_symlink(final));
    EXPECT_EQ(LeArquivo(final), "conteúdo do arquivo");
    struct stat info {};
    ASSERT_EQ(stat(final.c_str(), &info), 0);
    // The source's mode was not asked for here, so the new file is readable and writable by its
    // owner alone.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(Nomes(pasta.Caminho() + "destino"), std::vector<std::string>{"origem.rar"});
}

TEST(CopiaArquivo, NoLugarMantemModoEDataENaoSegueLigacao) {
    PastaTemporaria pasta;
    const std::string origem = pasta.Caminho() + "a.txt";
    EscreveArquivo(origem, "a");
    ASSERT_EQ(chmod(origem.c_str(), 0640), 0);
    // Fifty hours back, so a copy that merely kept its own creation time could not match.
    const auto data = fs::file_time_type::clock::now() - std::chrono::hours(50);
    fs::last_write_time(origem, data);

    OpcoesCopia opcoes;
    opcoes.modoDaOrigem = true;
    std::string erro;
    const std::string copia = pasta.Caminho() + "copia.txt";
    ASSERT_TRUE(CopiaArquivo(origem, copia, opcoes, erro)) << erro;
    struct stat info {};
    ASSERT_EQ(stat(copia.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(fs::last_write_time(copia), data);

    const std::string ligacao = pasta.Caminho() + "ligacao";
    // The link's target does not exist. A copy that followed the link would create "alvo", so its
    // absence proves that nothing was written through it.
    fs::create_symlink(pasta.Caminho() + "alvo", ligacao);
    EXPECT_FALSE(CopiaArquivo(origem, ligacao, opcoes, erro));
    EXPECT_FALSE(fs::exists(pasta.Caminho() + "alvo"));
}

// Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so a
// copy that waited would hang the test. Both the in-place and the durable mode must refuse it and
// leave the destination folder empty.
TEST(CopiaArquivo, FifoERecusadaSemEsperarENadaFica) {
    PastaTemporaria pasta;
    const std::string fifo = pasta.Caminho() + "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(pasta.Caminho() + "destino");
    for (const bool duravel : {false, true}) {
        OpcoesCopia opcoes;
        if (duravel) opcoes.temporario = ".fifo.parcial-";
        std::string erro;
        EXPECT_FALSE(CopiaArquivo(fifo, pasta.Caminho() + "destino/fifo", opcoes, erro));
        EXPECT_EQ(erro, "Not a regular file");
        EXPECT_TRUE(Nomes(pasta.Caminho() + "destino").empty());
    }
}

}  // namespace
}  // namespace zel::teste
