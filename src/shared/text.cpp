/*
 * Holds stateless text helpers for UTF-8, Windows-1252, quoted lists, command lines and display
 * values. ProximoCodigo is the decoder under MD5, RemoveAcentos and Utf8ParaWin1252: they loop on
 * the position it moves, and it moves at least one byte per call, so they end on malformed input
 * too. AcrescentaUtf8 is the encoder that Win1252ParaUtf8 uses. Several other helpers work byte by
 * byte, which suits UTF-8 because an ASCII byte never occurs inside a multi-byte character.
 */
#include "shared/text.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shared/formats.h"

namespace zel {

// Reads the character at pos, which must be below texto.size(), and moves pos past it. The lead
// byte gives the number of continuation bytes, each adding six bits: C3 A7 starts as 0x03 and
// becomes (0x03 << 6) | 0x27 = 0xE7, "ç". On malformed input pos moves one byte only, so a good
// character right after a bad byte is still read: C3 41 gives kCodigoInvalido, then "A".
char32_t ProximoCodigo(const std::string& texto, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(texto[i]); };
    const unsigned char c = byte(pos);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    int extras;
    char32_t codigo;
    char32_t minimo;
    if ((c & 0xE0) == 0xC0) {
        extras = 1, codigo = c & 0x1F, minimo = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extras = 2, codigo = c & 0x0F, minimo = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extras = 3, codigo = c & 0x07, minimo = 0x10000;
    } else {
        ++pos;
        return kCodigoInvalido;
    }
    // pos + extras is the index of the last byte needed; a sequence cut off by the end of the text
    // is refused here, before the loop reads past it.
    if (pos + extras >= texto.size()) {
        ++pos;
        return kCodigoInvalido;
    }
    for (int i = 1; i <= extras; ++i) {
        const unsigned char k = byte(pos + i);
        if ((k & 0xC0) != 0x80) {
            ++pos;
            return kCodigoInvalido;
        }
        codigo = (codigo << 6) | (k & 0x3F);
    }
    // minimo refuses overlong forms, such as C0 80, which would decode to 0 although one byte is
    // enough for it. Surrogates and values above U+10FFFF are not characters in UTF-8 either.
    if (codigo < minimo || codigo > 0x10FFFF || (codigo >= 0xD800 && codigo <= 0xDFFF)) {
        ++pos;
        return kCodigoInvalido;
    }
    pos += extras + 1;
    return codigo;
}

// The ranges mirror the minimo values of ProximoCodigo. For example, U+20AC takes the three-byte
// branch and becomes E2 82 AC.
void AcrescentaUtf8(std::string& saida, char32_t c) {
    if (c < 0x80) {
        saida += static_cast<char>(c);
    } else if (c < 0x800) {
        saida += static_cast<char>(0xC0 | (c >> 6));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        saida += static_cast<char>(0xE0 | (c >> 12));
        saida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        saida += static_cast<char>(0xF0 | (c >> 18));
        saida += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        saida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// Windows-1252 bytes 0x80..0x9F; the five bytes without a character keep their C1 code point.
constexpr char16_t kCp1252Altos[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

// Splits into items that may be quoted, with "" inside quotes standing for one quote: "a;b";c
// split at ';' gives a;b and c. An empty text gives no items, while a lone delimiter gives two
// empty ones. The list is cleared first, so texto must not be one of its own elements.
void Split(char delimitador, const std::string& texto, std::vector<std::string>& lista) {
    lista.clear();
    if (texto.empty()) return;
    std::size_t pos = 0;
    for (;;) {
        std::string parte;
        // A quote has this role only as an item's first character; later ones are ordinary text.
        // What follows the closing quote up to the delimiter is added to the same item, and an
        // unclosed quote takes the rest of the text, delimiters included.
        if (pos < texto.size() && texto[pos] == '"') {
            ++pos;
            while (pos < texto.size()) {
                if (texto[pos] == '"') {
                    if (pos + 1 < texto.size() && texto[pos + 1] == '"') {
                        parte += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                parte += texto[pos++];
            }
        }
        while (pos < texto.size() && texto[pos] != delimitador) parte += texto[pos++];
        lista.push_back(std::move(parte));
        if (pos >= texto.size()) break;
        ++pos;  // the delimiter; one at the very end leaves a last empty item
    }
}

std::string MD5(const std::string& texto) {
    std::string ascii;
    ascii.reserve(texto.size());
    for (std::size_t pos = 0; pos < texto.size();) {
        const char32_t c = ProximoCodigo(texto, pos);
        ascii += c < 0x80 ? static_cast<char>(c) : '?';
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    EVP_Digest(ascii.data(), ascii.size(), digest, &tamanho, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < tamanho; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

std::string RemoveAcentos(const std::string& texto) {
    // Both tables are matched by position, so a letter added to one needs its plain form at the
    // same place in the other; the assertion below only catches a difference in length.
    static const char32_t kCom[] = U"àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ";
    static const char kSem[] = "aaeouaoaeioucuAAEOUAOAEIOUCU";
    static_assert(sizeof(kCom) / sizeof(kCom[0]) == sizeof(kSem));
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t pos = 0; pos < texto.size();) {
        const std::size_t inicio = pos;
        const char32_t c = ProximoCodigo(texto, pos);
        // The count leaves out the terminator, so a zero character in the text is copied rather
        // than matched.
        const char32_t* achado = std::char_traits<char32_t>::find(kCom, sizeof(kSem) - 1, c);
        if (c != kCodigoInvalido && achado) {
            saida += kSem[achado - kCom];
        } else {
            // Copies the original bytes instead of encoding c again, which keeps malformed bytes
            // and characters outside the table exactly as they came.
            saida.append(texto, inicio, pos - inicio);
        }
    }
    return saida;
}

// Keeps the digits and also the backspace character: "12.345-6" gives "123456".
std::string SomenteNumeros(const std::string& texto) {
    std::string saida;
    for (char c : texto) {
        if ((c >= '0' && c <= '9') || c == '\b') saida += c;
    }
    return saida;
}

// Drops what is not listed instead of replacing it, so "ção/1" gives "o1" and the result may be
// empty. The ranges are spelled out so that the process locale has no say.
std::string LimpaCaracteresEspeciais(const std::string& texto) {
    // Every byte of a multi-byte character is >= 0x80, so such a character is dropped whole.
    std::string saida;
    for (char c : texto) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
            c == '-' || c == '\b') {
            saida += c;
        }
    }
    return saida;
}

std::string FormataTamanhoArquivo(int64_t bytes) {
    constexpr int64_t kKB = 1024;
    constexpr int64_t kMB = 1048576;
    constexpr int64_t kGB = 1073741824;
    if (bytes < kKB) return std::to_string(bytes) + " B";
    // The limits differ at the edges: exactly 1048576 bytes is still shown in KB, as 1024, while
    // exactly 1073741824 is already shown in GB, as 1.
    if (bytes <= kMB) return FormataDecimal(static_cast<double>(bytes) / kKB) + " KB";
    if (bytes < kGB) return FormataDecimal(static_cast<double>(bytes) / kMB) + " MB";
    return FormataDecimal(static_cast<double>(bytes) / kGB) + " GB";
}

// A maximum of 0 counts as 0 percent instead of dividing, and a result that is not finite gives
// "0" without the sign. Nothing is capped: 200 and 50 give 25, but 50 and 200 give 400.
std::string RetornaPorcentagem(double valorMaximo, double valorAtual) {
    const double valor = valorMaximo != 0 ? valorAtual * 100 / valorMaximo : 0;
    if (!std::isfinite(valor)) return "0";
    return FormataDecimal(valor, 0) + "%";
}

// Only the pair CR LF becomes a space; a lone CR or LF stays.
std::string TrocaQuebrasPorEspaco(const std::string& texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') {
            saida += ' ';
            ++i;
        } else {
            saida += texto[i];
        }
    }
    return saida;
}

std::string UmaLinha(const std::string& texto) {
    // The pairs must go first: replacing single characters at once would turn each CR LF into two
    // spaces.
    std::string saida = TrocaQuebrasPorEspaco(texto);
    std::replace(saida.begin(), saida.end(), '\r', ' ');
    std::replace(saida.begin(), saida.end(), '\n', ' ');
    return saida;
}

std::string Aspas(const std::string& texto) { return "\"" + texto + "\""; }

void TrocaTodos(std::string& texto, const std::string& de, const std::string& para) {
    // An empty de would be found at every position, and the loop would not end.
    if (de.empty()) return;
    // The search resumes after the inserted text, so a para that contains de, as in "a" to "aa",
    // is not replaced again.
    for (size_t pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + para.size()))
        texto.replace(pos, de.size(), para);
}

std::string Minusculas(std::string texto) {
    // The parameter is unsigned char because std::tolower is undefined for the negative values a
    // plain char may hold.
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texto;
}

std::string Maiusculas(std::string texto) {
    // ASCII only, whatever the process locale (a windowed program runs under the user's).
    for (char& c : texto)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return texto;
}

std::string Trim(const std::string& texto) {
    const auto inicio = texto.find_first_not_of(" \t\r\n");
    // A text of blanks only, or an empty one, ends here; past this point find_last_not_of is sure
    // to find something.
    if (inicio == std::string::npos) return "";
    const auto fim = texto.find_last_not_of(" \t\r\n");
    return texto.substr(inicio, fim - inicio + 1);
}

// ASCII and U+00A0 to U+00FF have the same number in both encodings. Other characters are looked
// up in the table, where the index gives the byte: U+20AC is at index 0, so it becomes 0x80. A
// character not found there becomes one '?'.
std::string Utf8ParaWin1252(const std::string& utf8) {
    std::string saida;
    saida.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = ProximoCodigo(utf8, pos);
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            saida += static_cast<char>(c);
            continue;
        }
        char byte = '?';
        for (int i = 0; i < 32; ++i) {
            if (kCp1252Altos[i] == c) {
                byte = static_cast<char>(0x80 + i);
                break;
            }
        }
        saida += byte;
    }
    return saida;
}

std::string Win1252ParaUtf8(const std::string& win1252) {
    std::string saida;
    saida.reserve(win1252.size() * 2);
    for (char b : win1252) {
        // Without this cast a signed char would make 0xE7 negative, and the range test and the
        // table index would go wrong.
        const auto c = static_cast<unsigned char>(b);
        AcrescentaUtf8(saida, c >= 0x80 && c < 0xA0 ? kCp1252Altos[c - 0x80] : c);
    }
    return saida;
}

// Splits at spaces and tabs outside quotes. Quotes may open in the middle of an argument and are
// removed: --x="a b" c gives --x=a b and c. A backslash is an ordinary character.
std::vector<std::string> DivideLinhaComando(const std::string& linha) {
    std::vector<std::string> argumentos;
    std::string atual;
    bool emArgumento = false;  // an argument has begun (even an empty quoted one)
    bool entreAspas = false;
    for (std::size_t i = 0; i < linha.size(); ++i) {
        const char c = linha[i];
        if (c == '"') {
            emArgumento = true;
            // A doubled quote stands for a literal one only inside quotes; outside them, "" opens
            // and closes at once and yields an empty argument.
            if (entreAspas && i + 1 < linha.size() && linha[i + 1] == '"') {
                atual += '"';
                ++i;
            } else {
                entreAspas = !entreAspas;
            }
        } else if ((c == ' ' || c == '\t') && !entreAspas) {
            // Runs of blanks add nothing, because emArgumento is false again after the first one.
            if (emArgumento) argumentos.push_back(atual);
            atual.clear();
            emArgumento = false;
        } else {
            atual += c;
            emArgumento = true;
        }
    }
    // The last argument has no blank after it to close it; one with an unclosed quote is also
    // added here.
    if (emArgumento) argumentos.push_back(atual);
    return argumentos;
}

}  // namespace zel
