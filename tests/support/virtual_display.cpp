#include "support/virtual_display.h"

#include <stdexcept>

namespace zel::teste {

TelaVirtual::TelaVirtual(const std::string& log) {
    // -displayfd: Xvfb takes the first free display number and writes it on that descriptor once it is ready.
    const std::string linha = xvfb_.IniciaLendoLinha(
        {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, log);
    const auto fim = linha.find('\n');
    if (fim == std::string::npos || fim == 0 || linha.find_first_not_of("0123456789") != fim) {
        xvfb_.Para();
        throw std::runtime_error("Xvfb não iniciou (veja " + log + "): " + linha);
    }
    nome_ = ":" + linha.substr(0, fim);
}

}  // namespace zel::teste
