// The Dropbox account sync against the vendor's account list (served by the cloud peer), called directly and from
// a whole run with a Dropbox destination.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "nuvem_fixture.h"
#include "platform/system.h"
#include "shared/contas_nuvem.h"
#include "support/cloud_peers.h"

namespace zel::teste {
namespace {

constexpr const char* kOutroComputador = "888";
constexpr const char* kDireto = "dbx-acesso-direto";
constexpr const char* kRefresh = "dbx-refresh-ana";
constexpr const char* kTrocado = "dbx-acesso-trocado";

std::string Lista(const std::vector<std::pair<std::string, std::string>>& contas) {
    nlohmann::json lista = nlohmann::json::array();
    for (const auto& [conta, token] : contas) lista.push_back({{"conta", conta}, {"token", token}});
    return nlohmann::json{{"success", "true"}, {"error", nullptr}, {"info", {{"contas", lista}}}}.dump();
}

class DropboxContasTeste : public NuvemTeste {
protected:
    static PeerNuvem& Nuvem() {
        static PeerNuvem peer;
        return peer;
    }

    void SetUp() override {
        NuvemTeste::SetUp();
        Nuvem().DefineTokensDropbox({kDireto, kTrocado});
        Nuvem().DefineTroca(kRefresh, kTrocado);
        Nuvem().DefineRespostaCheckDropbox("");
        UsaProgramaNuvem(Nuvem().Url());
        banco_.Executa("update tb_opcoes set app_versao_email = ?, app_versao_senha = ? where id_computador = ?",
                       {"cliente@exemplo.com.br", "chave-do-cliente", kComputadorCiclo});
        banco_.Executa(
            "insert into tb_opcoes (id_computador, dirtemp, emailsomenteerros, compactacao_compressao, proxy, "
            "proxy_porta, verificarversaoauto, audio) values (?, '/tmp', 'S', 3, 'N', 0, 'N', 'N')",
            {kOutroComputador});
    }

    void InsereConta(const std::string& computador, const std::string& conta, const std::string& token) {
        banco_.Executa("insert into tb_dropbox_contas (id_computador, dropbox_token, dropbox_conta, dropbox_app) "
                       "values (?, ?, ?, 1)",
                       {computador, token, conta});
    }

    // "computador|conta|token|app" of every Dropbox account row, in key order.
    std::vector<std::string> Contas() {
        std::vector<std::string> linhas;
        for (const auto& l : banco_
                                 .Consulta("select id_computador, dropbox_conta, dropbox_token, dropbox_app from "
                                           "tb_dropbox_contas order by id_dropbox_conta")
                                 .linhas)
            linhas.push_back(l[0].AsString() + "|" + l[1].AsString() + "|" + l[2].AsString() + "|" +
                             l[3].AsString());
        return linhas;
    }

    std::string Sincroniza() {
        return DropboxSincroniza(contexto_->ajustes, contexto_->espera, Programa() + kArquivoBancoPrincipal,
                                 kSenhaCiclo, kComputadorCiclo);
    }
};

TEST_F(DropboxContasTeste, ListaVaziaApagaAsContasDesteComputador) {
    InsereConta(kComputadorCiclo, "ana@exemplo.com.br", "t1");
    InsereConta(kComputadorCiclo, "bia@exemplo.com.br", "t2");
    InsereConta(kOutroComputador, "ana@exemplo.com.br", "t3");
    Nuvem().DefineRespostaCheckDropbox(Lista({}));

    EXPECT_EQ(Sincroniza(), "Nenhuma conta encontrada...");
    EXPECT_EQ(Contas(), std::vector<std::string>{"888|ana@exemplo.com.br|t3|1"});
    const auto checks = Nuvem().ChecksDropbox();
    ASSERT_FALSE(checks.empty());
    EXPECT_EQ(checks.back().at("computador"), kComputadorCiclo);
    EXPECT_EQ(checks.back().at("email"), "cliente@exemplo.com.br");
    EXPECT_EQ(checks.back().at("chave"), "chave-do-cliente");
}

// A reply that is not a success changes nothing; its error text (possibly empty) is the result.
TEST_F(DropboxContasTeste, RespostaSemSucessoNaoAlteraNada) {
    InsereConta(kComputadorCiclo, "ana@exemplo.com.br", "t1");
    const std::vector<std::string> antes = Contas();
    const std::vector<std::pair<std::string, std::string>> casos = {
        {R"({"success":"false","error":"E-mail ou chave inválidos.","info":{"contas":[]}})",
         "E-mail ou chave inválidos."},
        {R"({"success":"true","error":"","info":{"contas":[]}})", ""},
        {R"({"success":"true","info":{"contas":[]}})", ""},
        {"<html>erro</html>", ""},
    };
    for (const auto& [resposta, esperado] : casos) {
        SCOPED_TRACE(resposta);
        Nuvem().DefineRespostaCheckDropbox(resposta);
        EXPECT_EQ(Sincroniza(), esperado);
        EXPECT_EQ(Contas(), antes);
    }
}

// The first entry fails the direct check and the exchange; the second passes through the exchange; an entry
// without a token is skipped. Only the accepted account is kept, with the site's token.
TEST_F(DropboxContasTeste, ContaAceitaFicaEAsOutrasSaoApagadas) {
    InsereConta(kComputadorCiclo, "velho@exemplo.com.br", "t-velho");
    InsereConta(kComputadorCiclo, "ana@exemplo.com.br", "t-antigo");
    InsereConta(kComputadorCiclo, "carla@exemplo.com.br", "t-carla");
    InsereConta(kOutroComputador, "velho@exemplo.com.br", "t-outro");
    Nuvem().DefineRespostaCheckDropbox(Lista(
        {{"velho@exemplo.com.br", "dbx-vencido"}, {"ana@exemplo.com.br", kRefresh}, {"carla@exemplo.com.br", ""}}));

    EXPECT_EQ(Sincroniza(), "3 contas sincronizadas.");
    EXPECT_EQ(Contas(), (std::vector<std::string>{"777|ana@exemplo.com.br|dbx-refresh-ana|1",
                                                  "888|velho@exemplo.com.br|t-outro|1"}));
}

TEST_F(DropboxContasTeste, NenhumaContaAceitaNaoApagaNada) {
    InsereConta(kComputadorCiclo, "ana@exemplo.com.br", "t-antigo");
    Nuvem().DefineRespostaCheckDropbox(Lista({{"velho@exemplo.com.br", "dbx-vencido"}}));
    EXPECT_EQ(Sincroniza(), "1 contas sincronizadas.");
    EXPECT_EQ(Contas(), std::vector<std::string>{"777|ana@exemplo.com.br|t-antigo|1"});
}

// A run with a Dropbox row syncs first: a new account of the site is inserted (dropbox_app 3) and the row's own
// account, listed with the same token, is sent to as before. The result text is not shown.
TEST_F(DropboxContasTeste, ExecucaoComDropboxSincronizaAntesDoEnvio) {
    const int tarefa = CriaTarefa(0);
    InsereDropbox(tarefa, "/Backups/", "ana@exemplo.com.br", kDireto);
    Nuvem().DefineRespostaCheckDropbox(Lista({{"ana@exemplo.com.br", kDireto}, {"bia@exemplo.com.br", kDireto}}));
    const size_t checksAntes = Nuvem().ChecksDropbox().size();

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(Nuvem().ChecksDropbox().size(), checksAntes + 1);
    EXPECT_EQ(Contas(), (std::vector<std::string>{"777|ana@exemplo.com.br|dbx-acesso-direto|3",
                                                  "777|bia@exemplo.com.br|dbx-acesso-direto|3"}));
    EXPECT_TRUE(Nuvem().ArquivosDropbox().count("/Backups/" + Ultimo() + ".rar"));
    EXPECT_EQ(Painel().TextoLog().find("contas sincronizadas"), std::string::npos);

    // Without a Dropbox row there is no sync.
    const int semDropbox = CriaTarefa(0);
    InsereGoogle(semDropbox, "X/", "ana.drive", "gd-token", "pasta-x");
    Roda(semDropbox);
    EXPECT_EQ(Nuvem().ChecksDropbox().size(), checksAntes + 1);
}

}  // namespace
}  // namespace zel::teste
