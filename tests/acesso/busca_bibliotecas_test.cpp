// Where the programs load their libraries from: the system's folders and their own folder, never the folder they
// are started from (another user may own it and leave a library there).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "platform/process.h"
#include "support/temp_folder.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCarregador = "/lib64/ld-linux-x86-64.so.2";

TEST(BuscaBibliotecas, NenhumProgramaCarregaBibliotecaDaPastaDeOndePartiu) {
    if (!fs::exists(kCarregador)) GTEST_SKIP() << kCarregador << " não encontrado";
    // A real library under the name every program needs: taken whenever the start folder is searched.
    PastaTemporaria plantada("zel_bibliotecas_");
    fs::copy_file("/lib/x86_64-linux-gnu/libm.so.6", plantada / "libstdc++.so.6");
    fs::copy_file("/lib/x86_64-linux-gnu/libm.so.6", plantada / "libAmazonS3.so");

    for (const char* programa : {"ZelBackup", "ZelBackupTask", "ZelBackupService", "ZelBackupTray", "ZelBackupUpdate",
                                 "rar", "zelbackupcloud", "libAmazonS3.so"}) {
        SCOPED_TRACE(programa);
        const std::string caminho = std::string(ZEL_PROGRAM_DIR) + "/" + programa;
        OpcoesProcesso opcoes;
        opcoes.pastaTrabalho = plantada.Raiz();
        const ResultadoProcesso lista = ExecutaAguardando({kCarregador, "--list", caminho}, opcoes);
        ASSERT_EQ(lista.codigoSaida, 0) << lista.saida;
        std::istringstream linhas(lista.saida);
        int resolvidas = 0;
        for (std::string linha; std::getline(linhas, linha);) {
            const size_t seta = linha.find(" => ");
            if (seta == std::string::npos) continue;
            const std::string alvo = linha.substr(seta + 4, linha.find(" (", seta) - seta - 4);
            EXPECT_TRUE(alvo.starts_with("/")) << linha;
            EXPECT_FALSE(alvo.starts_with(plantada.Raiz())) << linha;
            if (alvo.find("libstdc++.so.6") != std::string::npos) ++resolvidas;
        }
        EXPECT_EQ(resolvidas, 1) << lista.saida;
    }
}

TEST(BuscaBibliotecas, ExecutorAchaOComponenteDaSuaPropriaPasta) {
    if (!fs::exists(kCarregador)) GTEST_SKIP() << kCarregador << " não encontrado";
    PastaTemporaria partida("zel_partida_");
    OpcoesProcesso opcoes;
    opcoes.pastaTrabalho = partida.Raiz();
    const ResultadoProcesso lista =
        ExecutaAguardando({kCarregador, "--list", std::string(ZEL_PROGRAM_DIR) + "/ZelBackupTask"}, opcoes);
    ASSERT_EQ(lista.codigoSaida, 0) << lista.saida;
    const std::string esperado = "libAmazonS3.so => " + fs::canonical(ZEL_PROGRAM_DIR).string() + "/libAmazonS3.so";
    EXPECT_NE(lista.saida.find(esperado), std::string::npos) << lista.saida;
}

}  // namespace
}  // namespace zel::teste
