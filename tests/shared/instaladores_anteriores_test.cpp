// What earlier installer downloads left in the user's temporary folder: only this user's own installer folders
// that nothing touched for an hour go; links are never followed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "shared/atualizacao_instalador.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// The modification time of caminho (not of a link's target) set to horas ago.
void Envelhece(const std::string& caminho, int horas) {
    DefineModificacao(caminho, std::chrono::system_clock::now() - std::chrono::hours(horas));
}

TEST(InstaladoresAnteriores, SoPastasPropriasSemUsoHaUmaHora) {
    PastaTemporaria temporaria{"zel_tmp_"};
    PastaTemporaria fora{"zel_fora_"};
    ::setenv("TMPDIR", temporaria.Caminho().c_str(), 1);
    const auto pasta = [&](const std::string& nome, int horasPasta, int horasArquivo) {
        const std::string caminho = temporaria / nome;
        fs::create_directory(caminho);
        EscreveArquivo(caminho + "/zelbackup_3.4.1.0.deb", "!<arch>\n");
        Envelhece(caminho + "/zelbackup_3.4.1.0.deb", horasArquivo);
        Envelhece(caminho, horasPasta);
        return caminho;
    };
    const std::string velha = pasta("zelbackup-instalador-AAAAAA", 2, 2);
    const std::string baixando = pasta("zelbackup-instalador-BBBBBB", 2, 0);  // its file still being written
    const std::string recente = pasta("zelbackup-instalador-CCCCCC", 0, 0);
    const std::string outra = pasta("outro-programa-DDDDDD", 2, 2);
    // A link with the folders' name, to an old folder of the same shape elsewhere.
    fs::create_directory(fora / "alvo");
    EscreveArquivo(fora / "alvo/zelbackup_3.4.1.0.deb", "!<arch>\n");
    Envelhece(fora / "alvo/zelbackup_3.4.1.0.deb", 2);
    Envelhece(fora / "alvo", 2);
    const std::string link = temporaria / "zelbackup-instalador-EEEEEE";
    fs::create_directory_symlink(fora / "alvo", link);
    Envelhece(link, 2);

    ApagaInstaladoresAnteriores();
    ::unsetenv("TMPDIR");

    EXPECT_FALSE(fs::exists(velha));
    EXPECT_TRUE(fs::exists(baixando + "/zelbackup_3.4.1.0.deb"));
    EXPECT_TRUE(fs::exists(recente + "/zelbackup_3.4.1.0.deb"));
    EXPECT_TRUE(fs::exists(outra + "/zelbackup_3.4.1.0.deb"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(fora / "alvo/zelbackup_3.4.1.0.deb"));
}

}  // namespace
}  // namespace zel::teste
