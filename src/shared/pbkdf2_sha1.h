#pragma once
// PBKDF2 with HMAC-SHA1, as the encrypted databases derive their page key from a password and the file's salt.
// The blocks of the output are independent: each is derived on its own thread.
#include <cstddef>
#include <string_view>

namespace zel {

// Writes tamanho bytes of the key for senha and sal after the given rounds (at least 1) into saida.
void Pbkdf2HmacSha1(std::string_view senha, std::string_view sal, int iteracoes, unsigned char* saida,
                    std::size_t tamanho);

}  // namespace zel
