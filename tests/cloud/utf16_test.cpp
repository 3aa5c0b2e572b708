// The library's edge: UTF-8 <-> UTF-16 with surrogate pairs, and U+FFFD for what cannot be converted.
#include <gtest/gtest.h>

#include "cloud/utf16.h"

namespace zel::nuvem {
namespace {

TEST(Utf16, IdaEVoltaComParesSubstitutos) {
    const std::string texto = "Cópia € 😀 /backup/";
    const std::u16string utf16 = Utf16(texto);
    EXPECT_EQ(utf16, u"Cópia € 😀 /backup/");
    EXPECT_EQ(Utf8(utf16.c_str()), texto);
    EXPECT_EQ(Utf8(nullptr), "");
    EXPECT_EQ(Utf16(""), u"");
}

TEST(Utf16, SequenciasInvalidasViramSubstituto) {
    // Each bad byte of UTF-8 is one U+FFFD; an overlong form is never read as the character it spells.
    EXPECT_EQ(Utf16("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(Utf16("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(Utf16("\xED\xA0\x80z"), u"\uFFFD\uFFFD\uFFFDz");
    // A lone surrogate in UTF-16 becomes U+FFFD in UTF-8.
    const char16_t sozinho[] = {u'x', 0xD800, u'y', 0xDC00, 0};
    EXPECT_EQ(Utf8(sozinho), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zel::nuvem
