// Folder removal without a shell, confined to the work root, and the run's temporary files.
#include <unistd.h>

#include "runner_core/apoio_nucleo.h"
#include "support/temp_folder.h"
#include "shared/folders.h"
#include "shared/text.h"
#include "task_runner/executa_tarefa.h"
#include "task_runner/form_principal_runner.h"
#include "task_runner/remocao_adiada.h"

namespace zel::teste {
namespace {

// Checks how a run deletes what it made: a plain tree removal, one confined to a root, a deferred
// one, and the clean-up of a work name's folder, archive and log. The fixture gives each test a
// temporary folder with two neighbours: raiz, the permitted root, and fora, whose files must
// survive whenever a link, a ".." or a foreign path leads there. The last test is about the text
// copy of the log instead.
class PastasTeste : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(raiz);
        // fora is not created separately: EscreveArquivo makes the folders missing from the path.
        EscreveArquivo(fora + "/guardado.txt", "fica");
    }

    PastaTemporaria pasta{"zel_pastas_"};
    // The order matters: base needs pasta, and raiz and fora need base, each being initialised
    // from the ones declared before it.
    std::string base = pasta.Raiz(), raiz = base + "/raiz", fora = base + "/fora";
};

TEST_F(PastasTeste, DeleteFolderRemovesTreeButOnlyTheLinksInsideIt) {
    const std::string alvo = raiz + "/trabalho";
    EscreveArquivo(alvo + "/a/b/c.txt", "x");
    // One link to a folder deep in the tree and one to a file at its top. Removing the tree must
    // unlink both and leave what they point to.
    fs::create_directory_symlink(fora, alvo + "/a/atalho");
    fs::create_symlink(fora + "/guardado.txt", alvo + "/arquivo_link");

    EXPECT_TRUE(DeleteFolder(alvo));
    // symlink_status does not follow links, so a link left behind under this name would be noticed
    // too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(alvo)));
    EXPECT_EQ(LeArquivo(fora + "/guardado.txt"), "fica");
}

TEST_F(PastasTeste, DeleteFolderRefusesLinksFilesMissingPathsAndTheRoot) {
    fs::create_directory_symlink(fora, raiz + "/link");
    EXPECT_FALSE(DeleteFolder(raiz + "/link"));
    // With a trailing slash the system resolves the link and sees the real folder behind it. The
    // slash has to be dealt with before the link test, or fora would be emptied.
    EXPECT_FALSE(DeleteFolder(raiz + "/link/"));
    EXPECT_TRUE(fs::exists(fora + "/guardado.txt"));
    EXPECT_TRUE(fs::is_symlink(raiz + "/link"));

    EXPECT_FALSE(DeleteFolder(fora + "/guardado.txt"));
    EXPECT_TRUE(fs::exists(fora + "/guardado.txt"));
    EXPECT_FALSE(DeleteFolder(raiz + "/nao_existe"));
    EXPECT_FALSE(DeleteFolder(""));
    EXPECT_FALSE(DeleteFolder("/"));
}

TEST_F(PastasTeste, RemovePastaSeguraOnlyBelowTheRoot) {
    EscreveArquivo(raiz + "/sub/dentro/x.txt", "x");
    fs::create_directory_symlink(fora, raiz + "/ponte");
    fs::create_directories(fora + "/alvo");

    struct Caso {
        std::string pasta;
        bool removida;
    };
    const std::vector<Caso> recusas = {
        {raiz, false},                     // the root itself
        {raiz + "/", false},               // the root, written another way
        {raiz + "/sub/..", false},         // back at the root
        {raiz + "/../fora", false},        // outside, through ".."
        {fora, false},                     // outside
        {raiz + "/ponte", false},          // a link below the root
        {raiz + "/ponte/alvo", false},     // a real folder reached through a link that leaves the root
        {raiz + "/nao_existe", false},     // nothing there
        {"", false},
    };
    // The root is the same for every refusal, and none of the calls may change the tree, which the
    // three checks below confirm afterwards.
    for (const auto& caso : recusas) EXPECT_FALSE(RemovePastaSegura(caso.pasta, raiz)) << caso.pasta;
    EXPECT_TRUE(fs::is_directory(raiz + "/sub/dentro"));
    EXPECT_TRUE(fs::is_directory(fora + "/alvo"));
    EXPECT_TRUE(fs::exists(fora + "/guardado.txt"));

    // The accepted spellings are as loose as the refused ones: a trailing slash here, a doubled
    // slash and a root ending in "/" below. Paths must be normalised before they are compared.
    EXPECT_TRUE(RemovePastaSegura(raiz + "/sub/dentro/", raiz));
    EXPECT_FALSE(fs::exists(raiz + "/sub/dentro"));
    EXPECT_TRUE(RemovePastaSegura(raiz + "//sub", raiz + "/"));
    EXPECT_FALSE(fs::exists(raiz + "/sub"));
}

// A folder the run no longer needs leaves its place at once (its name is free for the next source) and is gone once
// the removal is waited for; a link there or in the removed tree is never followed, and nothing outside the run's
// work folder is taken.
TEST_F(PastasTeste, RemocaoAdiadaFreesThePlaceAtOnceAndRemovesWithoutFollowingLinks) {
    const std::string nome = raiz + "/Tarefa_" + kCarimbo;
    const std::string sub = nome + "/arquivos/home/dados";
    for (int i = 0; i < 200; ++i) EscreveArquivo(sub + "/f" + std::to_string(i) + ".txt", "x");
    fs::create_directory_symlink(fora, sub + "/atalho");
    fs::create_directory_symlink(fora, nome + "/arquivos/ponte");
    fs::create_directories(raiz + "/Outra_" + std::string(kCarimbo));

    RemocaoAdiada remocao;
    // The second argument of Remove is the limit. Refused are another run's folder beside it, a
    // path climbing out with "..", a folder elsewhere, a link below it and a name that does not
    // exist.
    const std::vector<std::string> recusas = {raiz + "/Outra_" + std::string(kCarimbo), nome + "/../fora", fora,
                                              nome + "/arquivos/ponte", nome + "/nao_existe"};
    for (const auto& alvo : recusas) EXPECT_FALSE(remocao.Remove(alvo, nome)) << alvo;

    ASSERT_TRUE(remocao.Remove(sub, nome));
    // Checked before Aguarda: the name has to be free as soon as Remove returns, while the 200
    // files may still be on their way out.
    EXPECT_FALSE(fs::exists(sub));
    EscreveArquivo(sub + "/nova.txt", "próxima origem");  // the same subfolder, made again at once
    // The limit itself may be removed here, whereas RemovePastaSegura refuses its root. The folder
    // now holds the subfolder made again and the link "ponte".
    ASSERT_TRUE(remocao.Remove(nome, nome));
    EXPECT_FALSE(fs::exists(nome));
    // The listing below is only reliable after this wait; until then, trees taken out of their
    // place may still exist under another name.
    remocao.Aguarda();

    std::vector<std::string> restantes;
    for (const auto& e : fs::directory_iterator(raiz)) restantes.push_back(e.path().filename().string());
    // Compares everything left in the root, so a leftover would show up whatever its name.
    EXPECT_EQ(restantes, std::vector<std::string>{"Outra_" + std::string(kCarimbo)});
    EXPECT_EQ(LeArquivo(fora + "/guardado.txt"), "fica");

    // Without a background removal in the context, the folder is removed at once.
    ProgramaNucleo programa;
    PainelExecucao painel(&programa.relogio);
    ContextoExecucao contexto = programa.Contexto(painel);
    EscreveArquivo(nome + "/arquivos/x.txt", "x");
    // The same limit applies without the background removal: another run's folder is refused, and
    // the work folder itself is accepted.
    EXPECT_FALSE(DescartaPastaTrabalho(contexto, raiz + "/Outra_" + std::string(kCarimbo), nome));
    EXPECT_TRUE(DescartaPastaTrabalho(contexto, nome, nome));
    EXPECT_FALSE(fs::exists(nome));
    EXPECT_TRUE(fs::is_directory(raiz + "/Outra_" + std::string(kCarimbo)));
}

TEST_F(PastasTeste, DeletaArquivosTempRemovesEachRunsFilesOnlyUnderItsRoot) {
    const std::string nome = raiz + "/Tarefa_" + kCarimbo;
    EscreveArquivo(nome + "/arquivos/x.txt", "x");
    EscreveArquivo(nome + ".rar", "rar");
    EscreveArquivo(nome + ".log", "log");
    EscreveArquivo(fora + "/Outra.rar", "alheio");
    fs::create_directories(fora + "/Outra");

    // Each entry pairs a work name with its root. The first loses its folder, .rar and .log; the
    // second lies outside its root and keeps even the .rar beside it; the empty name must not
    // remove anything.
    DeletaArquivosTemp({{nome, raiz}, {fora + "/Outra", raiz}, {"", raiz}});

    EXPECT_FALSE(fs::exists(nome));
    EXPECT_FALSE(fs::exists(nome + ".rar"));
    EXPECT_FALSE(fs::exists(nome + ".log"));
    EXPECT_TRUE(fs::exists(fora + "/Outra.rar"));
    EXPECT_TRUE(fs::is_directory(fora + "/Outra"));
}

TEST_F(PastasTeste, ExcluirArquivosTempReportsEachRemoval) {
    ProgramaNucleo programa;
    PainelExecucao painel(&programa.relogio);
    ContextoExecucao contexto = programa.Contexto(painel);
    const std::string nome = raiz + "/Tarefa_" + kCarimbo;
    EscreveArquivo(nome + "/x.txt", "x");
    EscreveArquivo(nome + ".rar", "rar");

    EXPECT_EQ(ExcluirArquivosTemp(contexto, nome, raiz), 0);
    // No .log was written, and the report neither mentions it nor counts an error: a file that is
    // not there is passed over. The archive goes before the folder.
    const std::vector<std::string> esperado = {
        "",
        "Início da exclusão dos arquivos temporários:",
        std::string("     ") + kDataHora + " - Arquivo excluído \"" + nome + ".rar\".",
        std::string("     ") + kDataHora + " - Diretório excluído \"" + nome + "\".",
        "Fim da exclusão dos arquivos temporários: 0 erros.",
    };
    EXPECT_EQ(painel.Linhas(), esperado);
    EXPECT_FALSE(fs::exists(nome));
    EXPECT_FALSE(fs::exists(nome + ".rar"));

    // A work name outside the root is reported and counted, never removed.
    PainelExecucao outro(&programa.relogio);
    ContextoExecucao contextoOutro = programa.Contexto(outro);
    fs::create_directories(fora + "/Alheia");
    // The count is exactly 1: the refused folder is an error, the missing archive and log are not.
    EXPECT_EQ(ExcluirArquivosTemp(contextoOutro, fora + "/Alheia", raiz), 1);
    EXPECT_TRUE(ContemLinha(outro, " - Erro ao excluir o diretório \"" + fora + "/Alheia\"!"));
    EXPECT_TRUE(fs::is_directory(fora + "/Alheia"));
}

TEST_F(PastasTeste, LiveLogCopyIsWindows1252WithCrLfAndNeedsItsFolder) {
    const std::string arquivo = base + "/logs/05032024140709.txt";
    // Must return quietly although the folder is missing: a log copy that cannot be written does
    // not stop the caller.
    GravaArquivoLogTexto(arquivo, "linha");
    EXPECT_FALSE(fs::exists(arquivo));  // the folder is not created

    fs::create_directories(base + "/logs");
    GravaArquivoLogTexto(arquivo, "Início\r\nFim da exclusão");
    // Each accented letter becomes a single byte, í as ED and ã as E3. The literal is split after
    // \xED because the following "c" is a hexadecimal digit and would be read as part of the
    // escape.
    EXPECT_EQ(LeArquivo(arquivo), "In\xED" "cio\r\nFim da exclus\xE3o");
    // A shorter text over a longer one: the file must be replaced, or the end of the earlier text
    // would remain after "curta".
    GravaArquivoLogTexto(arquivo, "curta");
    EXPECT_EQ(LeArquivo(arquivo), "curta");
}

}  // namespace
}  // namespace zel::teste
