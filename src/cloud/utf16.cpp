/*
 * Converts between zero-terminated UTF-16 and UTF-8 one code point at a time, joining or splitting
 * surrogate pairs on the way.
 */
#include "cloud/utf16.h"

#include "shared/text.h"

namespace zel::nuvem {

std::string Utf8(const char16_t* texto) {
    std::string s;
    if (!texto) return s;
    for (const char16_t* p = texto; *p; ++p) {
        char32_t cp = *p;
        // p[1] is at worst the terminator, which fails the range test. D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AcrescentaUtf8(s, cp);
    }
    return s;
}

std::u16string Utf16(const std::string& utf8) {
    std::u16string s;
    for (size_t i = 0; i < utf8.size();) {
        // The loop has no increment of its own; it relies on ProximoCodigo moving i forward.
        char32_t cp = ProximoCodigo(utf8, i);
        if (cp == kCodigoInvalido) cp = 0xFFFD;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            s += static_cast<char16_t>(0xD800 + (cp >> 10));
            s += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            s += static_cast<char16_t>(cp);
        }
    }
    return s;
}

}  // namespace zel::nuvem
