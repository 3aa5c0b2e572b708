// The cloud transfer program run from a program folder whose settings point at local Google Drive, Dropbox and
// vendor service peers.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "support/cloud_peers.h"
#include "support/program_folder.h"
#include "support/vendor_server.h"

namespace zel::teste {
namespace {

using nlohmann::json;

// The Google token and the two Dropbox access tokens are the ones the peer is told to accept. The
// refresh token is not among them: it is good only for the exchange, which yields kAcessoTrocado.
constexpr const char* kTokenGoogle = "gd-token-ana";
constexpr const char* kTokenDropbox = "dbx-acesso-direto";
constexpr const char* kRefreshDropbox = "dbx-refresh-ana";
constexpr const char* kAcessoTrocado = "dbx-acesso-trocado";
// The piece size the expected request counts rest on: 2 * kPedaco + 1000 bytes make three pieces,
// the last one of 1000 bytes.
constexpr int64_t kPedaco = 8 * 1024 * 1024;

// Each test gets its own peer, program folder and local files. SetUp points every service address
// at that one peer, so its records hold the requests of all services together, in order.
class ProgramaNuvem : public ::testing::Test {
protected:
    void SetUp() override {
        peer_.DefineTokenGoogle(kTokenGoogle);
        peer_.DefineTokensDropbox({kTokenDropbox, kAcessoTrocado});
        peer_.DefineTroca(kRefreshDropbox, kAcessoTrocado);
        pasta_.EscreveConfiguracao({{"url_google", peer_.Url()},
                                    {"url_dropbox_api", peer_.Url()},
                                    {"url_dropbox_content", peer_.Url()},
                                    {"urls_api", peer_.Url()},
                                    {"ca_certificados", Certificados().ca}});
    }

    // Runs the program with the token in its environment; returns its output parsed (stdout only).
    json Executa(const std::vector<std::string>& argumentos, const std::string& token) {
        OpcoesProcesso opcoes;
        opcoes.capturaErros = false;
        // An empty token leaves the variable out of those set here, which is how a test runs the
        // program without one.
        if (!token.empty()) opcoes.ambiente["ZELBACKUPCLOUD_TOKEN"] = token;
        const ResultadoProcesso r = pasta_.Executa("zelbackupcloud", argumentos, opcoes);
        EXPECT_TRUE(r.iniciado);
        saida_ = r.saida;
        // The token must not show up in the output. Searching for an empty string would match at
        // position 0 and fail, so with no token a control character that the JSON cannot hold
        // unescaped is searched instead.
        EXPECT_EQ(saida_.find(token.empty() ? "\x01" : token), std::string::npos) << "token na saída";
        const json j = json::parse(saida_, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << saida_;
        // Exit code and JSON must agree: 0 only with success "true", otherwise 1. The value is a
        // string, not a JSON boolean, and a missing one counts as a failure.
        EXPECT_EQ(r.codigoSaida, j.value("success", "") == "true" ? 0 : 1);
        return j;
    }

    std::string CriaArquivo(const std::string& nome, size_t tamanho) {
        std::string dados(tamanho, '\0');
        // The seed depends only on the size, so a run can be repeated exactly, but two files of
        // one size have equal contents. Pseudo-random bytes make a piece that is lost, repeated or
        // out of place visible in the comparison.
        std::mt19937 gerador(static_cast<unsigned>(tamanho) + 7);
        for (char& c : dados) c = static_cast<char>(gerador());
        std::ofstream(locais_ / nome, std::ios::binary) << dados;
        // Kept under the file's name so that a test can compare what the peer received with what
        // was written.
        conteudo_[nome] = dados;
        return locais_ / nome;
    }

    PeerNuvem peer_;
    PastaProgramaTeste pasta_{{"zelbackupcloud"}};
    PastaTemporaria locais_{"zel_nuvem_locais_"};
    std::map<std::string, std::string> conteudo_;
    // The raw output of the latest run, for the failure messages of the tests.
    std::string saida_;
};

// "Dentro" has p1 as its parent, so a listing of the root must leave it out. The other three must
// come in the order they were added, each with its own id.
TEST_F(ProgramaNuvem, GDriveListaAsSubpastasDeTodasAsPaginas) {
    peer_.AcrescentaPasta({"p1", "Backups", "root"});
    peer_.AcrescentaPasta({"p2", "Cópias", "root"});
    peer_.AcrescentaPasta({"p3", "Antigos", "root"});
    peer_.AcrescentaPasta({"p4", "Dentro", "p1"});
    const json j = Executa({"gdrive", "L", "root"}, kTokenGoogle);
    ASSERT_EQ(j["success"], "true") << saida_;
    std::vector<std::string> nomes;
    for (const json& f : j["info"]["files"]) nomes.push_back(f["name"].get<std::string>() + "=" + f["id"].get<std::string>());
    EXPECT_EQ(nomes, (std::vector<std::string>{"Backups=p1", "Cópias=p2", "Antigos=p3"}));
}

TEST_F(ProgramaNuvem, GDriveEnviaEmPedacosRetomandoDepoisDe503) {
    const std::string caminho = CriaArquivo("tarefa_FULL_.rar", 2 * kPedaco + 1000);
    // The next two uploads are refused, so the program has to ask how much has arrived and go on
    // from there.
    peer_.FalhaProximosEnvios(2);
    const json j = Executa({"gdrive", "U", "tarefa_FULL_.rar", caminho, "p1"}, kTokenGoogle);
    ASSERT_EQ(j["success"], "true") << saida_;
    const auto arquivos = peer_.ArquivosDrive();
    // After an upload, info is the id of the new file as a string; after a listing it is an object
    // with the files.
    const auto it = arquivos.find(j["info"].get<std::string>());
    ASSERT_NE(it, arquivos.end());
    EXPECT_EQ(it->second.nome, "tarefa_FULL_.rar");
    EXPECT_EQ(it->second.pais, std::vector<std::string>{"p1"});
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print some 16 MiB of binary data on a
    // failure.
    EXPECT_TRUE(it->second.conteudo == conteudo_["tarefa_FULL_.rar"]);
    int envios = 0;
    for (const auto& r : peer_.Registros()) {
        // Only the requests that carry pieces or ask for the status count; they must go without
        // the token, even when repeated.
        if (r.linha.rfind("PUT /upload/drive/v3/files", 0) != 0) continue;
        ++envios;
        EXPECT_EQ(r.autorizacao, "") << r.linha;
    }
    EXPECT_EQ(envios, 3 + 2 + 2);  // three pieces, two refused with 503, two status queries after them
}

// A thousand refusals outlast the program's retries, so it must stop by itself, name the status in
// the error and leave no file on the peer.
TEST_F(ProgramaNuvem, GDriveDesisteDeUmaSequenciaDe503) {
    peer_.FalhaProximosEnvios(1000);
    const json j = Executa({"gdrive", "U", "x.rar", CriaArquivo("x.rar", 100), "root"}, kTokenGoogle);
    EXPECT_EQ(j["success"], "false");
    EXPECT_NE(j.value("error", "").find("HTTP 503"), std::string::npos) << saida_;
    EXPECT_TRUE(peer_.ArquivosDrive().empty());
}

TEST_F(ProgramaNuvem, GDriveEnviaArquivoPequenoEVazio) {
    // The two edges below one piece: an empty file has no bytes to send yet must exist on the peer
    // afterwards, and 1500 bytes fit in a single piece.
    for (size_t tamanho : {size_t{0}, size_t{1500}}) {
        const std::string nome = "a" + std::to_string(tamanho) + ".rar";
        const json j = Executa({"gdrive", "U", nome, CriaArquivo(nome, tamanho), "root"}, kTokenGoogle);
        ASSERT_EQ(j["success"], "true") << saida_;
        EXPECT_TRUE(peer_.ArquivosDrive().at(j["info"].get<std::string>()).conteudo == conteudo_[nome]);
    }
}

TEST_F(ProgramaNuvem, GDriveRemoveComIdCodificadoNoCaminho) {
    peer_.AcrescentaArquivoDrive("a/b c", "velho.rar");
    const json j = Executa({"gdrive", "D", "a/b c", "", ""}, kTokenGoogle);
    EXPECT_EQ(j["success"], "true") << saida_;
    EXPECT_TRUE(peer_.ArquivosDrive().empty());
    // The id has to stay one path element. Sent as it is, its "/" would split it and the request
    // would name another resource.
    EXPECT_EQ(peer_.Registros().back().linha, "DELETE /drive/v3/files/a%2Fb%20c");
}

TEST_F(ProgramaNuvem, FalhasDoGoogleDriveSaoRelatadas) {
    struct Caso {
        const char* nome;
        std::vector<std::string> argumentos;
        std::string token;
        // A part of the expected error text, enough to tell that the run failed for the reason of
        // its case and not for another.
        const char* trecho;
    };
    const std::vector<Caso> casos{
        {"token recusado", {"gdrive", "L", "root"}, "token-errado", "HTTP 401"},
        {"arquivo inexistente no Drive", {"gdrive", "D", "nao-existe", "", ""}, kTokenGoogle, "File not found"},
        {"arquivo local ausente", {"gdrive", "U", "x.rar", "/nao/existe/x.rar", "root"}, kTokenGoogle, "/nao/existe/x.rar"},
        {"sem token", {"gdrive", "L", "root"}, "", "ZELBACKUPCLOUD_TOKEN"},
        {"operação desconhecida", {"gdrive", "X", "root"}, kTokenGoogle, "Uso:"},
        {"redirecionamento não seguido", {"gdrive", "D", "redireciona", "", ""}, kTokenGoogle, "HTTP 302"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const json j = Executa(caso.argumentos, caso.token);
        EXPECT_EQ(j["success"], "false");
        EXPECT_NE(j.value("error", "").find(caso.trecho), std::string::npos) << saida_;
    }
    // The peer's records pile up over all the cases, so one pass at the end shows that no deletion
    // was repeated at the redirect's target.
    for (const auto& r : peer_.Registros()) EXPECT_NE(r.linha, "DELETE /coletor");
}

// The peer accepts this token as it is, so no exchange may take place even though account,
// computer and MAC are given. The trailing slash of the folder must not be doubled in the final
// path.
TEST_F(ProgramaNuvem, DropboxEnviaComTokenDiretoNaPastaAcentuada) {
    const std::string caminho = CriaArquivo("Cópia.rar", 3000);
    const json j = Executa({"dropbox", "U", "Cópia.rar", caminho, "/Backups/Ações/", "ana@exemplo.com.br", "123", "aa:bb"},
                           kTokenDropbox);
    ASSERT_EQ(j["success"], "true") << saida_;
    EXPECT_TRUE(peer_.ArquivosDropbox().at("/Backups/Ações/Cópia.rar") == conteudo_["Cópia.rar"]);
    EXPECT_TRUE(peer_.Trocas().empty());
}

TEST_F(ProgramaNuvem, DropboxTrocaOTokenESobeEmSessaoRetomandoNaPosicaoCerta) {
    // 25165829 bytes: three full pieces and a rest of 5, too much for one request of kPedaco. The
    // folder is given without slashes and must still end up as "/Backups/".
    const std::string caminho = CriaArquivo("grande.rar", 3 * kPedaco + 5);
    // The peer keeps the piece but its answer is lost. The program repeats it, is refused with the
    // offset the peer has reached, and must continue from there; otherwise the piece would be
    // stored twice or the upload would fail.
    peer_.PerdeRespostaDeUmAnexo();
    const json j = Executa({"dropbox", "U", "grande.rar", caminho, "Backups", "ana@exemplo.com.br", "4242", "aa:bb:cc"},
                           kRefreshDropbox);
    ASSERT_EQ(j["success"], "true") << saida_;
    EXPECT_TRUE(peer_.ArquivosDropbox().at("/Backups/grande.rar") == conteudo_["grande.rar"]);
    const auto trocas = peer_.Trocas();
    ASSERT_EQ(trocas.size(), 1u);
    // One exchange serves the whole upload, and it must pass on the account, computer and MAC
    // exactly as they came in the arguments.
    EXPECT_EQ(trocas[0], (std::map<std::string, std::string>{
                             {"conta", "ana@exemplo.com.br"}, {"computador", "4242"}, {"mac", "aa:bb:cc"}, {"token", kRefreshDropbox}}));
    int inicios = 0, anexos = 0;
    for (const auto& r : peer_.Registros()) {
        if (r.linha == "POST /2/files/upload_session/append_v2") ++anexos;
        if (r.linha == "POST /2/files/upload_session/start") {
            ++inicios;
            // The session must be opened with the token obtained from the exchange, not with the
            // refresh token from the environment.
            EXPECT_EQ(r.autorizacao, std::string("Bearer ") + kAcessoTrocado);
        }
    }
    EXPECT_EQ(inicios, 1);
    EXPECT_EQ(anexos, 3);  // the one whose answer was lost, its repetition refused with the right offset, the next
}

// This token is neither accepted directly nor known to the exchange. One exchange is tried, then
// the program gives up with the account in its message and sends no file.
TEST_F(ProgramaNuvem, DropboxSemAcessoNaoEnvia) {
    const json j = Executa({"dropbox", "U", "x.rar", CriaArquivo("x.rar", 10), "/B/", "ana@exemplo.com.br", "1", "m"},
                           "token-revogado");
    EXPECT_EQ(j["success"], "false");
    EXPECT_NE(j.value("error", "").find("ana@exemplo.com.br"), std::string::npos) << saida_;
    EXPECT_EQ(peer_.Trocas().size(), 1u);
    EXPECT_TRUE(peer_.ArquivosDropbox().empty());
}

}  // namespace
}  // namespace zel::teste
