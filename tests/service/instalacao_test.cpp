// cmake --install: the service's systemd unit and the program folder it points at.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/test_files.h"
#include "support/temp_folder.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// The value of the first "chave=" line of the unit file; empty when there is none.
std::string Chave(const std::string& unidade, const std::string& chave) {
    std::istringstream linhas(unidade);
    for (std::string linha; std::getline(linhas, linha);)
        if (linha.rfind(chave + "=", 0) == 0) return linha.substr(chave.size() + 1);
    return "";
}

TEST(Instalacao, UnidadeDoServicoApontaParaOProgramaInstalado) {
    PastaTemporaria destino{"zel_instalacao_"};
    const std::string raiz = destino.Raiz();
    const std::string build = fs::path(ZEL_PROGRAM_DIR).parent_path().string();
    OpcoesProcesso opcoes;
    opcoes.ambiente["DESTDIR"] = raiz;
    const ResultadoProcesso instalacao = ExecutaAguardando({"cmake", "--install", build}, opcoes);
    ASSERT_EQ(instalacao.codigoSaida, 0) << instalacao.saida;

    std::vector<fs::path> unidades;
    for (const auto& item : fs::recursive_directory_iterator(raiz))
        if (item.path().filename() == "ZelBackup3.service") unidades.push_back(item.path());
    ASSERT_EQ(unidades.size(), 1u);
    EXPECT_EQ(unidades[0].parent_path().filename(), "system") << unidades[0];
    const std::string unidade = LeArquivo(unidades[0].string());

    EXPECT_EQ(Chave(unidade, "Description"), "ZelBackup 3.0");
    EXPECT_EQ(Chave(unidade, "WantedBy"), "multi-user.target");  // started at boot once enabled
    // A replacement ends the service with exit code 1: systemd must start the new file.
    EXPECT_EQ(Chave(unidade, "Restart"), "on-failure");
    // Stopping the service leaves the runners it started alone.
    EXPECT_EQ(Chave(unidade, "KillMode"), "process");

    const std::string execStart = Chave(unidade, "ExecStart");
    ASSERT_FALSE(execStart.empty()) << unidade;
    ASSERT_EQ(execStart[0], '/') << execStart;
    const fs::path programa = fs::path(raiz + execStart);
    EXPECT_EQ(programa.filename(), "ZelBackupService");
    EXPECT_EQ(Chave(unidade, "WorkingDirectory"), fs::path(execStart).parent_path().string());
    // The programs it starts stand beside it.
    for (const char* vizinho : {"ZelBackupTask", "ZelBackupUpdate", "rar"})
        EXPECT_TRUE(fs::exists(programa.parent_path() / vizinho)) << vizinho;

    // The installed file is the service and runs from there (an unknown option gives its usage line).
    const ResultadoProcesso uso = ExecutaAguardando({programa.string(), "--opcao-desconhecida"});
    ASSERT_TRUE(uso.iniciado) << programa;
    EXPECT_EQ(uso.codigoSaida, 2);
    EXPECT_NE(uso.saida.find("Uso: ZelBackupService"), std::string::npos) << uso.saida;
}

}  // namespace
}  // namespace zel::teste
