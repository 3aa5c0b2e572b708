/*
 * Turns a login password into a self-describing text and checks a typed password against the
 * stored one. The stored text is split at "$", and the number of parts together with the first one
 * selects the check, so old and new forms can live in the same column. Text that fits no form, or
 * whose fields do not parse, gives a result with both flags false instead of an exception.
 * Generating a hash does throw when OpenSSL reports a failure.
 */
#include "shared/senha_login.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

#include "shared/text.h"

namespace zel {
namespace {

constexpr const char* kTag = "pbkdf2-sha256";
// Used for new hashes only: ConfereSenha reads the count from the stored text, so changing this
// leaves existing hashes checkable.
constexpr int kIteracoes = 120000;
constexpr const char* kTagMd5Movido = "md5";

std::string Hex(const unsigned char* dados, size_t tamanho) {
    static const char* digitos = "0123456789abcdef";
    std::string texto;
    for (size_t i = 0; i < tamanho; ++i) {
        texto += digitos[dados[i] >> 4];
        texto += digitos[dados[i] & 15];
    }
    return texto;
}

// Accepts both letter cases. Odd length or a foreign character gives false; empty text succeeds
// with no bytes, so callers that need data must test for that.
bool DeHex(const std::string& texto, std::vector<unsigned char>& dados) {
    if (texto.size() % 2) return false;
    dados.clear();
    for (size_t i = 0; i < texto.size(); i += 2) {
        auto digito = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // High digit first: "3f" gives 3 * 16 + 15 = 63.
        const int a = digito(texto[i]), b = digito(texto[i + 1]);
        if (a < 0 || b < 0) return false;
        dados.push_back(static_cast<unsigned char>(a * 16 + b));
    }
    return true;
}

std::vector<unsigned char> Deriva(const std::string& senha, const std::vector<unsigned char>& sal, int iteracoes) {
    std::vector<unsigned char> chave(32);
    if (PKCS5_PBKDF2_HMAC(senha.data(), static_cast<int>(senha.size()), sal.data(), static_cast<int>(sal.size()),
                          iteracoes, EVP_sha256(), static_cast<int>(chave.size()), chave.data()) != 1)
        throw std::runtime_error("PBKDF2 falhou");
    return chave;
}

bool IguaisTempoConstante(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Empty fields are kept, and text without "$" comes back as one part, which is how ConfereSenha
// recognises a bare MD5.
std::vector<std::string> Partes(const std::string& texto) {
    std::vector<std::string> partes;
    size_t inicio = 0;
    for (size_t p; (p = texto.find('$', inicio)) != std::string::npos; inicio = p + 1)
        partes.push_back(texto.substr(inicio, p - inicio));
    partes.push_back(texto.substr(inicio));
    return partes;
}

}  // namespace

// The fresh salt makes two calls with the same password differ. With the current count the text
// has 13 + 6 + 32 + 64 characters and three "$", 118 in all, which the column must hold.
std::string GeraHashSenha(const std::string& senha) {
    std::vector<unsigned char> sal(16);
    if (RAND_bytes(sal.data(), static_cast<int>(sal.size())) != 1) throw std::runtime_error("RAND_bytes falhou");
    const auto chave = Deriva(senha, sal, kIteracoes);
    return std::string(kTag) + "$" + std::to_string(kIteracoes) + "$" + Hex(sal.data(), sal.size()) + "$" +
           Hex(chave.data(), chave.size());
}

ConferenciaSenha ConfereSenha(const std::string& senha, const std::string& armazenada,
                              const std::string& idComputador) {
    const auto partes = Partes(armazenada);
    if (partes.size() == 4 && partes[0] == kTag) {
        std::vector<unsigned char> sal, esperado;
        int iteracoes = 0;
        try {
            iteracoes = std::stoi(partes[1]);
        } catch (const std::exception&) {
            return {};
        }
        // An empty hash is refused here because comparing zero bytes would count as equal.
        if (iteracoes < 1 || !DeHex(partes[2], sal) || !DeHex(partes[3], esperado) || esperado.empty()) return {};
        // The key is derived at the length of the stored hash, so both buffers match in the
        // comparison.
        std::vector<unsigned char> chave(esperado.size());
        if (PKCS5_PBKDF2_HMAC(senha.data(), static_cast<int>(senha.size()), sal.data(), static_cast<int>(sal.size()),
                              iteracoes, EVP_sha256(), static_cast<int>(chave.size()), chave.data()) != 1)
            return {};
        return {CRYPTO_memcmp(chave.data(), esperado.data(), chave.size()) == 0, false};
    }
    // The second flag names the form found, even when the password differs, so it has to be read
    // together with confere.
    if (partes.size() == 3 && partes[0] == kTagMd5Movido)
        return {IguaisTempoConstante(Maiusculas(MD5(partes[1] + senha)), Maiusculas(partes[2])), true};
    if (partes.size() == 1 && armazenada.size() == 32)
        return {IguaisTempoConstante(Maiusculas(MD5(idComputador + senha)), Maiusculas(armazenada)), true};
    return {};
}

// Text that already holds "$" is returned as it is, so a second move keeps the id the MD5 was
// computed with.
std::string SenhaMovida(const std::string& armazenada, const std::string& idOrigem) {
    if (armazenada.size() == 32 && armazenada.find('$') == std::string::npos)
        return std::string(kTagMd5Movido) + "$" + idOrigem + "$" + armazenada;
    return armazenada;
}

}  // namespace zel
