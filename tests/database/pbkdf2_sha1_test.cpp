#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "shared/pbkdf2_sha1.h"

namespace zel {
namespace {

std::string Hex(const std::vector<unsigned char>& bytes) {
    static const char* digitos = "0123456789abcdef";
    std::string texto;
    for (unsigned char b : bytes) {
        texto += digitos[b >> 4];
        texto += digitos[b & 15];
    }
    return texto;
}

std::vector<unsigned char> Deriva(const std::string& senha, const std::string& sal, int iteracoes,
                                  std::size_t tamanho) {
    std::vector<unsigned char> saida(tamanho, 0xAA);
    Pbkdf2HmacSha1(senha, sal, iteracoes, saida.data(), saida.size());
    return saida;
}

// Published vectors of PBKDF2-HMAC-SHA1: one and several blocks, a last block cut short, zero bytes inside.
TEST(Pbkdf2HmacSha1, VetoresPublicados) {
    struct Caso {
        std::string senha, sal;
        int iteracoes;
        std::size_t tamanho;
        const char* esperado;
    };
    const std::vector<Caso> casos = {
        {"password", "salt", 1, 20, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, 20, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, 20, "4b007901b765489abead49d926f721d065a429c1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(Hex(Deriva(c.senha, c.sal, c.iteracoes, c.tamanho)), c.esperado) << c.senha << " " << c.iteracoes;
}

// The same bytes as the library's own derivation, for the databases' case (32 bytes, 64000 rounds, a 16-byte salt)
// and for passwords around the hash's block size (a longer one is hashed first) and an empty one.
TEST(Pbkdf2HmacSha1, IgualADerivacaoDaBiblioteca) {
    const std::string sal("\x01\x9f\x00\x7e salt de 16 b", 16);
    for (const std::string& senha : {std::string(), std::string("senha do banco"), std::string(64, 'k'),
                                     std::string(65, 'k'), std::string(200, '\xc3')}) {
        for (const auto& [iteracoes, tamanho] : std::vector<std::pair<int, std::size_t>>{{64000, 32}, {3, 41}, {1, 1}}) {
            std::vector<unsigned char> esperado(tamanho);
            ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(senha.data(), static_cast<int>(senha.size()),
                                             reinterpret_cast<const unsigned char*>(sal.data()),
                                             static_cast<int>(sal.size()), iteracoes, static_cast<int>(tamanho),
                                             esperado.data()),
                      1);
            EXPECT_EQ(Hex(Deriva(senha, sal, iteracoes, tamanho)), Hex(esperado))
                << senha.size() << " bytes, " << iteracoes << " rounds, " << tamanho << " bytes out";
        }
    }
}

}  // namespace
}  // namespace zel
