// The stored form of the login password: salted PBKDF2, and the older MD5 forms accepted once.
#include <gtest/gtest.h>

#include "shared/senha_login.h"
#include "shared/text.h"

namespace zel {
namespace {

TEST(SenhaLogin, HashSalgadoConfereSoComASenhaCertaEMudaACadaGeracao) {
    const std::string a = GeraHashSenha("s3nh@");
    const std::string b = GeraHashSenha("s3nh@");
    EXPECT_NE(a, b);  // random salt
    EXPECT_EQ(a.rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_TRUE(ConfereSenha("s3nh@", a, "1").confere);
    EXPECT_FALSE(ConfereSenha("s3nh@", a, "1").formaAntiga);
    EXPECT_FALSE(ConfereSenha("s3nh", a, "1").confere);
    EXPECT_FALSE(ConfereSenha("", a, "1").confere);
}

TEST(SenhaLogin, FormasAntigasConferemEPedemTroca) {
    const std::string md5 = MD5("987654321" "admin123");
    struct Caso {
        std::string armazenada, senha, id;
        bool confere;
    } casos[] = {
        {md5, "admin123", "987654321", true},
        {Minusculas(md5), "admin123", "987654321", true},  // hex digits in any case
        {md5, "admin123", "111", false},                     // computed for another computer
        {md5, "errada", "987654321", false},
        {SenhaMovida(md5, "987654321"), "admin123", "111", true},  // moved with its origin id
        {"", "admin123", "987654321", false},
        {"pbkdf2-sha256$x$00$00", "admin123", "987654321", false},
    };
    for (const auto& c : casos) {
        const auto r = ConfereSenha(c.senha, c.armazenada, c.id);
        EXPECT_EQ(r.confere, c.confere) << c.armazenada;
        if (r.confere) {
            EXPECT_TRUE(r.formaAntiga);
        }
    }
    const std::string novo = GeraHashSenha("x");
    EXPECT_EQ(SenhaMovida(novo, "1"), novo);  // the salted form does not depend on the computer
}

}  // namespace
}  // namespace zel
