#pragma once
// The stored form of the configuration program's login password: PBKDF2-HMAC-SHA256 with a random salt and a
// version tag. Older forms are still recognised once so they can be replaced: the upper-case hexadecimal MD5 of the
// computer id followed by the password, and the same moved from another computer ("md5$<id>$<hash>").
#include <string>

namespace zel {

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
std::string GeraHashSenha(const std::string& senha);

struct ConferenciaSenha {
    bool confere = false;
    bool formaAntiga = false;  // matched an older form: the caller stores GeraHashSenha(senha) in its place
};

// Compares in constant time against the stored form (any of the three). idComputador is this computer's id.
ConferenciaSenha ConfereSenha(const std::string& senha, const std::string& armazenada, const std::string& idComputador);

// The stored form to keep when an options row moves from computer idOrigem: an MD5 form gets that id attached.
std::string SenhaMovida(const std::string& armazenada, const std::string& idOrigem);

}  // namespace zel
