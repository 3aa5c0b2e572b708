// Where S3 requests go and how object names are formed.
#include <gtest/gtest.h>

#include "cloud/s3_cliente.h"

namespace zel::nuvem {
namespace {

// With no base URL the host is built from the region, and the bucket joins it only if its name
// fits there: "zel-bkp" does, while "meu.bucket" (a dot) and "Bucket_Velho" (capitals and an
// underscore) go in the path. With a base URL the bucket is in the path, after any path the base
// has: ".../armazem/" with "b" and "x/y.rar" gives "/armazem/b/x/y.rar".
TEST(EnderecoS3, ServicoPublicoOuEnderecoDaInstalacao) {
    struct Caso {
        const char* urlBase;
        const char* regiao;
        const char* bucket;
        const char* chave;
        const char* host;
        const char* caminho;
    };
    const Caso casos[] = {
        {"", "eu-west-1", "", "", "s3.eu-west-1.amazonaws.com", "/"},
        {"", "eu-west-1", "zel-bkp", "PC 1/a.rar", "zel-bkp.s3.eu-west-1.amazonaws.com", "/PC%201/a.rar"},
        {"", "sa-east-1", "meu.bucket", "a.rar", "s3.sa-east-1.amazonaws.com", "/meu.bucket/a.rar"},
        {"", "sa-east-1", "Bucket_Velho", "a.rar", "s3.sa-east-1.amazonaws.com", "/Bucket_Velho/a.rar"},
        {"https://127.0.0.1:9000", "eu-west-1", "zel-bkp", "Cópia.rar", "127.0.0.1:9000", "/zel-bkp/C%C3%B3pia.rar"},
        {"https://s3.exemplo.com.br/armazem/", "us-east-1", "b", "x/y.rar", "s3.exemplo.com.br", "/armazem/b/x/y.rar"},
        {"https://s3.exemplo.com.br", "us-east-1", "b", "", "s3.exemplo.com.br", "/b"},
        {"https://s3.exemplo.com.br", "us-east-1", "", "", "s3.exemplo.com.br", "/"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.urlBase) + " " + c.bucket + " " + c.chave);
        const EnderecoS3 e = EnderecoObjeto(c.urlBase, c.regiao, c.bucket, c.chave);
        EXPECT_EQ(e.host, c.host);
        EXPECT_EQ(e.caminho, c.caminho);
    }
    // A plain http base is refused with an exception, so no address comes back to send to.
    EXPECT_THROW(EnderecoObjeto("http://127.0.0.1:9000", "eu-west-1", "b", "k"), ErroS3);
}

TEST(EnderecoS3, RegiaoENomeDoObjeto) {
    // S3 reports the location of old buckets as "EU" or as an empty string, which a signature's
    // region cannot use.
    EXPECT_EQ(RegiaoS3("EU"), "eu-west-1");
    EXPECT_EQ(RegiaoS3(""), "us-east-1");
    EXPECT_EQ(RegiaoS3("sa-east-1"), "sa-east-1");
    // The own cloud's two forms name one object.
    EXPECT_EQ(ChaveObjeto("/PC01/", "a.rar"), "PC01/a.rar");
    // A folder of just "/" adds nothing, so the key does not start with a slash.
    EXPECT_EQ(ChaveObjeto("/", "PC01/a.rar"), "PC01/a.rar");
    EXPECT_EQ(ChaveObjeto("", "a.rar"), "a.rar");
    EXPECT_EQ(ChaveObjeto("backup/", "a.rar"), "backup/a.rar");
}

}  // namespace
}  // namespace zel::nuvem
