#pragma once
// An installation as the tests set it up: the database password, the settings and the two databases.
#include <stdexcept>
#include <string>

#include "shared/settings.h"
#include "support/test_doubles.h"
#include "updater/atualiza_banco.h"

namespace zel::teste {

inline constexpr const char* kSenhaTeste = "senha-de-teste";

// Settings with the test password, no waits and the vendor addresses on a closed port (reports fail at once);
// extras ("chave=valor" lines) are added.
Configuracao ConfiguracaoSemServidor(const std::string& extras = "");

// Makes the two databases in pasta with the updater; throws std::runtime_error with its message when that fails.
// Inline: only the test programs that link the updater call it.
inline void CriaBancos(const std::string& pasta, const std::string& senha = kSenhaTeste) {
    SemEspera espera;
    std::string msg;
    if (!AtualizaBancoDados(pasta, senha, espera, msg)) throw std::runtime_error("bancos não criados: " + msg);
}

}  // namespace zel::teste
