// The SigV4 signer against published signatures and against an independent signer (aws4).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cloud/sigv4.h"
#include "support/node_peers.h"

namespace zel::nuvem {
namespace {

using nlohmann::json;

// A file that cannot be opened leaves the text empty, and the parser then throws, so the test
// fails instead of running with no vectors.
json Vetores() {
    std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/tests/cloud/dados/vetores_sigv4.json");
    std::ostringstream texto;
    texto << in.rdbuf();
    return json::parse(texto.str());
}

TEST(AssinaturaSigV4, ConfereComOsExemplosPublicados) {
    const json vetores = Vetores();
    // Without this floor a file cut down to an empty list would pass, since the loop below would
    // check nothing.
    ASSERT_GE(vetores.size(), 7u);
    for (const json& v : vetores) {
        SCOPED_TRACE(v["nome"].get<std::string>());
        RequisicaoAws r;
        r.metodo = v["metodo"];
        r.caminho = v["caminho"];
        for (const json& p : v["consulta"]) r.consulta.emplace_back(p[0], p[1]);
        for (const json& c : v["cabecalhos"]) r.cabecalhos.emplace_back(c[0], c[1]);
        // The vectors store the body as text; the signer takes only its hash in hexadecimal.
        r.hashCorpo = Sha256Hex(v["corpo"].get<std::string>());
        const CredenciaisAws credenciais{v["chaveId"], v["segredo"], v["regiao"], v["servico"]};
        EXPECT_EQ(CabecalhoAutorizacao(r, credenciais), v["autorizacao"].get<std::string>());
    }
}

// Parameters come out sorted by name and headers are lower-cased, sorted and stripped of extra
// blanks, so "  a   b  " becomes "a b". The string is compared whole because one different byte
// changes the signature.
TEST(AssinaturaSigV4, RequisicaoCanonicaDeParametroSemValorEFormaOrdenada) {
    RequisicaoAws r;
    r.metodo = "PUT";
    r.caminho = "/b/arq.rar";
    // Given out of order on purpose: the result must be partNumber, uploadId, uploads, as "I"
    // sorts before "s". The parameter with no value keeps its equals sign, "uploads=".
    r.consulta = {{"uploadId", "a/b+c="}, {"partNumber", "2"}, {"uploads", ""}};
    r.cabecalhos = {{"X-Amz-Date", "20240102T030405Z"}, {"Host", "b.s3.eu-west-1.amazonaws.com"},
                    {"My-Header", "  a   b  "}};
    // The hash of an empty body is still the last line of the canonical request; it is the e3b0...
    // value expected below.
    r.hashCorpo = Sha256Hex("");
    EXPECT_EQ(RequisicaoCanonica(r),
              "PUT\n/b/arq.rar\npartNumber=2&uploadId=a%2Fb%2Bc%3D&uploads=\n"
              "host:b.s3.eu-west-1.amazonaws.com\nmy-header:a b\nx-amz-date:20240102T030405Z\n\n"
              "host;my-header;x-amz-date\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The first request has a host and no date, the second a date and no host, so each refusal is
// proved by itself.
TEST(AssinaturaSigV4, SemDataOuHostRecusaAssinar) {
    RequisicaoAws r{"GET", "/", {}, {{"host", "h"}}, Sha256Hex("")};
    EXPECT_THROW(CabecalhoAutorizacao(r, {"k", "s", "us-east-1", "s3"}), std::invalid_argument);
    r.cabecalhos = {{"x-amz-date", "20240102T030405Z"}};
    EXPECT_THROW(CabecalhoAutorizacao(r, {"k", "s", "us-east-1", "s3"}), std::invalid_argument);
}

TEST(AssinaturaSigV4, CodificacaoDeCaminhoEConsulta) {
    // The flag keeps "/" as a separator in paths; without it, as for query values, "/" becomes
    // %2F. Blanks turn into %20 and "+" into %2B, and accented letters are encoded byte by byte in
    // UTF-8.
    EXPECT_EQ(CodificaUri("PC 1/Cópias/a+b~_.-.rar", true), "PC%201/C%C3%B3pias/a%2Bb~_.-.rar");
    EXPECT_EQ(CodificaUri("a/b", false), "a%2Fb");
    // 1704153600 is midnight UTC of 2 January 2024; the 11045 seconds left are 3 h, 4 min and 5 s.
    EXPECT_EQ(DataAmz(1704164645), "20240102T030405Z");
}

// Requests as the S3 client builds them; aws4 must compute the same Authorization for each.
struct CasoCruzado {
    const char* nome;
    const char* metodo;
    // Already percent-encoded, unlike the names and values of the query, which are raw and encoded
    // by whoever uses them.
    const char* caminho;
    std::vector<std::pair<std::string, std::string>> consulta;
    const char* corpo;
};

TEST(AssinaturaSigV4, ConfereComAssinanteIndependente) {
    const std::vector<CasoCruzado> casos{
        {"listar buckets", "GET", "/", {}, ""},
        {"iniciar envio em partes", "POST", "/zel-bkp/PC01/tarefa_FULL_.rar", {{"uploads", ""}}, ""},
        {"enviar parte", "PUT", "/zel-bkp/PC01/tarefa_FULL_.rar", {{"uploadId", "2~Xy/z+w=="}, {"partNumber", "10"}}, "dados"},
        {"concluir", "POST", "/zel-bkp/a.rar", {{"uploadId", "abc"}}, "<CompleteMultipartUpload/>"},
        {"listar pastas", "GET", "/zel-bkp", {{"list-type", "2"}, {"delimiter", "/"}, {"continuation-token", "1/a b"}}, ""},
        {"chave com acentos e blanks", "DELETE", "/zel-bkp/C%C3%B3pias%20de%20seguran%C3%A7a/a%2Bb%21.rar", {}, ""},
    };
    const CredenciaisAws credenciais{"AKIATESTE0000000001", "segredo/teste+0000000000000000000000001", "eu-west-1", "s3"};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        RequisicaoAws r;
        r.metodo = caso.metodo;
        r.caminho = caso.caminho;
        r.consulta = caso.consulta;
        r.hashCorpo = Sha256Hex(caso.corpo);
        // The body's hash travels as a signed header, which is why the request handed to the other
        // signer below needs no body field.
        r.cabecalhos = {{"host", "127.0.0.1:9000"}, {"x-amz-content-sha256", r.hashCorpo},
                        {"x-amz-date", "20240102T030405Z"}};
        // The other signer gets the query inside the path. It keeps the order of the case, so
        // uploadId stands before partNumber and both signers have to reach the sorted form by
        // themselves.
        std::string query;
        // A parameter without a value is written bare, "?uploads", while the canonical form holds
        // "uploads="; the signatures agree only if both sides treat the two as equal.
        for (const auto& [nome, valor] : caso.consulta)
            query += (query.empty() ? "?" : "&") + CodificaUri(nome, false) + (valor.empty() ? "" : "=" + CodificaUri(valor, false));
        json pedido{{"metodo", caso.metodo},
                    {"caminho", std::string(caso.caminho) + query},
                    {"cabecalhos", json::object()},
                    {"servico", "s3"},
                    {"regiao", credenciais.regiao},
                    {"chaveId", credenciais.chaveId},
                    {"segredo", credenciais.segredo}};
        for (const auto& [nome, valor] : r.cabecalhos) pedido["cabecalhos"][nome] = valor;
        EXPECT_EQ(CabecalhoAutorizacao(r, credenciais), teste::ExecutaNode("assina_aws4.js", {pedido.dump()}));
    }
}

}  // namespace
}  // namespace zel::nuvem
