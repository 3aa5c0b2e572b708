// The installer: the Debian package that CPack builds from the install rules, read back with dpkg-deb and signed
// like a release.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/descritor.h"
#include "platform/process.h"
#include "platform/system.h"
#include "shared/assinatura.h"
#include "shared/files.h"
#include "shared/versao_publicada.h"
#include "support/temp_folder.h"
#include "support/test_files.h"
#include "support/versao_teste.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

std::string Executa(const std::vector<std::string>& argv) {
    OpcoesProcesso opcoes;
    opcoes.capturaErros = false;
    const auto r = ExecutaAguardando(argv, opcoes);
    EXPECT_EQ(r.codigoSaida, 0) << argv[0] << " " << argv[1];
    return r.saida;
}

TEST(PacoteDebian, ProgramasUnidadeEGrupoNumPacoteAssinavel) {
    PastaTemporaria saida("zel_pacote_");
    const auto cpack = ExecutaAguardando(
        {"cpack", "-G", "DEB", "--config", std::string(ZEL_BUILD_DIR) + "/CPackConfig.cmake", "-B", saida.Raiz()});
    ASSERT_EQ(cpack.codigoSaida, 0) << cpack.saida;
    const std::string deb = saida / ("zelbackup_" + std::string(VersaoCompilada()) + "_amd64.deb");
    ASSERT_TRUE(fs::exists(deb)) << cpack.saida;

    EXPECT_EQ(Executa({"dpkg-deb", "-f", deb, "Package"}), "zelbackup\n");
    EXPECT_EQ(Executa({"dpkg-deb", "-f", deb, "Version"}), std::string(VersaoCompilada()) + "\n");

    // The program folder (root and the group only), the service's unit and the tray's autostart entry, as
    // cmake --install puts them.
    const std::string lista = Executa({"dpkg-deb", "-c", deb});
    for (const char* arquivo : {"ZelBackup", "ZelBackupTask", "ZelBackupService", "ZelBackupTray", "ZelBackupUpdate",
                                "rar", "zelbackupcloud", "libAmazonS3.so", "tarefa_iniciada.wav",
                                "tarefa_encerrada.wav", "tarefa_encerrada_erros.wav"})
        EXPECT_NE(lista.find("/zelbackup/" + std::string(arquivo) + "\n"), std::string::npos) << arquivo << lista;
    EXPECT_NE(lista.find("/systemd/system/ZelBackup3.service\n"), std::string::npos) << lista;
    EXPECT_NE(lista.find("/xdg/autostart/zelbackup-tray.desktop\n"), std::string::npos) << lista;
    const auto fimPasta = lista.find("/zelbackup/\n");
    ASSERT_NE(fimPasta, std::string::npos) << lista;
    EXPECT_EQ(lista.substr(lista.rfind('\n', fimPasta) + 1, 10), "drwxrws---") << lista;

    // The maintainer script makes the system group (the name the programs use) and runs the new updater's Y.
    Executa({"dpkg-deb", "-e", deb, saida / "controle"});
    const std::string postinst = LeArquivo(saida / "controle/postinst");
    EXPECT_NE(postinst.find("groupadd --system " + std::string(kGrupoSistema) + "\n"), std::string::npos) << postinst;
    EXPECT_NE(postinst.find("chgrp " + std::string(kGrupoSistema) + " \""), std::string::npos) << postinst;
    EXPECT_NE(postinst.find("/zelbackup/ZelBackupUpdate\" Y"), std::string::npos) << postinst;
    struct stat st {};
    ASSERT_EQ(::stat((saida / "controle/postinst").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0755, 0755u);

    // The packaged updater carries this build's version.
    Executa({"dpkg-deb", "-x", deb, saida / "arvore"});
    std::string atualizador;
    for (const auto& e : fs::recursive_directory_iterator(saida / "arvore"))
        if (e.path().filename() == "ZelBackupUpdate") atualizador = e.path().string();
    EXPECT_EQ(VerificaVersaoArquivo(atualizador), VersaoCompilada());

    // Signed as an installer, it passes the programs' check.
    const ChaveTeste chave;
    const std::string assinatura = AssinaArquivo(chave, VersaoCompilada(), deb, kTipoInstalador);
    std::string erro;
    const auto chaves = LeChavesEditor(chave.Publica(), erro);
    Descritor fd(::open(deb.c_str(), O_RDONLY | O_CLOEXEC));
    const ArquivoPublicado publicado{"https://exemplo/zelbackup.deb", static_cast<uint64_t>(fs::file_size(deb)),
                                     assinatura};
    EXPECT_EQ(ConfereArquivoAssinado(fd.get(), publicado, kTipoInstalador, VersaoCompilada(), chaves), "");
}

}  // namespace
}  // namespace zel::teste
