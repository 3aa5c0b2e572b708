// ZelBackupUpdate X as the service starts it: the built updater in its own program folder, the vendor service
// publishing a signed package that holds a newer copy of the updater, and systemctl played by a stand-in that keeps
// the unit's state and records each command.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "pacote_teste.h"
#include "shared/assinatura.h"
#include "shared/database.h"
#include "shared/files.h"
#include "support/installation.h"
#include "support/program_folder.h"
#include "support/temp_folder.h"
#include "support/test_files.h"
#include "support/vendor_server.h"
#include "support/versao_teste.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

class AtualizacaoProgramaTest : public ::testing::Test {
protected:
    void SetUp() override {
        versao_ = VersaoVizinha(+1);
        EscreveProgramaVersao(pasta_.Arquivo("ZelBackup"), VersaoCompilada());
        for (const char* programa : {"ZelBackupService", "ZelBackupTask", "ZelBackupTray"})
            EscreveArquivo(pasta_.Arquivo(programa), std::string("antigo ") + programa);

        // The stand-in: "show" reads the state file, "stop" and "start" write it; start records the service file.
        EscreveArquivo(systemd_ / "estado", "active");
        EscreveArquivo(systemd_ / "systemctl",
                       "#!/bin/sh\n"
                       "case \"$1\" in\n"
                       "show) printf 'LoadState=loaded\\nActiveState=%s\\n' \"$(cat '" + systemd_ / "estado" + "')\" ;;\n"
                       "stop) echo stop >> '" + systemd_ / "chamadas" + "'; echo inactive > '" + systemd_ / "estado" + "' ;;\n"
                       "start) echo \"start $(cat ZelBackupService)\" >> '" + systemd_ / "chamadas" + "'; echo active > '" +
                           systemd_ / "estado" + "' ;;\n"
                       "esac\n");
        ::chmod((systemd_ / "systemctl").c_str(), 0755);
    }

    // The package: the new updater (this build's with the new version marker) and the three other programs.
    void Publica(bool alterado) {
        const std::string novoAtualizador = release_ / "ZelBackupUpdate";
        CopiaComVersao(std::string(ZEL_PROGRAM_DIR) + "/ZelBackupUpdate", novoAtualizador, versao_);
        const std::string bytes = LeArquivo(novoAtualizador);
        CriaZip(release_ / "pacote.zip", {{"ZelBackupUpdate", bytes},
                                          {"ZelBackupService", "novo ZelBackupService"},
                                          {"ZelBackupTask", "novo ZelBackupTask"},
                                          {"ZelBackupTray", "novo ZelBackupTray"}});
        AssinaArquivo(chave_, versao_, release_ / "pacote.zip", kTipoPacote);
        if (alterado) {
            std::string zip = LeArquivo(release_ / "pacote.zip");
            zip[zip.size() / 3] ^= 1;
            EscreveArquivo(release_ / "pacote.zip", zip);
        }
        servidor_ = std::make_unique<ServidorVendedor>(std::map<std::string, std::string>{
            {"versao", versao_}, {"urlzip", ""}, {"pasta_versoes", release_.Raiz()}, {"pacote", "pacote.zip"}});
        pasta_.EscreveConfiguracao({{"urls_api", servidor_->UrlBase()},
                                    {"ca_certificados", servidor_->CaminhoCa()},
                                    {"editor_chave_publica", chave_.Publica()}});
        ASSERT_EQ(pasta_.Executa("ZelBackupUpdate", {"Y"}).saida, "Banco atualizado com sucesso.");
    }

    ResultadoProcesso Atualiza() {
        OpcoesProcesso opcoes;
        opcoes.capturaErros = false;
        opcoes.ambiente["PATH"] = systemd_.Raiz() + ":/usr/bin:/bin";
        return pasta_.Executa("ZelBackupUpdate", {"X"}, opcoes);
    }

    std::vector<std::string> Logs() {
        std::vector<std::string> logs;
        if (fs::exists(pasta_.Arquivo("atualiza")))
            for (const auto& e : fs::directory_iterator(pasta_.Arquivo("atualiza")))
                logs.push_back(e.path().string());
        return logs;
    }

    ChaveTeste chave_;
    std::string versao_;
    PastaProgramaTeste pasta_{{"ZelBackupUpdate"}};
    PastaTemporaria release_{"zel_release_"};
    PastaTemporaria systemd_{"zel_systemd_"};
    std::unique_ptr<ServidorVendedor> servidor_;
};

TEST_F(AtualizacaoProgramaTest, PacoteAssinadoTrocaOsProgramasEReiniciaOServico) {
    Publica(false);
    const std::string atualizador = pasta_.LeArquivo("ZelBackupUpdate");
    const auto r = Atualiza();
    ASSERT_TRUE(r.iniciado);
    EXPECT_EQ(r.codigoSaida, 0);
    EXPECT_EQ(VerificaVersaoArquivo(pasta_.Arquivo("ZelBackupUpdate")), versao_);
    EXPECT_EQ(pasta_.LeArquivo("ZelBackupTask"), "novo ZelBackupTask");
    // The replaced programs stay as .old, also the updater's, which the new copy's start left in place.
    EXPECT_EQ(pasta_.LeArquivo("ZelBackupUpdate.old"), atualizador);
    EXPECT_EQ(pasta_.LeArquivo("ZelBackupTask.old"), "antigo ZelBackupTask");
    EXPECT_EQ(LeArquivo(systemd_ / "chamadas"), "stop\nstart novo ZelBackupService\n");
    EXPECT_TRUE(Logs().empty());
    // The new updater's Y left the databases readable with the installation's password.
    Conexao c;
    EXPECT_NO_THROW(c.Abre(pasta_.Arquivo("zelbackup.db3"), kSenhaTeste));
}

TEST_F(AtualizacaoProgramaTest, PacoteAlteradoNaoMudaNadaEGuardaOLog) {
    Publica(true);
    const std::string atualizador = pasta_.LeArquivo("ZelBackupUpdate");
    const auto r = Atualiza();
    ASSERT_TRUE(r.iniciado);
    EXPECT_EQ(r.codigoSaida, 0);
    EXPECT_EQ(pasta_.LeArquivo("ZelBackupUpdate"), atualizador);
    EXPECT_EQ(pasta_.LeArquivo("ZelBackupTask"), "antigo ZelBackupTask");
    EXPECT_FALSE(fs::exists(systemd_ / "chamadas"));
    const auto logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(fs::path(logs[0]).extension(), ".log");
    const std::string log = LeArquivo(logs[0]);
    EXPECT_NE(log.find("Erro ao realizar o download da atualiza\xe7\xe3o: A assinatura digital do arquivo n\xe3o confere."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Atualiza\xe7\xe3o encerrada."), std::string::npos) << log;
}

}  // namespace
}  // namespace zel::teste
