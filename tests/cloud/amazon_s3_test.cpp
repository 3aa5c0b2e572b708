// libAmazonS3.so loaded from a program folder whose settings point at a local S3 peer that checks signatures.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "cloud/utf16.h"
#include "shared/text.h"
#include "support/node_peers.h"
#include "support/program_folder.h"
#include "support/vendor_server.h"

namespace zel::nuvem {
namespace {

// Drives the S3 library through function pointers looked up by name and checks its replies against
// what the local peer stored or logged. The suite setup starts the peer, writes its address into
// the settings and then loads the library; the helpers turn UTF-8 arguments into UTF-16 and the
// replies back. Peer, program folder and library are shared by the whole suite, so stored objects
// and logged requests carry over from test to test. Tests that store objects therefore use
// different key prefixes, and none assumes an empty bucket.
constexpr const char* kChave = "AKIATESTE0000000001";
constexpr const char* kSegredo = "segredo/teste+0000000000000000000000001";
constexpr const char* kBucket = "zel-bkp";

using Lista = const char16_t* (*)(const char16_t*, const char16_t*, const char16_t*);
using Transferencia = const char16_t* (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                          const char16_t*, const char16_t*);
using ListaPastas = const char16_t* (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*);

// Binary mode keeps the bytes exact. A file that cannot be opened yields an empty string rather
// than an error, so a missing object shows up as a content mismatch.
std::string LeArquivo(const std::string& caminho) {
    std::ifstream in(caminho, std::ios::binary);
    std::ostringstream texto;
    texto << in.rdbuf();
    return texto.str();
}

class BibliotecaS3 : public ::testing::Test {
protected:
    // The order matters: the settings need the peer's address, and they are in place before the
    // library loads. RTLD_NOW makes an unresolved symbol fail here, with the dlerror text, instead
    // of at the first call in some test.
    static void SetUpTestSuite() {
        peer_ = new teste::PeerS3(kChave, kSegredo, "eu-west-1", {kBucket, "outro-bucket"});
        pasta_ = new teste::PastaProgramaTeste({"libAmazonS3.so"});
        EscreveConfiguracao(peer_->Url());
        biblioteca_ = dlopen(pasta_->Arquivo("libAmazonS3.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(biblioteca_, nullptr) << dlerror();
        listaBuckets_ = reinterpret_cast<Lista>(dlsym(biblioteca_, "AmazonS3ListBuckets"));
        envia_ = reinterpret_cast<Transferencia>(dlsym(biblioteca_, "AmazonS3UploadMultipart"));
        remove_ = reinterpret_cast<Transferencia>(dlsym(biblioteca_, "AmazonS3Delete"));
        listaPastas_ = reinterpret_cast<ListaPastas>(dlsym(biblioteca_, "AmazonS3ListFolders"));
        ASSERT_TRUE(listaBuckets_ && envia_ && remove_ && listaPastas_);
    }
    // Runs even when the setup stopped halfway, hence the null check before dlclose; delete
    // accepts null. The library goes before the folder it was loaded from.
    static void TearDownTestSuite() {
        if (biblioteca_) dlclose(biblioteca_);
        delete pasta_;
        delete peer_;
    }
    static void EscreveConfiguracao(const std::string& urlS3) {
        pasta_->EscreveConfiguracao({{"url_s3", urlS3}, {"ca_certificados", teste::Certificados().ca}});
    }

    // The Utf16 temporaries live until the end of the full expression, so the pointers stay valid
    // through the call and the conversion of its result. The returned pointer is not freed here.
    static std::string Envia(const std::string& pasta, const std::string& arquivo, const std::string& regiao = "EU",
                             const std::string& segredo = kSegredo) {
        return Utf8(envia_(Utf16(kChave).c_str(), Utf16(segredo).c_str(), Utf16(regiao).c_str(), Utf16(kBucket).c_str(),
                           Utf16(pasta).c_str(), Utf16(arquivo).c_str()));
    }
    static std::string Remove(const std::string& pasta, const std::string& nome, const std::string& segredo = kSegredo) {
        return Utf8(remove_(Utf16(kChave).c_str(), Utf16(segredo).c_str(), u"EU", Utf16(kBucket).c_str(),
                            Utf16(pasta).c_str(), Utf16(nome).c_str()));
    }
    // Throws, and so fails the test, when the reply is not JSON, lacks the member or holds
    // something other than a string: "success" has to be the text "true" or "false", not a JSON
    // boolean.
    static std::string Membro(const std::string& resposta, const std::string& nome) {
        return nlohmann::json::parse(resposta).at(nome).get<std::string>();
    }
    // The stored object as s3rver keeps it.
    static std::string Objeto(const std::string& chave) {
        // For the key "backup/a.rar" this reads dados/zel-bkp/backup/a.rar._S3rver_object under
        // the peer's folder.
        return LeArquivo(peer_->Pasta() + "dados/" + kBucket + "/" + chave + "._S3rver_object");
    }
    static bool Existe(const std::string& chave) {
        return std::ifstream(peer_->Pasta() + "dados/" + kBucket + "/" + chave + "._S3rver_object").good();
    }
    // The size seeds the generator, so equal sizes give equal bytes on each run, whatever the
    // name. The pseudo-random content makes swapped or repeated parts visible in a comparison.
    std::string CriaArquivo(const std::string& nome, size_t tamanho) {
        std::string dados(tamanho, '\0');
        std::mt19937 gerador(static_cast<unsigned>(tamanho));
        for (char& c : dados) c = static_cast<char>(gerador());
        const std::string caminho = locais_ / nome;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to an upload.
        std::ofstream(caminho, std::ios::binary) << dados;
        return caminho;
    }

    static inline teste::PeerS3* peer_ = nullptr;
    static inline teste::PastaProgramaTeste* pasta_ = nullptr;
    static inline void* biblioteca_ = nullptr;
    static inline Lista listaBuckets_ = nullptr;
    static inline Transferencia envia_ = nullptr;
    static inline Transferencia remove_ = nullptr;
    static inline ListaPastas listaPastas_ = nullptr;
    // Not static, unlike the members above: each test gets its own folder, so local file names may
    // repeat between tests.
    teste::PastaTemporaria locais_{"zel_s3_locais_"};
};

TEST_F(BibliotecaS3, ListaOsBucketsDaConta) {
    std::vector<std::string> buckets;
    Split(',', Utf8(listaBuckets_(Utf16(kChave).c_str(), Utf16(kSegredo).c_str(), u"EU")), buckets);
    // Sorted because the order of the returned list is not part of the check.
    std::sort(buckets.begin(), buckets.end());
    EXPECT_EQ(buckets, (std::vector<std::string>{"outro-bucket", kBucket}));
}

TEST_F(BibliotecaS3, EnviaArquivoPequenoNaPastaComNomeAcentuado) {
    const std::string caminho = CriaArquivo("Cópia 1.rar", 1000);
    const std::string resposta = Envia("backup/", caminho);
    EXPECT_EQ(Membro(resposta, "success"), "true") << resposta;
    EXPECT_EQ(Objeto("backup/Cópia 1.rar"), LeArquivo(caminho));
}

TEST_F(BibliotecaS3, ArquivoMaiorQueUmaParteSobeEmPartes) {
    // 16 MiB + 123 = 16,777,339 bytes: two full parts of 8 MiB and a last one of 123 bytes, hence
    // the three PUT requests expected below.
    const std::string caminho = CriaArquivo("grande_FULL_.rar", 2 * 8 * 1024 * 1024 + 123);
    const std::string resposta = Envia("multi/", caminho);
    ASSERT_EQ(Membro(resposta, "success"), "true") << resposta;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 16 MiB strings on a mismatch.
    EXPECT_TRUE(Objeto("multi/grande_FULL_.rar") == LeArquivo(caminho));
    int partes = 0;
    bool iniciou = false, concluiu = false;
    // The log also holds other tests' requests, so each line is matched with its full key. rfind
    // with position 0 is a prefix test, needed because the rest of the query varies. A part sent
    // twice would be counted twice.
    for (const auto& linha : peer_->Requisicoes()) {
        if (linha == "POST /zel-bkp/multi/grande_FULL_.rar?uploads") iniciou = true;
        if (linha.rfind("PUT /zel-bkp/multi/grande_FULL_.rar?partNumber=", 0) == 0) ++partes;
        if (linha.rfind("POST /zel-bkp/multi/grande_FULL_.rar?uploadId=", 0) == 0) concluiu = true;
    }
    EXPECT_TRUE(iniciou);
    EXPECT_EQ(partes, 3);
    EXPECT_TRUE(concluiu);
}

// The calling thread's uploads report each request that carries the file: the part's size first, then its bytes
// up to that size. Another thread's upload, and one after the reports were ended, report nothing.
TEST_F(BibliotecaS3, ProgressoDeCadaParteDoEnvio) {
    using Progresso = void (*)(void*, int64_t);
    using DefineProgresso = void (*)(Progresso, Progresso, void*);
    // Looked up here and not in the suite setup, so its absence fails this test alone.
    const auto define = reinterpret_cast<DefineProgresso>(dlsym(biblioteca_, "AmazonS3DefineProgresso"));
    ASSERT_NE(define, nullptr);
    // Per request: the announced size and the last count.
    struct Relatos {
        std::vector<int64_t> tamanhos;
        std::vector<int64_t> ultimos;
    } relatos;
    // Lambdas without captures convert to plain function pointers; their state travels through the
    // void pointer. Each announced size opens an entry with count 0, and each byte report
    // overwrites the last count, since reports are running totals, not increments.
    define(
        [](void* dados, int64_t tamanho) {
            auto& r = *static_cast<Relatos*>(dados);
            r.tamanhos.push_back(tamanho);
            r.ultimos.push_back(0);
        },
        [](void* dados, int64_t bytes) {
            auto& r = *static_cast<Relatos*>(dados);
            if (!r.ultimos.empty()) r.ultimos.back() = bytes;
        },
        &relatos);

    constexpr int64_t kParte = 8 * 1024 * 1024;
    ASSERT_EQ(Membro(Envia("progresso/", CriaArquivo("partes.rar", 2 * kParte + 123)), "success"), "true");
    EXPECT_EQ(relatos.tamanhos, (std::vector<int64_t>{kParte, kParte, 123}));
    // Each part's last count must reach its announced size: 8388608, 8388608 and 123.
    EXPECT_EQ(relatos.ultimos, relatos.tamanhos);

    relatos = {};
    const std::string pequeno = CriaArquivo("pequeno.rar", 1000);
    // The callbacks are still registered while this upload runs, so the empty list shows that
    // registration belongs to the thread. Joining first keeps relatos from being read while the
    // other thread works.
    std::thread outra([&] { EXPECT_EQ(Membro(Envia("progresso/", pequeno), "success"), "true"); });
    outra.join();
    EXPECT_TRUE(relatos.tamanhos.empty());
    // The same file sent from the registering thread does report, as a single request of 1000
    // bytes.
    ASSERT_EQ(Membro(Envia("progresso/", pequeno), "success"), "true");
    EXPECT_EQ(relatos.tamanhos, std::vector<int64_t>{1000});

    define(nullptr, nullptr, nullptr);
    relatos = {};
    ASSERT_EQ(Membro(Envia("progresso/", pequeno), "success"), "true");
    EXPECT_TRUE(relatos.tamanhos.empty());
}

TEST_F(BibliotecaS3, AsDuasFormasDaNuvemPropriaChegamAoMesmoObjeto) {
    const std::string caminho = CriaArquivo("tarefa_FULL_.rar", 500);
    // The leading slash is not part of the stored key. Deleting with folder "/" and the path
    // inside the name must reach that same key.
    ASSERT_EQ(Membro(Envia("/PC01/", caminho), "success"), "true");
    ASSERT_TRUE(Existe("PC01/tarefa_FULL_.rar"));
    const std::string resposta = Remove("/", "PC01/tarefa_FULL_.rar");
    EXPECT_EQ(Membro(resposta, "success"), "true") << resposta;
    EXPECT_FALSE(Existe("PC01/tarefa_FULL_.rar"));
}

TEST_F(BibliotecaS3, ListaAsPastasDoBucket) {
    ASSERT_EQ(Membro(Envia("pasta-a/", CriaArquivo("a.rar", 10)), "success"), "true");
    ASSERT_EQ(Membro(Envia("pasta-b/", CriaArquivo("b.rar", 10)), "success"), "true");
    ASSERT_EQ(Membro(Envia("pasta-b/sub/", CriaArquivo("c.rar", 10)), "success"), "true");
    std::vector<std::string> pastas;
    Split(',', Utf8(listaPastas_(Utf16(kChave).c_str(), Utf16(kSegredo).c_str(), Utf16(kBucket).c_str(), u"EU")),
          pastas);
    SCOPED_TRACE(::testing::PrintToString(pastas));
    // Looks for single entries instead of comparing the whole list, because other tests leave
    // folders in the same bucket.
    EXPECT_NE(std::find(pastas.begin(), pastas.end(), "pasta-a/"), pastas.end());
    EXPECT_NE(std::find(pastas.begin(), pastas.end(), "pasta-b/"), pastas.end());
    // Only the first level is listed: "pasta-b/sub/" is covered by "pasta-b/".
    EXPECT_EQ(std::find(pastas.begin(), pastas.end(), "pasta-b/sub/"), pastas.end());
}

TEST_F(BibliotecaS3, FalhasVoltamComoSuccessFalseEUmaMensagem) {
    const std::string caminho = CriaArquivo("x.rar", 100);
    struct Caso {
        const char* nome;
        std::string resposta;
        const char* trecho;
    };
    // The calls run while this list is built, so all five replies exist before the first check.
    const std::vector<Caso> casos{
        {"segredo errado", Envia("f/", caminho, "EU", "segredo-errado"), "SignatureDoesNotMatch"},
        {"outra região", Envia("f/", caminho, "us-east-1"), "AuthorizationHeaderMalformed"},
        {"arquivo local ausente", Envia("f/", locais_ / "nao_existe.rar"), "nao_existe.rar"},
        {"região que não é um código", Envia("f/", caminho, "eu-west-1.exemplo.com/"), "Região inválida"},
        {"remoção com segredo errado", Remove("f/", "x.rar", "segredo-errado"), "SignatureDoesNotMatch"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(Membro(caso.resposta, "success"), "false");
        EXPECT_NE(Membro(caso.resposta, "error").find(caso.trecho), std::string::npos) << caso.resposta;
        EXPECT_EQ(caso.resposta.find(kSegredo), std::string::npos);
    }
    EXPECT_FALSE(Existe("f/x.rar"));
    // The bucket list has no JSON reply: a failure comes back as plain text in place of the names,
    // so the prefix is checked.
    const std::string lista = Utf8(listaBuckets_(Utf16(kChave).c_str(), u"segredo-errado", u"EU"));
    EXPECT_EQ(lista.rfind("Erro ao listar os buckets: SignatureDoesNotMatch", 0), 0u) << lista;
}

TEST_F(BibliotecaS3, EnderecoSemHttpsERecusado) {
    EscreveConfiguracao("http://127.0.0.1:" + std::to_string(peer_->Porta()));
    const std::string resposta = Envia("f/", CriaArquivo("y.rar", 10));
    // Restored before the checks, so that later tests find the https address whatever the outcome
    // here. The refusal appears without reloading the library, so the address is not fixed at load
    // time.
    EscreveConfiguracao(peer_->Url());
    EXPECT_EQ(Membro(resposta, "success"), "false");
    EXPECT_NE(Membro(resposta, "error").find("somente https"), std::string::npos) << resposta;
}

}  // namespace
}  // namespace zel::nuvem
