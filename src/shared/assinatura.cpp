/*
 * Decides whether a file was signed by one of the configured Ed25519 keys. The key text is split
 * and reduced to raw 32-byte keys, the file is hashed in blocks to a hex digest, and the digest is
 * set into a short text together with the kind and version. The signature is checked over that
 * text, not over the file itself, so the digest passed in must come from the very bytes about to
 * be used. Bad input yields an empty result or false, while a failed SHA-256 setup throws.
 */
#include "shared/assinatura.h"

#include <openssl/x509.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stdexcept>

#include "shared/text.h"

namespace zel {
namespace {

constexpr size_t kTamanhoChave = 32;
constexpr size_t kTamanhoAssinatura = 64;

// Strict base64 (with "=" padding, no blanks); nullopt when the text is not that.
std::optional<std::string> DecodificaBase64(const std::string& texto) {
    if (texto.empty() || texto.size() % 4 != 0) return std::nullopt;
    // EVP_DecodeBlock by itself tolerates blanks at both ends, so the alphabet is checked here
    // first.
    if (texto.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
        std::string::npos)
        return std::nullopt;
    // Counts the trailing "=" signs. For a text made of nothing else, find_last_not_of gives npos
    // and the unsigned arithmetic wraps round to the full length, so "====" counts 4 and is
    // refused below.
    const size_t preenchimento = texto.size() - texto.find_last_not_of('=') - 1;
    if (preenchimento > 2 || texto.find('=') < texto.size() - preenchimento) return std::nullopt;
    std::string saida(texto.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                                  reinterpret_cast<const unsigned char*>(texto.data()), static_cast<int>(texto.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes, which must be cut off: 44 characters with one
    // "=" decode to 33 bytes, leaving 32.
    saida.resize(static_cast<size_t>(n) - preenchimento);
    return saida;
}

using Chave = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The raw key of one entry: 32 bytes as they are, or the DER SubjectPublicKeyInfo of an Ed25519 key.
std::optional<std::string> ChaveBruta(const std::string& entrada) {
    const auto bytes = DecodificaBase64(entrada);
    if (!bytes) return std::nullopt;
    // Length alone tells the two forms apart, since the DER form wraps the 32 key bytes in a
    // header and is longer.
    if (bytes->size() == kTamanhoChave) return bytes;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes->data());
    Chave chave(d2i_PUBKEY(nullptr, &p, static_cast<long>(bytes->size())), EVP_PKEY_free);
    if (!chave || EVP_PKEY_get_id(chave.get()) != EVP_PKEY_ED25519) return std::nullopt;
    std::string bruta(kTamanhoChave, '\0');
    size_t tamanho = bruta.size();
    if (EVP_PKEY_get_raw_public_key(chave.get(), reinterpret_cast<unsigned char*>(bruta.data()), &tamanho) != 1 ||
        tamanho != kTamanhoChave)
        return std::nullopt;
    return bruta;
}

bool Verifica(const std::string& chaveBruta, const std::string& texto, const std::string& assinatura) {
    Chave chave(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char*>(chaveBruta.data()),
                                            chaveBruta.size()),
                EVP_PKEY_free);
    if (!chave) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 hashes internally, so the digest argument must be null and the whole text goes in
    // one call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, chave.get()) != 1) return false;
    // A negative result means an error rather than a mismatch, so the comparison with 1 keeps it
    // from passing as true.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(assinatura.data()), assinatura.size(),
                            reinterpret_cast<const unsigned char*>(texto.data()), texto.size()) == 1;
}

}  // namespace

std::string TextoAssinado(const std::string& tipo, const std::string& versao, const std::string& sha256Hex) {
    return "zelbackup-assinatura-1\ntipo=" + tipo + "\nversao=" + versao + "\nsha256=" + sha256Hex + "\n";
}

Sha256::Sha256() : contexto_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!contexto_ || EVP_DigestInit_ex(contexto_.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 indisponível.");
}

void Sha256::Acrescenta(const void* dados, size_t tamanho) { EVP_DigestUpdate(contexto_.get(), dados, tamanho); }

// Finalises the context, so call it once per object and add no more data afterwards.
std::string Sha256::Hex() {
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    EVP_DigestFinal_ex(contexto_.get(), resumo, &tamanho);
    static constexpr char kDigitos[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < tamanho; ++i) {
        // High half first: byte 0xaf becomes "af".
        hex += kDigitos[resumo[i] >> 4];
        hex += kDigitos[resumo[i] & 0xf];
    }
    return hex;
}

std::string Sha256Arquivo(int fd) {
    Sha256 hash;
    char bloco[1 << 16];
    for (off_t posicao = 0;;) {
        // pread takes its own position and leaves the descriptor's offset alone, so the caller can
        // go on using fd.
        const ssize_t lidos = ::pread(fd, bloco, sizeof bloco, posicao);
        if (lidos < 0 && errno == EINTR) continue;
        if (lidos < 0) return "";
        if (lidos == 0) break;
        hash.Acrescenta(bloco, static_cast<size_t>(lidos));
        posicao += lidos;
    }
    return hash.Hex();
}

std::vector<std::string> LeChavesEditor(const std::string& texto, std::string& erro) {
    erro.clear();
    std::vector<std::string> entradas;
    Split(',', texto, entradas);
    std::vector<std::string> chaves;
    for (const auto& entrada : entradas) {
        const std::string limpa = Trim(entrada);
        // Blank entries are skipped, whereas one malformed entry discards the whole list,
        // including keys already read.
        if (limpa.empty()) continue;
        const auto chave = ChaveBruta(limpa);
        if (!chave) {
            erro = "A chave pública do editor em editor_chave_publica não é uma chave Ed25519 válida.";
            return {};
        }
        chaves.push_back(*chave);
    }
    if (chaves.empty()) erro = "Nenhuma chave pública do editor configurada (editor_chave_publica).";
    return chaves;
}

bool ConfereAssinatura(const std::vector<std::string>& chaves, const std::string& tipo, const std::string& versao,
                       const std::string& sha256Hex, const std::string& assinaturaBase64) {
    const auto assinatura = DecodificaBase64(Trim(assinaturaBase64));
    // The digest length check also refuses the empty string that Sha256Arquivo returns on a read
    // error.
    if (!assinatura || assinatura->size() != kTamanhoAssinatura || sha256Hex.size() != 64) return false;
    const std::string texto = TextoAssinado(tipo, versao, sha256Hex);
    for (const auto& chave : chaves)
        if (chave.size() == kTamanhoChave && Verifica(chave, texto, *assinatura)) return true;
    return false;
}

}  // namespace zel
