/*
 * Derives one entry's keys from a password, then encrypts that entry's bytes and computes the code
 * that closes them. DerivaChaves makes the salt and keys, and a CifraAes built from them carries
 * the counter, leftover keystream and running HMAC from one Cifra call to the next. Pieces must
 * therefore arrive in file order, with Codigo called once after the last.
 */
#include "archiver/aes.h"

#include <openssl/core_names.h>
#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace zel::arquivador {

ChavesAes DerivaChaves(const std::string& senha) {
    ChavesAes chaves;
    if (RAND_bytes(chaves.sal.data(), static_cast<int>(chaves.sal.size())) != 1)
        throw std::runtime_error("no random bytes for the encryption");
    // One 66-byte derivation is cut up in this order: bytes 0-31 encrypt, 32-63 authenticate,
    // 64-65 are the password verifier.
    unsigned char saida[32 + 32 + kTamanhoVerificador];
    if (PKCS5_PBKDF2_HMAC_SHA1(senha.data(), static_cast<int>(senha.size()), chaves.sal.data(),
                               static_cast<int>(chaves.sal.size()), 1000, sizeof saida, saida) != 1)
        throw std::runtime_error("cannot derive the encryption keys");
    std::memcpy(chaves.cifra.data(), saida, 32);
    std::memcpy(chaves.autenticacao.data(), saida + 32, 32);
    std::memcpy(chaves.verificador.data(), saida + 64, kTamanhoVerificador);
    OPENSSL_cleanse(saida, sizeof saida);
    return chaves;
}

CifraAes::CifraAes(const ChavesAes& chaves) : aes_(EVP_CIPHER_CTX_new()), hmac_(nullptr) {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (mac != nullptr) hmac_ = EVP_MAC_CTX_new(mac);
    EVP_MAC_free(mac);
    char sha1[] = "SHA1";
    OSSL_PARAM parametros[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, sha1, 0), OSSL_PARAM_END};
    if (aes_ == nullptr || hmac_ == nullptr ||
        EVP_EncryptInit_ex(aes_, EVP_aes_256_ecb(), nullptr, chaves.cifra.data(), nullptr) != 1 ||
        EVP_MAC_init(hmac_, chaves.autenticacao.data(), chaves.autenticacao.size(), parametros) != 1) {
        // The destructor does not run when a constructor throws, so both contexts are freed here;
        // either may be null.
        EVP_CIPHER_CTX_free(aes_);
        EVP_MAC_CTX_free(hmac_);
        throw std::runtime_error("cannot start the encryption");
    }
    EVP_CIPHER_CTX_set_padding(aes_, 0);
}

CifraAes::~CifraAes() {
    EVP_CIPHER_CTX_free(aes_);
    EVP_MAC_CTX_free(hmac_);
}

// Counter mode with the counter as a little-endian number from 1, as WinZip does it.
void CifraAes::Cifra(unsigned char* dados, size_t tamanho) {
    // Kept because the loops move both values, while the HMAC at the end needs the whole encrypted
    // range.
    const unsigned char* inicio = dados;
    const size_t total = tamanho;
    while (usados_ < sizeof fluxo_ && tamanho > 0) {
        *dados++ ^= fluxo_[usados_++];
        --tamanho;
    }
    std::vector<unsigned char> blocos;
    while (tamanho > 0) {
        // At most 64 KiB of keystream per round; only the last round can end inside a block.
        const size_t quantos = std::min<size_t>((tamanho + 15) / 16, 4096);
        blocos.assign(quantos * 16, 0);
        for (size_t b = 0; b < quantos; ++b) {
            const unsigned long long valor = ++contador_;
            for (int i = 0; i < 8; ++i) blocos[b * 16 + i] = static_cast<unsigned char>(valor >> (8 * i));
        }
        int escritos = 0;
        EVP_EncryptUpdate(aes_, blocos.data(), &escritos, blocos.data(), static_cast<int>(blocos.size()));
        const size_t usar = std::min(tamanho, blocos.size());
        for (size_t i = 0; i < usar; ++i) dados[i] ^= blocos[i];
        dados += usar;
        tamanho -= usar;
        // Saves the cut block for the next call: after 20 bytes, usados_ is 4 and 12 keystream
        // bytes remain.
        if (usar % 16 != 0) {
            std::memcpy(fluxo_, &blocos[usar - usar % 16], 16);
            usados_ = usar % 16;
        }
    }
    EVP_MAC_update(hmac_, inicio, total);
}

// Finishes the HMAC and keeps the first 10 of SHA-1's 20 bytes.
std::array<unsigned char, kTamanhoCodigo> CifraAes::Codigo() {
    unsigned char completo[EVP_MAX_MD_SIZE];
    size_t tamanho = 0;
    EVP_MAC_final(hmac_, completo, &tamanho, sizeof completo);
    std::array<unsigned char, kTamanhoCodigo> codigo{};
    std::memcpy(codigo.data(), completo, kTamanhoCodigo);
    return codigo;
}

}  // namespace zel::arquivador
