/*
 * Composes the settings as text for the parser, with extras last, so each extra line must carry
 * its own key.
 */
#include "support/installation.h"

#include "support/ports.h"

namespace zel::teste {

Configuracao ConfiguracaoSemServidor(const std::string& extras) {
    return Configuracao::DeTexto(std::string("senha_banco=") + kSenhaTeste +
                                 "\nescala_esperas=0\nurls_api=https://127.0.0.1:" + std::to_string(PortaFechada()) +
                                 "/\n" + extras);
}

}  // namespace zel::teste
