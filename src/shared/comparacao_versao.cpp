#include "shared/comparacao_versao.h"

namespace zel {

std::optional<std::array<uint32_t, 4>> LeVersao(const std::string& texto) {
    std::array<uint32_t, 4> partes{};
    size_t parte = 0;
    size_t digitos = 0;
    uint32_t valor = 0;
    for (const char c : texto) {
        if (c == '.') {
            if (digitos == 0 || parte == 3) return std::nullopt;
            partes[parte++] = valor;
            valor = 0;
            digitos = 0;
        } else if (c >= '0' && c <= '9') {
            // Nine digits reach at most 999999999, which fits uint32_t; leading zeros count as
            // digits too.
            if (++digitos > 9) return std::nullopt;
            valor = valor * 10 + static_cast<uint32_t>(c - '0');
        } else {
            return std::nullopt;
        }
    }
    if (digitos == 0 || parte != 3) return std::nullopt;
    partes[3] = valor;
    return partes;
}

bool VersaoMaisNova(const std::string& remota, const std::string& local, RegraVersao regra) {
    auto r = LeVersao(remota);
    auto l = LeVersao(local);
    if (!r || !l) return false;
    if (regra == RegraVersao::TresNumeros) (*r)[3] = (*l)[3] = 0;
    return *r > *l;
}

}  // namespace zel
