// Every path of the vendor service, reached through HttpPost as the programs reach it.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>

#include "support/peer_https.h"
#include "platform/seams.h"
#include "shared/json.h"
#include "shared/settings.h"
#include "shared/web_api.h"
#include "support/vendor_server.h"

namespace zel::teste {
namespace {

using nlohmann::json;

// Parses without exceptions: a reply that is not JSON, such as a connection error, becomes a
// discarded value and fails the check with the path and the raw text in the message. EXPECT is
// used because an ASSERT cannot leave a function that returns a value.
json Posta(const ServidorVendedor& servidor, const std::string& caminho, const std::vector<std::string>& campos) {
    std::string resposta;
    HttpPost(servidor.AcessoCliente(), caminho, campos, resposta);
    const json j = json::parse(resposta, nullptr, false);
    EXPECT_TRUE(j.is_object()) << caminho << ": " << resposta;
    return j;
}

// "success" is the text "true", not a JSON boolean. The error field has to be present and null;
// leaving it out counts as a failure.
void EsperaSucesso(const json& j) {
    EXPECT_EQ(j.value("success", ""), "true") << j.dump();
    EXPECT_TRUE(j.contains("error") && j["error"].is_null()) << j.dump();
}

// The ASSERT guards the line after it, because reading the error as a string would throw on
// another type. It leaves only this helper, so the calling test goes on.
void EsperaErro(const json& j) {
    EXPECT_EQ(j.value("success", ""), "false") << j.dump();
    ASSERT_TRUE(j.contains("error") && j["error"].is_string()) << j.dump();
    EXPECT_FALSE(j["error"].get<std::string>().empty());
}

// One path that writes a row: the table it fills and the fields it requires. Each field name is
// also the name of its column, which lets the tests compare form and row without a second list.
struct Gravacao {
    std::string caminho;
    std::string tabela;
    std::vector<std::string> campos;
};

// Drives both the test that stores every field and the one that leaves each out, so a field added
// here is covered by both.
const std::vector<Gravacao> kGravacoes{
    {"apiexception/add", "excecoes", {"sys", "computador", "mac", "formulario", "exception", "versao"}},
    {"apitarefas/sync", "tarefas_sync", {"sys", "ConteudoJSON", "agendamentos"}},
    {"apicomputadorlog/add",
     "computador_log",
     {"sys", "computador", "log", "tarefa", "tipo_execucao", "horario", "dia", "sucesso", "versao", "id_tarefa",
      "erros_oa", "erros_ob", "erros_of", "erros_c", "erros_dp", "erros_df", "erros_dn", "erros_ea", "erros_ed",
      "mac"}},
    {"service/start", "servico_inicio", {"computador", "mac"}},
};

class ServicoTest : public ComServidorVendedor<> {};

TEST_F(ServicoTest, CaminhosDeGravacaoGuardamCadaCampo) {
    for (const auto& g : kGravacoes) {
        SCOPED_TRACE(g.caminho);
        std::vector<std::string> campos;
        // Distinct values, with characters that must survive the trip.
        for (const auto& c : g.campos) campos.push_back(c + "=" + c + " é&=\r\n'; DROP TABLE x; --");
        // Taken before the post, so the check is growth by one and does not depend on what the
        // table already holds.
        const size_t antes = servidor_->Linhas(g.tabela).linhas.size();
        const json j = Posta(*servidor_, g.caminho, campos);
        EsperaSucesso(j);
        // This path alone among the table's entries is expected to return something in info.
        if (g.caminho == "apicomputadorlog/add") {
            EXPECT_FALSE(j.value("info", "").empty());
        }

        const auto linhas = servidor_->Linhas(g.tabela);
        // Stops here when no row was added, since back() would otherwise return an older row or
        // read an empty list.
        ASSERT_EQ(linhas.linhas.size(), antes + 1);
        const auto& ultima = linhas.linhas.back();
        for (const auto& c : g.campos) {
            // A negative index stands for a missing column and has to be ruled out before it is
            // used as a subscript.
            ASSERT_GE(linhas.Coluna(c), 0) << c;
            // The same text that was posted, including the accent, the separators, the line end
            // and the quote; the SQL in it must end up stored as plain data.
            EXPECT_EQ(ultima[linhas.Coluna(c)].AsString(), c + " é&=\r\n'; DROP TABLE x; --");
        }
        // Not among the posted fields: the service fills in the time of receipt itself.
        EXPECT_FALSE(ultima[linhas.Coluna("recebido_em")].AsString().empty());
    }
}

TEST_F(ServicoTest, CampoObrigatorioAusenteNaoGravaNada) {
    for (const auto& g : kGravacoes) {
        const size_t antes = servidor_->Linhas(g.tabela).linhas.size();
        // Leaves out one field per request. For computador_log this makes 20 requests with 19
        // fields each, so a check that covers just some of the fields is noticed.
        for (size_t falta = 0; falta < g.campos.size(); ++falta) {
            SCOPED_TRACE(g.caminho + " sem " + g.campos[falta]);
            std::vector<std::string> campos;
            for (size_t i = 0; i < g.campos.size(); ++i)
                if (i != falta) campos.push_back(g.campos[i] + "=v");
            const json j = Posta(*servidor_, g.caminho, campos);
            EsperaErro(j);
            // The message has to name the absent field, so the sender can tell which one is wrong.
            EXPECT_NE(j["error"].get<std::string>().find(g.campos[falta]), std::string::npos);
        }
        // Compared once after all the omissions: a single row written by any of them would show
        // here.
        EXPECT_EQ(servidor_->Linhas(g.tabela).linhas.size(), antes) << g.caminho;
    }
}

TEST_F(ServicoTest, CampoVazioEAceito) {
    // A computer without network adapters sends mac empty.
    EsperaSucesso(Posta(*servidor_, "service/start", {"computador=123", "mac="}));
    const auto linhas = servidor_->Linhas("servico_inicio");
    ASSERT_FALSE(linhas.linhas.empty());
    EXPECT_EQ(linhas.linhas.back()[linhas.Coluna("computador")].AsString(), "123");
    // An empty value is stored as it came; what the service refuses is a field that is not in the
    // form at all.
    EXPECT_EQ(linhas.linhas.back()[linhas.Coluna("mac")].AsString(), "");
}

TEST_F(ServicoTest, VersaoEBucketConfigurados) {
    json j = Posta(*servidor_, "apiversao/get", {"id=3", "versao_atual=3.0.0.1"});
    EsperaSucesso(j);
    EXPECT_EQ(j.value("versao", ""), padrao::kVersao);
    EXPECT_EQ(j.value("urlzip", ""), padrao::kUrlZip);
    EXPECT_EQ(j.value("url", ""), padrao::kUrl);

    std::string resposta;
    // Posts directly because the raw reply is needed: the rest of this test reads it with
    // GetJSONValue, as the programs do.
    HttpPost(servidor_->AcessoCliente(), "cloud/getbucket", {"computador=123", "mac=AA-BB-CC-DD-EE-FF"}, resposta);
    // Starts with a text of its own, so the "null" expected below must come from the reply.
    std::string erro = "x", bucket;
    GetJSONValue(resposta, "error", erro);
    GetJSONValue(resposta, "bucket", bucket);
    // GetJSONValue gives a JSON null as the text "null", unlike an absent key, which gives an
    // empty text.
    EXPECT_EQ(erro, "null");
    // The bucket is a nested object, handed over as JSON text that has to be parsed a second time.
    const json b = json::parse(bucket);
    EXPECT_EQ(b.value("bucket", ""), padrao::kBucket);
    EXPECT_EQ(b.value("region", ""), padrao::kRegion);
    EXPECT_EQ(b.value("accesskeyid", ""), padrao::kAccessKeyId);
    EXPECT_EQ(b.value("secretaccesskey", ""), padrao::kSecretAccessKey);
    EXPECT_EQ(b.value("cota_disponivel", ""), padrao::kCotaDisponivel);
}

TEST(ServicoSemDados, SemVersaoOuBucketRespondeErroESemCotaDaNulo) {
    ServidorVendedor semVersao(std::map<std::string, std::string>{{"versao", ""}, {"bucket", ""}});
    EsperaErro(Posta(semVersao, "apiversao/get", {"id=3", "versao_atual=3.0.0.1"}));
    EsperaErro(Posta(semVersao, "cloud/getbucket", {"computador=1", "mac="}));

    ServidorVendedor semCota(std::map<std::string, std::string>{{"cota_disponivel", ""}});
    const json j = Posta(semCota, "cloud/getbucket", {"computador=1", "mac="});
    EsperaSucesso(j);
    // The quota is optional: without it the bucket is still delivered, and the field says null
    // instead of turning the reply into an error.
    EXPECT_TRUE(j["bucket"]["cota_disponivel"].is_null()) << j.dump();
}

TEST_F(ServicoTest, ContasDoClienteSoComEmailEChaveCorretos) {
    using namespace padrao;
    const std::string email = std::string("email=") + kEmail;
    const std::string chave = std::string("chave=") + kChave;
    // The accounts are compared as JSON arrays, so the order of the two Dropbox entries counts.
    // json::array is spelled out so that a list with a single account remains an array.
    const std::vector<std::pair<std::string, json>> esperado{
        {"dropbox", json::array({{{"conta", kDropboxConta1}, {"token", kDropboxToken1}},
                                 {{"conta", kDropboxConta2}, {"token", kDropboxToken2}}})},
        {"gdrive", json::array({{{"conta", kGdriveConta}, {"token", kGdriveToken}}})},
        {"onedrive", json::array({{{"conta", kOnedriveConta}, {"token", kOnedriveToken}}})},
    };
    for (const auto& [provedor, contas] : esperado) {
        SCOPED_TRACE(provedor);
        const std::string caminho = provedor + "/check";
        const json j = Posta(*servidor_, caminho, {"computador=1", email, chave, "mac="});
        EsperaSucesso(j);
        EXPECT_EQ(j["info"]["contas"], contas);

        // A wrong key, the right key with one more character, another e-mail, an empty key and no
        // key at all. The second would pass if the comparison stopped at the length of the stored
        // key.
        const std::vector<std::vector<std::string>> recusados{
            {"computador=1", email, "chave=chave-errada", "mac="},
            {"computador=1", email, std::string("chave=") + kChave + "x", "mac="},
            {"computador=1", "email=outro@exemplo.com.br", chave, "mac="},
            {"computador=1", email, "chave=", "mac="},
            {"computador=1", email, "mac="},
        };
        for (const auto& campos : recusados) {
            const json r = Posta(*servidor_, caminho, campos);
            EsperaErro(r);
            // A refusal must not carry the account list along with its error.
            EXPECT_FALSE(r.contains("info"));
        }
    }
}

// A provider's OAuth token address: records the form and answers what the test sets.
class ProvedorOAuth {
public:
    // Registers the route before starting the peer. The handler works on members of this object
    // through the captured pointer, so the lock is held while it counts the call, keeps the form
    // and reads the prepared answer.
    ProvedorOAuth() {
        peer_.Servidor().Post("/oauth2/token", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            ++chamadas_;
            // Drops the previous form, so Recebidos shows the last call alone and no field left
            // over from an earlier one.
            recebidos_.clear();
            for (const auto& [k, v] : req.params) recebidos_[k] = v;
            res.status = status_;
            res.set_content(resposta_, "application/json");
        });
        peer_.Inicia();
    }
    // Holds for the calls that follow, until it is set again. Status and body change under one
    // lock, so a request cannot see half of the change.
    void Responde(int status, const std::string& corpo) {
        std::lock_guard lock(mutex_);
        status_ = status;
        resposta_ = corpo;
    }
    std::string Url() const { return peer_.Url() + "oauth2/token"; }
    int Chamadas() {
        std::lock_guard lock(mutex_);
        return chamadas_;
    }
    std::map<std::string, std::string> Recebidos() {
        std::lock_guard lock(mutex_);
        return recebidos_;
    }

private:
    PeerHttps peer_;
    std::mutex mutex_;
    int status_ = 200;
    std::string resposta_;
    int chamadas_ = 0;
    std::map<std::string, std::string> recebidos_;
};

class TrocaTokenTest : public ::testing::Test {
protected:
    // Points both providers at the same fake address but gives them different credentials, so a
    // mix-up between the two shows in the form received. Only onedrive has a scope.
    TrocaTokenTest()
        : servidor_({{"dropbox.url_token", provedor_.Url()},
                     {"dropbox.client_id", "id-dropbox"},
                     {"dropbox.client_secret", "segredo-dropbox"},
                     {"onedrive.url_token", provedor_.Url()},
                     {"onedrive.client_id", "id-onedrive"},
                     {"onedrive.client_secret", "segredo-onedrive"},
                     {"onedrive.escopo", "offline_access Files.ReadWrite"}}) {}

    json Troca(const std::string& caminho, const std::string& token) {
        return Posta(servidor_, caminho, {"conta=ana@exemplo.com.br", "computador=1", "mac=", "token=" + token});
    }

    // Must stay declared before servidor_: members are built in this order, and the settings of
    // the service need the address of a provider that is already running.
    ProvedorOAuth provedor_;
    ServidorVendedor servidor_;
};

TEST_F(TrocaTokenTest, DropboxSemNovoRefreshDevolveOGuardado) {
    provedor_.Responde(200, R"({"access_token":"sl.novo","token_type":"bearer","expires_in":14400})");
    const json j = Troca("dropbox/dropboxgetaccesstoken", "refresh-guardado");
    EsperaSucesso(j);
    EXPECT_EQ(j.value("access_token", ""), "sl.novo");
    // The provider sent no refresh token, so the one from the request is returned; a client that
    // saves what it receives would otherwise lose its access.
    EXPECT_EQ(j.value("refresh_token", ""), "refresh-guardado");
    const std::map<std::string, std::string> esperado{{"grant_type", "refresh_token"},
                                                      {"refresh_token", "refresh-guardado"},
                                                      {"client_id", "id-dropbox"},
                                                      {"client_secret", "segredo-dropbox"}};
    // Compares the whole form, so an extra field such as the account or a scope would fail the
    // test too.
    EXPECT_EQ(provedor_.Recebidos(), esperado);
}

TEST_F(TrocaTokenTest, OnedriveComNovoRefreshEEscopo) {
    provedor_.Responde(200, R"({"access_token":"eyJ.novo","refresh_token":"refresh-novo","expires_in":3600})");
    const json j = Troca("onedrive/onedrivegetaccesstoken", "refresh-antigo");
    EsperaSucesso(j);
    EXPECT_EQ(j.value("access_token", ""), "eyJ.novo");
    // When the provider does send a new refresh token, it takes the place of the old one in the
    // reply.
    EXPECT_EQ(j.value("refresh_token", ""), "refresh-novo");
    const auto recebidos = provedor_.Recebidos();
    EXPECT_EQ(recebidos.at("client_id"), "id-onedrive");
    EXPECT_EQ(recebidos.at("client_secret"), "segredo-onedrive");
    EXPECT_EQ(recebidos.at("scope"), "offline_access Files.ReadWrite");
}

TEST_F(TrocaTokenTest, RecusaDoProvedorOuRespostaSemTokenViramErro) {
    // A refusal with its reason, a 200 without an access token, a 200 that is not JSON and an
    // empty 503. The middle two show that the status alone does not decide success.
    const std::vector<std::pair<int, std::string>> respostas{
        {400, R"({"error":"invalid_grant","error_description":"refresh token is malformed"})"},
        {200, R"({"token_type":"bearer"})"},
        {200, "<html>manutenção</html>"},
        {503, ""},
    };
    for (const auto& [status, corpo] : respostas) {
        SCOPED_TRACE(corpo);
        provedor_.Responde(status, corpo);
        const json j = Troca("dropbox/dropboxgetaccesstoken", "refresh-guardado");
        EsperaErro(j);
        // An error may leave the token out or send it empty, but must not carry a filled one.
        EXPECT_FALSE(j.contains("access_token") && !j["access_token"].get<std::string>().empty());
    }
    provedor_.Responde(400, R"({"error":"invalid_grant","error_description":"refresh token is malformed"})");
    // The provider's own error code has to reach the caller inside the message.
    EXPECT_NE(Troca("dropbox/dropboxgetaccesstoken", "x")["error"].get<std::string>().find("invalid_grant"),
              std::string::npos);
}

TEST_F(TrocaTokenTest, SemTokenNaoChamaOProvedor) {
    // The provider would answer with a token, so a call made by mistake would come out as a
    // success and not hide behind another error.
    provedor_.Responde(200, R"({"access_token":"nao-deveria"})");
    // An empty token and a missing one are both refused by the service itself.
    EsperaErro(Troca("dropbox/dropboxgetaccesstoken", ""));
    EsperaErro(Posta(servidor_, "onedrive/onedrivegetaccesstoken", {"conta=a", "computador=1", "mac="}));
    EXPECT_EQ(provedor_.Chamadas(), 0);
}

TEST(TrocaTokenSemConfiguracao, ProvedorNaoConfiguradoOuNaoConfiavel) {
    ProvedorOAuth provedor;
    provedor.Responde(200, R"({"access_token":"nao-deveria"})");
    {
        // Built without provider settings, so there is no token address to call and the exchange
        // ends in an error.
        ServidorVendedor semProvedor;
        EsperaErro(Posta(semProvedor, "dropbox/dropboxgetaccesstoken",
                         {"conta=a", "computador=1", "mac=", "token=t"}));
    }
    // The service checks the provider's certificate against its own roots: without the test CA it refuses.
    ServidorVendedor semCa(std::map<std::string, std::string>{{"ca_certificados", ""}, {"dropbox.url_token", provedor.Url()}});
    const json j = Posta(semCa, "dropbox/dropboxgetaccesstoken", {"conta=a", "computador=1", "mac=", "token=t"});
    EsperaErro(j);
    // The refused certificate ends the connection before the form, with its refresh token, is
    // sent. The block above made no call either, as the count covers both.
    EXPECT_EQ(provedor.Chamadas(), 0);
}

}  // namespace
}  // namespace zel::teste
