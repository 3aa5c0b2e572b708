// libAmazonS3.so against an S3 endpoint that trickles, floods or answers with junk: the upload fails under the
// limits of the program folder's settings, and is done only with the reply the protocol defines.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/utf16.h"
#include "support/peer_hostil.h"
#include "support/program_folder.h"
#include "support/temp_folder.h"

namespace zel::nuvem {
namespace {

using Transferencia = const char16_t* (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                          const char16_t*, const char16_t*);

// Path-style requests (url_s3 set): the bucket, the first element of the path, picks the peer's behaviour: "lento"
// and "sem-fim" trickle or never end (PeerHostil), the others answer with junk.
void RotasDeLixo(httplib::SSLServer& s) {
    // 200 with junk and no ETag.
    s.Put("/sem-etag/.*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<lixo/>", "application/xml");
    });
    // A multipart upload whose parts are taken but whose completion answers 200 with junk.
    s.Post("/conclusao/.*", [](const httplib::Request& req, httplib::Response& res) {
        if (req.has_param("uploads"))
            res.set_content("<InitiateMultipartUploadResult><UploadId>u1</UploadId></InitiateMultipartUploadResult>",
                            "application/xml");
        else
            res.set_content("<lixo/>", "application/xml");
    });
    s.Put("/conclusao/.*", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("ETag", "\"parte\"");
        res.set_content("", "application/xml");
    });
    s.Delete("/conclusao/.*", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
}

struct CasoS3 {
    const char* bucket;
    size_t tamanho;    // of the file sent
    const char* erro;  // a part of the failure's text
};

void PrintTo(const CasoS3& caso, std::ostream* saida) { *saida << caso.bucket; }

class S3Hostil : public ::testing::TestWithParam<CasoS3> {
protected:
    static void SetUpTestSuite() {
        peer_ = new teste::PeerHostil;
        RotasDeLixo(peer_->Servidor());
        peer_->Inicia();
        pasta_ = new teste::PastaProgramaTeste({"libAmazonS3.so"});
        // Short limits and no waits between retries, from the settings beside the library.
        pasta_->EscreveConfiguracao({{"url_s3", peer_->Url()},
                                     {"ca_certificados", teste::Certificados().ca},
                                     {"velocidade_minima", "1024"},
                                     {"tempo_velocidade_minima", "1"},
                                     {"prazo_operacao", "5"},
                                     {"limite_resposta", "65536"}});
        biblioteca_ = dlopen(pasta_->Arquivo("libAmazonS3.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(biblioteca_, nullptr) << dlerror();
        envia_ = reinterpret_cast<Transferencia>(dlsym(biblioteca_, "AmazonS3UploadMultipart"));
        ASSERT_NE(envia_, nullptr);
    }
    static void TearDownTestSuite() {
        if (biblioteca_) dlclose(biblioteca_);
        delete pasta_;
        delete peer_;
    }

    static inline teste::PeerHostil* peer_ = nullptr;
    static inline teste::PastaProgramaTeste* pasta_ = nullptr;
    static inline void* biblioteca_ = nullptr;
    static inline Transferencia envia_ = nullptr;
    teste::PastaTemporaria locais_{"zel_s3_hostil_"};
};

TEST_P(S3Hostil, EnvioFalhaComOMotivo) {
    const CasoS3 caso = GetParam();
    const std::string arquivo = locais_ / "backup.rar";
    std::ofstream(arquivo, std::ios::binary) << std::string(caso.tamanho, 'b');

    const auto inicio = std::chrono::steady_clock::now();
    const std::string resposta = Utf8(envia_(u"AKIATESTE", u"segredo", u"us-east-1", Utf16(caso.bucket).c_str(),
                                             u"pasta/", Utf16(arquivo).c_str()));
    const auto json = nlohmann::json::parse(resposta);
    EXPECT_EQ(json.at("success"), "false") << resposta;
    EXPECT_NE(json.at("error").get<std::string>().find(caso.erro), std::string::npos) << resposta;
    // Its three tries end long before a trickle or a flood would.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(40));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, S3Hostil,
    ::testing::Values(CasoS3{"lento", 1000, "too slow"},
                      CasoS3{"sem-fim", 1000, "A resposta excede o limite de 65536 bytes (limite_resposta)."},
                      CasoS3{"sem-etag", 1000, "O Amazon S3 não informou o ETag do arquivo enviado"},
                      CasoS3{"conclusao", 9 * 1024 * 1024, "O Amazon S3 não confirmou a conclusão do envio em partes"}),
    [](const auto& caso) {
        std::string nome = caso.param.bucket;
        std::erase(nome, '-');
        return nome;
    });

}  // namespace
}  // namespace zel::nuvem
