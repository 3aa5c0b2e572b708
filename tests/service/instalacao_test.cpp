// cmake --install: the service's systemd unit and the program folder it points at.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/system.h"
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

// Installs the build below raiz (DESTDIR) and gives the installed files of that name.
std::vector<fs::path> InstalaEProcura(const std::string& raiz, const std::string& nome) {
    const std::string build = fs::path(ZEL_PROGRAM_DIR).parent_path().string();
    OpcoesProcesso opcoes;
    opcoes.ambiente["DESTDIR"] = raiz;
    const ResultadoProcesso instalacao = ExecutaAguardando({"cmake", "--install", build}, opcoes);
    EXPECT_EQ(instalacao.codigoSaida, 0) << instalacao.saida;
    std::vector<fs::path> achados;
    for (const auto& item : fs::recursive_directory_iterator(raiz))
        if (item.path().filename() == nome) achados.push_back(item.path());
    return achados;
}

TEST(Instalacao, UnidadeDoServicoApontaParaOProgramaInstalado) {
    PastaTemporaria destino{"zel_instalacao_"};
    const std::string raiz = destino.Raiz();
    const std::vector<fs::path> unidades = InstalaEProcura(raiz, "ZelBackup3.service");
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

TEST(Instalacao, BandejaComSonsEInicioAutomaticoDaSessao) {
    // The configuration program starts the tray by this name, from its own folder.
    ASSERT_TRUE(fs::exists(std::string(ZEL_PROGRAM_DIR) + "/" + NomeArquivoPrograma("ZelBackupTray.exe")));

    PastaTemporaria destino{"zel_instalacao_bandeja_"};
    const std::string raiz = destino.Raiz();
    const std::vector<fs::path> entradas = InstalaEProcura(raiz, "zelbackup-tray.desktop");
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_EQ(entradas[0].parent_path().filename(), "autostart") << entradas[0];
    const std::string entrada = LeArquivo(entradas[0].string());
    EXPECT_EQ(Chave(entrada, "Type"), "Application");
    const std::string tryExec = Chave(entrada, "TryExec");
    ASSERT_FALSE(tryExec.empty());
    EXPECT_EQ(Chave(entrada, "Exec"), "\"" + tryExec + "\"");
    const fs::path bandeja = fs::path(raiz + tryExec);
    EXPECT_EQ(bandeja.filename(), "ZelBackupTray");
    EXPECT_TRUE(fs::exists(bandeja)) << bandeja;
    // The installed program folder is for root and the system's group only.
    EXPECT_EQ(fs::status(bandeja.parent_path()).permissions(), fs::perms(02770));
    for (const char* som : {"tarefa_iniciada.wav", "tarefa_encerrada.wav", "tarefa_encerrada_erros.wav"}) {
        const fs::path arquivo = bandeja.parent_path() / som;
        ASSERT_TRUE(fs::exists(arquivo)) << som;
        // A short RIFF/WAVE file.
        const std::string dados = LeArquivo(arquivo.string());
        EXPECT_EQ(dados.substr(0, 4), "RIFF");
        EXPECT_EQ(dados.substr(8, 4), "WAVE");
        EXPECT_LT(dados.size(), 64u * 1024);
    }
}

}  // namespace
}  // namespace zel::teste
