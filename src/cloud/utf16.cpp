#include "cloud/utf16.h"

namespace zel::nuvem {
namespace {

void AcrescentaUtf8(std::string& s, char32_t cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string Utf8(const char16_t* texto) {
    std::string s;
    if (!texto) return s;
    for (const char16_t* p = texto; *p; ++p) {
        char32_t cp = *p;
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
        const unsigned char c = utf8[i];
        int extras = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        char32_t cp = extras == 0 ? c : extras == 1 ? c & 0x1F : extras == 2 ? c & 0x0F : c & 0x07;
        bool valido = extras >= 0 && i + extras < utf8.size() + (extras == 0 ? 1 : 0);
        for (int k = 1; valido && k <= extras; ++k) {
            const unsigned char seguinte = utf8[i + k];
            if ((seguinte & 0xC0) != 0x80) valido = false;
            else cp = (cp << 6) | (seguinte & 0x3F);
        }
        if (!valido || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            s += u'\uFFFD';
            ++i;
            continue;
        }
        i += extras + 1;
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
