// The exception log upload: renamed before it is sent, deleted only after the service confirmed it, kept for the
// next start otherwise; lines written meanwhile start a new file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/system.h"
#include "shared/files.h"
#include "shared/json.h"
#include "shared/text.h"
#include "support/temp_folder.h"
#include "support/test_files.h"
#include "support/vendor_server.h"
#include "tray/envio_excecoes.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// Runs EnviaExcecoes over a temporary logs folder, with the sending step passed in as a callback
// whose result says whether the service confirmed. EscreveExcecoes fills Exception.log, Posta
// records the posted fields in postados_ and can write more lines in the middle of a send through
// durante_, and the cases then compare the count returned, the texts posted and the files left.
// The last case replaces the recording callback with a real HTTP request to the test server.
const std::string kBloco1 = "Data: 05/03/2024 14:07:09\r\nAplicação: ZelBackupTask.exe\r\nExceção: disco cheio\r\n";
const std::string kBloco2 = "Data: 06/03/2024 08:00:00\r\nAplicação: ZelBackup.exe\r\nExceção: outra";

class EnvioExcecoesTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(Logs()); }
    std::string Logs() const { return pasta_ / "logs/"; }
    // Appends the lines of a block as the programs do.
    void EscreveExcecoes(const std::string& texto) {
        std::vector<std::string> linhas;
        // The text after the last CR LF is a line too, even when empty: kBloco1 ends in CR LF and
        // gives three lines plus an empty one, kBloco2 gives three. For the last piece fim is the
        // size, so inicio lands past it and the loop ends.
        for (std::size_t inicio = 0; inicio <= texto.size();) {
            std::size_t fim = texto.find("\r\n", inicio);
            if (fim == std::string::npos) fim = texto.size();
            linhas.push_back(texto.substr(inicio, fim - inicio));
            inicio = fim + 2;
        }
        AdLinhasTxt(Logs() + "Exception.log", linhas);
    }
    std::vector<std::string> ArquivosLogs() const {
        std::vector<std::string> nomes;
        for (const auto& e : fs::directory_iterator(Logs())) nomes.push_back(e.path().filename().string());
        // directory_iterator promises no order, so the names are sorted to compare the same way on
        // every run.
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }
    // The exception texts posted.
    std::vector<std::string> Enviados() const {
        std::vector<std::string> textos;
        for (const auto& campos : postados_)
            for (const auto& c : campos)
                if (c.rfind("exception=", 0) == 0) textos.push_back(c.substr(10));
        return textos;
    }
    std::function<bool(const std::vector<std::string>&)> Posta(bool confirma) {
        // The fields are recorded whatever confirma says, so a refused report shows up in
        // Enviados() too. The exchange empties durante_ as it hands the text over, so the extra
        // lines are written during the first post only.
        return [this, confirma](const std::vector<std::string>& campos) {
            postados_.push_back(campos);
            // A program appends while the report is on its way.
            if (!durante_.empty()) EscreveExcecoes(std::exchange(durante_, ""));
            return confirma;
        };
    }

    PastaTemporaria pasta_;
    std::vector<std::vector<std::string>> postados_;
    std::string durante_;
};

TEST_F(EnvioExcecoesTest, CamposDoEnvio) {
    // The text goes in as Windows-1252 and must come out as UTF-8, its CR LF turned into a break
    // tag inside a single paragraph.
    const auto campos = CamposExcecoes(Utf8ParaWin1252("linha um\r\nação"));
    ASSERT_EQ(campos.size(), 6u);
    EXPECT_EQ(campos[0], "sys=ZEL");
    EXPECT_EQ(campos[1], "computador=" + SerialHd());
    EXPECT_EQ(campos[2].rfind("mac=", 0), 0u);
    EXPECT_EQ(campos[3], "formulario=Exception.log");
    EXPECT_EQ(campos[4], "exception=<p>linha um<br>ação</p>");
    EXPECT_EQ(campos[5], std::string("versao=") + VersaoCompilada());
}

TEST_F(EnvioExcecoesTest, ConfirmadoApagaEOQueChegouDuranteOEnvioFica) {
    EscreveExcecoes(kBloco1);
    durante_ = kBloco2;
    // The count is 1, not 2: the block written during the post lands in a new Exception.log,
    // because the first had already been renamed, and deleting the confirmed file does not touch
    // it.
    EXPECT_EQ(EnviaExcecoes(pasta_.Caminho(), Posta(true)), 1);
    ASSERT_EQ(Enviados().size(), 1u);
    EXPECT_NE(Enviados()[0].find("disco cheio"), std::string::npos);
    // Only the new file is left: it goes at the next start.
    EXPECT_EQ(ArquivosLogs(), std::vector<std::string>{"Exception.log"});
    EXPECT_NE(LeArquivo(Logs() + "Exception.log").find("outra"), std::string::npos);
}

TEST_F(EnvioExcecoesTest, FalhaGuardaParaOProximoInicioSemPerderNada) {
    EscreveExcecoes(kBloco1);
    EXPECT_EQ(EnviaExcecoes(pasta_.Caminho(), Posta(false)), 0);
    auto arquivos = ArquivosLogs();
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_EQ(arquivos[0].rfind(kPrefixoExcecoesPendentes, 0), 0u) << arquivos[0];

    // Next start: the old report and the one written since both go, oldest first, and both files are gone.
    EscreveExcecoes(kBloco2);
    // The refused attempt was recorded as well; without this Enviados() would hold three texts
    // below, not two.
    postados_.clear();
    EXPECT_EQ(EnviaExcecoes(pasta_.Caminho(), Posta(true)), 2);
    ASSERT_EQ(Enviados().size(), 2u);
    EXPECT_NE(Enviados()[0].find("disco cheio"), std::string::npos);
    EXPECT_NE(Enviados()[1].find("outra"), std::string::npos);
    EXPECT_TRUE(ArquivosLogs().empty());
}

TEST_F(EnvioExcecoesTest, SemArquivoNadaEEnviado) {
    EXPECT_EQ(EnviaExcecoes(pasta_.Caminho(), Posta(true)), 0);
    EXPECT_TRUE(postados_.empty());
}

TEST_F(EnvioExcecoesTest, ServicoDoFornecedorRecebeEConfirma) {
    ServidorVendedor servidor;
    const AcessoApi api = servidor.AcessoCliente();
    const auto posta = [&api](const std::vector<std::string>& campos) {
        // What HttpPost returns is not looked at: confirmation rests on the success field of the
        // reply alone, so a request without an answer counts as refused.
        std::string resposta, sucesso;
        HttpPost(api, "apiexception/add", campos, resposta);
        GetJSONValue(resposta, "success", sucesso);
        return sucesso == "true";
    };
    EscreveExcecoes(kBloco1);
    EXPECT_EQ(EnviaExcecoes(pasta_.Caminho(), posta), 1);
    const auto linhas = servidor.Linhas("excecoes");
    ASSERT_EQ(linhas.linhas.size(), 1u);
    const int coluna = linhas.Coluna("exception");
    EXPECT_EQ(linhas.linhas[0][static_cast<std::size_t>(coluna)].AsString().rfind("<p>Data: 05/03/2024 14:07:09<br>", 0),
              0u);
    EXPECT_TRUE(ArquivosLogs().empty());

    // The service does not answer: the file stays.
    servidor.Para();
    // The confirmed report is already gone, so the one file counted at the end can only hold this
    // block.
    EscreveExcecoes(kBloco2);
    EXPECT_EQ(EnviaExcecoes(pasta_.Caminho(), posta), 0);
    EXPECT_EQ(ArquivosLogs().size(), 1u);
}

}  // namespace
}  // namespace zel::teste
