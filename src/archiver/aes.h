#pragma once
// WinZip AES-256 (AE-2): PBKDF2-HMAC-SHA1 keys, AES in counter mode, an HMAC-SHA1 code after the data.
#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <string>

namespace zel::arquivador {

constexpr size_t kTamanhoSal = 16;
constexpr size_t kTamanhoVerificador = 2;
constexpr size_t kTamanhoCodigo = 10;
constexpr size_t kSobraAes = kTamanhoSal + kTamanhoVerificador + kTamanhoCodigo;

// One entry's keys: a fresh random salt each time.
struct ChavesAes {
    std::array<unsigned char, kTamanhoSal> sal{};
    std::array<unsigned char, kTamanhoVerificador> verificador{};
    std::array<unsigned char, 32> cifra{};
    std::array<unsigned char, 32> autenticacao{};
};

// Throws std::runtime_error when the system cannot give random bytes.
ChavesAes DerivaChaves(const std::string& senha);

// Encrypts one entry's data in order and authenticates what it wrote.
class CifraAes {
public:
    explicit CifraAes(const ChavesAes& chaves);
    ~CifraAes();
    CifraAes(const CifraAes&) = delete;
    CifraAes& operator=(const CifraAes&) = delete;

    void Cifra(unsigned char* dados, size_t tamanho);          // in place
    std::array<unsigned char, kTamanhoCodigo> Codigo();        // after the last Cifra

private:
    EVP_CIPHER_CTX* aes_;
    EVP_MAC_CTX* hmac_;
    unsigned long long contador_ = 0;
    unsigned char fluxo_[16]{};
    size_t usados_ = sizeof fluxo_;
};

}  // namespace zel::arquivador
