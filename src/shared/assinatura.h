#pragma once
// Signatures of a release: each file (the update package, the installer) carries a detached Ed25519 signature
// made with the publisher's key over a short text that names the file's kind, its version and the SHA-256 of its
// bytes. The programs check it against the key(s) of editor_chave_publica before using any byte of the file.
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zel {

inline constexpr const char* kTipoPacote = "pacote";          // the zip of the programs (ZelBackupUpdate X)
inline constexpr const char* kTipoInstalador = "instalador";  // the Debian package (configuration program, tray)

// The signed text: four lines, each ending in "\n" (scripts/assina_versao writes the same):
//   zelbackup-assinatura-1 / tipo=<tipo> / versao=<versao> / sha256=<64 lower-case hex digits>
std::string TextoAssinado(const std::string& tipo, const std::string& versao, const std::string& sha256Hex);

// SHA-256 computed piece by piece (a download hashes what it receives).
class Sha256 {
public:
    Sha256();
    void Acrescenta(const void* dados, size_t tamanho);
    std::string Hex();  // ends the computation; lower-case hex

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> contexto_;
};

// SHA-256 of everything in the file open at fd, read from its start; empty when it cannot be read.
std::string Sha256Arquivo(int fd);

// The publisher's public keys from editor_chave_publica: comma-separated, each the base64 of the raw 32-byte
// Ed25519 key or of its DER form (the body of the PEM file that `openssl pkey -pubout` writes). Empty with erro
// set when the text holds no key or any entry is not a valid key.
std::vector<std::string> LeChavesEditor(const std::string& texto, std::string& erro);

// True when the signature (base64 of 64 bytes) over TextoAssinado(tipo, versao, sha256Hex) verifies with one of
// the raw keys that LeChavesEditor returned.
bool ConfereAssinatura(const std::vector<std::string>& chaves, const std::string& tipo, const std::string& versao,
                       const std::string& sha256Hex, const std::string& assinaturaBase64);

}  // namespace zel
