// The start's clean-up of the folders that connection tests left in a temporary root that other users may write
// into: only this user's real folders named as the tests name them, that no live test holds, go; links, other
// names, files, just-made folders, a live test's folder and other users' folders stay, and nothing is followed
// through a link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "config_app/arquivo_teste.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

TEST(PastasTesteDeixadas, SoAsPastasAntigasDoUsuarioComONomeDosTestes) {
    PastaTemporaria raiz("zel_sobras_"), fora("zel_sobras_fora_");
    const fs::path r = raiz.Raiz();
    // Left by tests: they go, with what they hold.
    fs::create_directories(r / "ZelBackupTesteAb12Cd");
    EscreveArquivo((r / "ZelBackupTesteAb12Cd" / "05032024140709.rar").string(), "teste");
    fs::create_directories(r / "ZelBackupTeste000000");
    // They stay: a link planted under a test's name, names the tests never make, a file.
    EscreveArquivo(fora / "alvo.txt", "de outro");
    fs::create_directory_symlink(fora.Raiz(), r / "ZelBackupTesteLink01");
    for (const char* nome : {"ZelBackupTesteCurto", "ZelBackupTeste1234567", "ZelBackupTeste-a_b.c", "OutraPasta"})
        fs::create_directories(r / nome);
    EscreveArquivo((r / "ZelBackupTesteArq123").string(), "arquivo");
    std::set<std::string> ficam{"ZelBackupTesteLink01", "ZelBackupTesteCurto", "ZelBackupTeste1234567",
                                "ZelBackupTeste-a_b.c", "OutraPasta", "ZelBackupTesteArq123"};
    // A test under way in this or another program.
    ArquivoTeste vivo(raiz.Raiz());
    ASSERT_TRUE(vivo.PastaCriada());
    ASSERT_TRUE(vivo.Escreve("05032024140710.rar", "teste"));
    ficam.insert(fs::path(vivo.Caminho()).parent_path().filename().string());
    // Another user's folder (root can make one).
    if (::geteuid() == 0) {
        fs::create_directories(r / "ZelBackupTesteOutro1");
        ASSERT_EQ(::chown((r / "ZelBackupTesteOutro1").c_str(), 65534, 65534), 0);
        ficam.insert("ZelBackupTesteOutro1");
    }
    const auto restantes = [&r] {
        std::set<std::string> nomes;
        for (const auto& e : fs::directory_iterator(r)) nomes.insert(e.path().filename().string());
        return nomes;
    };

    // Folders made a moment ago (a test's, before it locks it) stay.
    const auto agora = std::chrono::system_clock::now();
    EXPECT_EQ(RemovePastasTesteDeixadas(raiz.Raiz(), agora), 0);
    EXPECT_EQ(restantes().size(), ficam.size() + 2);

    EXPECT_EQ(RemovePastasTesteDeixadas(raiz.Raiz(), agora + std::chrono::hours(2)), 2);
    EXPECT_EQ(restantes(), ficam);
    EXPECT_EQ(LeArquivo(vivo.Caminho()), "teste");
    EXPECT_TRUE(fs::is_symlink(r / "ZelBackupTesteLink01"));
    EXPECT_EQ(LeArquivo(fora / "alvo.txt"), "de outro") << "nothing followed through the link";
    EXPECT_EQ(RemovePastasTesteDeixadas(raiz / "nao-existe"), 0);
}

}  // namespace
}  // namespace zel::teste
