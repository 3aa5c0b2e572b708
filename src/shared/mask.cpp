/*
 * Compares a name with a file mask. Both texts are first folded to lower-case code points, so "?"
 * stands for one character and not one byte, and Combina then walks them side by side without
 * recursion.
 */
#include "shared/mask.h"

#include <string>

namespace zel {

namespace {

// UTF-8 to code points (a stray byte stands for itself), ASCII and Latin-1 letters lower-cased.
std::u32string Dobra(std::string_view texto) {
    std::u32string saida;
    for (size_t i = 0; i < texto.size();) {
        const auto c = static_cast<unsigned char>(texto[i]);
        int extra = c >= 0xF8 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The shift leaves the lead byte's payload bits. For C3 89 that is 0x03, then (3 << 6) | 9
        // = 0xC9, lower-cased below to 0xE9.
        char32_t ponto = extra == 0 ? c : c & (0x3F >> extra);
        bool valido = i + extra < texto.size();
        for (int k = 1; valido && k <= extra; ++k) {
            const auto seguinte = static_cast<unsigned char>(texto[i + k]);
            if ((seguinte & 0xC0) != 0x80) valido = false;
            ponto = (ponto << 6) | (seguinte & 0x3F);
        }
        if (!valido) {
            ponto = c;
            extra = 0;
        }
        i += 1 + static_cast<size_t>(extra);
        // 0xD7 is the multiplication sign, which has no lower case.
        if ((ponto >= U'A' && ponto <= U'Z') || (ponto >= 0xC0 && ponto <= 0xDE && ponto != 0xD7)) ponto += 0x20;
        saida.push_back(ponto);
    }
    return saida;
}

bool Combina(const std::u32string& mascara, const std::u32string& nome) {
    size_t m = 0, n = 0;
    size_t estrela = std::u32string::npos, retorno = 0;
    while (n < nome.size()) {
        if (m < mascara.size() && (mascara[m] == U'?' || mascara[m] == nome[n])) {
            ++m;
            ++n;
        } else if (m < mascara.size() && mascara[m] == U'*') {
            // The star first takes nothing; its place is kept for a retry.
            estrela = m++;
            retorno = n;
        } else if (estrela != std::u32string::npos) {
            // On a mismatch the latest star takes one more character: "*ab" against "aab" fails at
            // the second "a", then matches from there.
            m = estrela + 1;
            n = ++retorno;
        } else {
            return false;
        }
    }
    while (m < mascara.size() && mascara[m] == U'*') ++m;
    // Any mask left over besides stars means the name was too short.
    return m == mascara.size();
}

}  // namespace

bool CorrespondeMascara(std::string_view mascara, std::string_view nome) {
    const std::u32string m = Dobra(mascara);
    const std::u32string n = Dobra(nome);
    if (Combina(m, n)) return true;
    // "dado.*" also matches "dado", as "*.*" matches names without a dot.
    return m.size() >= 2 && m.compare(m.size() - 2, 2, U".*") == 0 && Combina(m.substr(0, m.size() - 2), n);
}

bool TemCuringa(std::string_view texto) { return texto.find_first_of("*?") != std::string_view::npos; }

}  // namespace zel
