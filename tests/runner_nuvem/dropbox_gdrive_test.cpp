// Whole runs with Dropbox and Google Drive destinations: the runner's own Dropbox calls and the cloud transfer
// program against the local Dropbox and Drive peers (with the vendor service's token exchange).
#include <gtest/gtest.h>

#include <filesystem>

#include "nuvem_fixture.h"
#include "support/cloud_peers.h"

namespace zel::teste {
namespace {

constexpr const char* kConta = "ana@exemplo.com.br";
constexpr const char* kDireto = "dbx-acesso-direto";
constexpr const char* kRefresh = "dbx-refresh-ana";
constexpr const char* kTrocado = "dbx-acesso-trocado";
constexpr const char* kTokenGoogle = "gd-token-ana";

class DropboxDriveTeste : public NuvemTeste {
protected:
    static PeerNuvem& Nuvem() {
        static PeerNuvem peer;
        return peer;
    }

    void SetUp() override {
        NuvemTeste::SetUp();
        Nuvem().DefineTokenGoogle(kTokenGoogle);
        Nuvem().DefineTokensDropbox({kDireto, kTrocado});
        Nuvem().DefineTroca(kRefresh, kTrocado);
        Nuvem().DefineEspacoDropbox(int64_t(1) << 31, 0);
        UsaProgramaNuvem(Nuvem().Url());
    }

    void SemSegredos() {
        const std::string log = Painel().TextoLog();
        for (const char* segredo : {kDireto, kRefresh, kTrocado, kTokenGoogle})
            EXPECT_EQ(log.find(segredo), std::string::npos) << segredo;
    }
};

TEST_F(DropboxDriveTeste, DropboxComTokenDiretoEnviaERemoveAMaisAntiga) {
    const int tarefa = CriaTarefa(2);
    const int linha = InsereDropbox(tarefa, "/Backups/", kConta, kDireto);
    for (const char* nome : {"velho1.rar", "velho2.rar"}) {
        Nuvem().AcrescentaArquivoDropbox(std::string("/Backups/") + nome, "antigo");
        InsereCopia(tarefa, linha, nome);
    }

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    const auto arquivos = Nuvem().ArquivosDropbox();
    ASSERT_TRUE(arquivos.count("/Backups/" + Ultimo() + ".rar")) << Painel().TextoLog();
    EXPECT_EQ(arquivos.at("/Backups/" + Ultimo() + ".rar"), LeArquivo(ArquivoLocal()));
    EXPECT_FALSE(arquivos.count("/Backups/velho1.rar"));
    EXPECT_TRUE(arquivos.count("/Backups/velho2.rar"));
    EXPECT_TRUE(TemLinha(" - Enviando arquivo ao Dropbox para o destino: \"ana@exemplo.com.br/Backups/\""));
    EXPECT_TRUE(TemLinha(" - Arquivo enviado ao Dropbox para o destino: \"ana@exemplo.com.br/Backups/\""));
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido do Dropbox: \"/Backups/velho1.rar\""));
    EXPECT_EQ(CopiasRegistradas(linha), (std::vector<std::string>{"velho2.rar", Ultimo() + ".rar"}));
    SemSegredos();
}

TEST_F(DropboxDriveTeste, DropboxComTokenQuePrecisaDaTrocaEnviaComORefresh) {
    const size_t trocasAntes = Nuvem().Trocas().size();
    const int tarefa = CriaTarefa(0);
    const int linha = InsereDropbox(tarefa, "/Troca/", kConta, kRefresh);

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_TRUE(Nuvem().ArquivosDropbox().count("/Troca/" + Ultimo() + ".rar"));
    const auto trocas = Nuvem().Trocas();
    ASSERT_GT(trocas.size(), trocasAntes);
    EXPECT_EQ(trocas[trocasAntes].at("conta"), kConta);
    EXPECT_EQ(trocas[trocasAntes].at("token"), kRefresh);
    EXPECT_EQ(TokenDropbox(kConta), kRefresh);  // the same refresh token came back: the row is left alone
    EXPECT_EQ(CopiasRegistradas(linha), std::vector<std::string>{Ultimo() + ".rar"});
    // Bearer tokens go to the API only, never to the vendor's exchange.
    for (const auto& r : Nuvem().Registros()) {
        if (r.linha.rfind("POST /dropbox/", 0) == 0) {
            EXPECT_TRUE(r.autorizacao.empty()) << r.linha;
        }
    }
    SemSegredos();
}

// A token that cannot be used, a full account, an unreadable space reply: one error with its line, and the Google
// Drive row after it still runs.
TEST_F(DropboxDriveTeste, FalhaDoDropboxEUmErroEODestinoSeguinteRoda) {
    struct Caso {
        const char* nome;
        std::string token;
        int64_t alocado;
        int64_t usado;
        const char* linha;
    };
    const std::vector<Caso> casos = {
        {"vencido", "dbx-vencido", int64_t(1) << 31, 0,
         " - Erro ao obter as informações da conta! Acesse o menu \"Ferramentas/Dropbox\" e verifique se o Zel Backup "
         "está vinculado ao DropBox."},
        {"cheio", kDireto, 1000, 1000, "\"ana@exemplo.com.br/Cheio/\"! Sem espaço disponível."},
        {"sem alocacao", kDireto, -1, 0, "\"ana@exemplo.com.br/Cheio/\"! Falha de conexão com o serviço do Dropbox."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Nuvem().DefineEspacoDropbox(caso.alocado, caso.usado);
        const int tarefa = CriaTarefa(1);
        const int dropbox = InsereDropbox(tarefa, "/Cheio/", kConta, caso.token);
        const int drive = InsereGoogle(tarefa, "Backups/", "ana.drive", kTokenGoogle, "pasta-cheio");
        EXPECT_EQ(Roda(tarefa), 1) << Painel().TextoLog();
        EXPECT_TRUE(TemLinha(caso.linha)) << Painel().TextoLog();
        EXPECT_FALSE(Nuvem().ArquivosDropbox().count("/Cheio/" + Ultimo() + ".rar"));
        EXPECT_TRUE(CopiasRegistradas(dropbox).empty());
        EXPECT_EQ(CopiasRegistradas(drive), std::vector<std::string>{Ultimo() + ".rar"});
        EXPECT_TRUE(TemLinha("Fim das cópias em nuvem: 1 erros."));
        SemSegredos();
    }
}

// A destination whose account is gone from this computer (removed, or never set) is one error with its line each;
// the other destinations still get the archive.
TEST_F(DropboxDriveTeste, DestinoSemContaEUmErroComSuaLinha) {
    const int tarefa = CriaTarefa(0);
    banco_.Executa("insert into tb_tarefas_destinos_nuvem (id_tarefa, id_nuvem, destino, id_dropbox_conta) "
                   "values (?, 0, '/Removida/', 999)",
                   {tarefa});
    InsereNuvem(tarefa, 3, "/SemConta");
    const int drive = InsereGoogle(tarefa, "Backups/", "ana.drive", kTokenGoogle, "pasta-sem-conta");

    EXPECT_EQ(Roda(tarefa), 2) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Erro no envio à nuvem Dropbox \"/Removida/\": a conta do destino não foi encontrada "
                         "neste computador."))
        << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Erro no envio à nuvem OneDrive \"/SemConta\": a conta do destino não foi encontrada "
                         "neste computador."))
        << Painel().TextoLog();
    EXPECT_TRUE(TemLinha("Fim das cópias em nuvem: 2 erros."));
    EXPECT_EQ(CopiasRegistradas(drive), std::vector<std::string>{Ultimo() + ".rar"});
}

TEST_F(DropboxDriveTeste, GoogleDriveGuardaOIdERemovePorEle) {
    Nuvem().AcrescentaArquivoDrive("g-velho", "velho.rar");
    const int tarefa = CriaTarefa(1);
    const int linha = InsereGoogle(tarefa, "Minha Pasta/", "ana.drive", kTokenGoogle, "pasta-1");
    InsereCopia(tarefa, linha, "velho.rar", "g-velho");

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    std::string id;
    for (const auto& [chave, arquivo] : Nuvem().ArquivosDrive())
        if (arquivo.nome == Ultimo() + ".rar" && arquivo.pais == std::vector<std::string>{"pasta-1"}) {
            EXPECT_TRUE(id.empty()) << "enviado duas vezes";
            id = chave;
            EXPECT_EQ(arquivo.conteudo, LeArquivo(ArquivoLocal()));
        }
    ASSERT_FALSE(id.empty()) << Painel().TextoLog();
    EXPECT_FALSE(Nuvem().ArquivosDrive().count("g-velho"));
    EXPECT_TRUE(TemLinha(" - Enviando arquivo ao Google Drive para o destino: \"ana.driveMinha Pasta/\""));
    EXPECT_TRUE(TemLinha(" - Arquivo enviado ao Google Drive para o destino: \"ana.driveMinha Pasta/\""));
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido do Google Drive: \"velho.rar\""));
    EXPECT_EQ(CopiasRegistradas(linha), std::vector<std::string>{Ultimo() + ".rar"});
    EXPECT_EQ(banco_.Escalar("select google_file_id from tb_tarefas_arquivos where id_tarefa_destino_nuvem = ?",
                             {linha})
                  .AsString(),
              id);
    SemSegredos();
}

TEST_F(DropboxDriveTeste, GoogleDriveSemProgramaOuComTokenRecusadoEUmErro) {
    const int tarefa = CriaTarefa(1);
    const int recusado = InsereGoogle(tarefa, "X/", "ana.drive", "gd-token-errado", "pasta-2");
    ASSERT_EQ(Roda(tarefa), 1) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Erro no envio ao Google Drive para o destino: \"ana.driveX/\" ")) << Painel().TextoLog();
    EXPECT_TRUE(CopiasRegistradas(recusado).empty());

    std::filesystem::remove(Programa() + "zelbackupcloud");
    ASSERT_EQ(Roda(tarefa), 1) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Erro no envio ao Google Drive para o destino: \"ana.driveX/\" Executável "
                         "zelbackupcloud.exe não encontrado."));
}

}  // namespace
}  // namespace zel::teste
