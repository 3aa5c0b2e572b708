/*
 * Starts a program through IniciaProcesso, refuses an argv that does not begin with an absolute
 * path, and turns a failed start into an exception with the system's error text.
 */
#include "service/lancador.h"

#include <cstring>
#include <stdexcept>

#include "platform/process.h"

namespace zel {

void LancadorReal::Inicia(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/')
        throw std::runtime_error("Caminho de programa inválido para iniciar.");
    int erro = 0;
    if (IniciaProcesso(argv, {}, &erro) < 0)
        throw std::runtime_error("Não foi possível iniciar " + argv[0] + ": " + std::strerror(erro));
}

}  // namespace zel
