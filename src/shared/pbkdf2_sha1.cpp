// The SHA-1 states after the padded key are kept and copied for each round: two compressions a round instead of
// four, and no shared library objects touched by the threads.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "shared/pbkdf2_sha1.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>
#include <vector>

namespace zel {
namespace {

constexpr std::size_t kBlocoSha = 64;

// Block numero (from 1) of the output: U1 = HMAC(senha, sal || numero), Un = HMAC(senha, Un-1), T = U1 ^ ... ^ Un.
void Bloco(const SHA_CTX& interno, const SHA_CTX& externo, std::string_view sal, int iteracoes, uint32_t numero,
           unsigned char* saida, std::size_t tamanho) {
    unsigned char u[SHA_DIGEST_LENGTH], h[SHA_DIGEST_LENGTH], t[SHA_DIGEST_LENGTH];
    const unsigned char contador[4] = {static_cast<unsigned char>(numero >> 24),
                                       static_cast<unsigned char>(numero >> 16),
                                       static_cast<unsigned char>(numero >> 8), static_cast<unsigned char>(numero)};
    SHA_CTX c = interno;
    SHA1_Update(&c, sal.data(), sal.size());
    SHA1_Update(&c, contador, sizeof contador);
    SHA1_Final(h, &c);
    c = externo;
    SHA1_Update(&c, h, sizeof h);
    SHA1_Final(u, &c);
    std::memcpy(t, u, sizeof t);
    for (int i = 1; i < iteracoes; ++i) {
        c = interno;
        SHA1_Update(&c, u, sizeof u);
        SHA1_Final(h, &c);
        c = externo;
        SHA1_Update(&c, h, sizeof h);
        SHA1_Final(u, &c);
        for (std::size_t j = 0; j < sizeof t; ++j) t[j] ^= u[j];
    }
    std::memcpy(saida, t, tamanho);
    OPENSSL_cleanse(&c, sizeof c);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(h, sizeof h);
    OPENSSL_cleanse(t, sizeof t);
}

}  // namespace

void Pbkdf2HmacSha1(std::string_view senha, std::string_view sal, int iteracoes, unsigned char* saida,
                    std::size_t tamanho) {
    unsigned char chave[kBlocoSha] = {};
    if (senha.size() > kBlocoSha)
        SHA1(reinterpret_cast<const unsigned char*>(senha.data()), senha.size(), chave);
    else
        std::memcpy(chave, senha.data(), senha.size());
    unsigned char bloco[kBlocoSha];
    SHA_CTX interno, externo;
    for (std::size_t i = 0; i < kBlocoSha; ++i) bloco[i] = chave[i] ^ 0x36;
    SHA1_Init(&interno);
    SHA1_Update(&interno, bloco, sizeof bloco);
    for (std::size_t i = 0; i < kBlocoSha; ++i) bloco[i] = chave[i] ^ 0x5c;
    SHA1_Init(&externo);
    SHA1_Update(&externo, bloco, sizeof bloco);
    OPENSSL_cleanse(chave, sizeof chave);
    OPENSSL_cleanse(bloco, sizeof bloco);

    // Each block writes its own part of the output: all but the first on threads of their own (on this one when
    // no thread can be started).
    const std::size_t blocos = (tamanho + SHA_DIGEST_LENGTH - 1) / SHA_DIGEST_LENGTH;
    const auto parte = [&](std::size_t i) {
        Bloco(interno, externo, sal, iteracoes, static_cast<uint32_t>(i + 1), saida + i * SHA_DIGEST_LENGTH,
              std::min<std::size_t>(SHA_DIGEST_LENGTH, tamanho - i * SHA_DIGEST_LENGTH));
    };
    std::vector<std::future<void>> outros;
    for (std::size_t i = 1; i < blocos; ++i) {
        try {
            outros.push_back(std::async(std::launch::async, parte, i));
        } catch (const std::system_error&) {
            parte(i);
        }
    }
    if (blocos > 0) parte(0);
    for (auto& outro : outros) outro.wait();
    OPENSSL_cleanse(&interno, sizeof interno);
    OPENSSL_cleanse(&externo, sizeof externo);
}

}  // namespace zel
