#pragma once
// UTF-16 <-> UTF-8 at the library's edge. Invalid sequences become U+FFFD; a null pointer is an empty text.
#include <string>

namespace zel::nuvem {

std::string Utf8(const char16_t* texto);
std::u16string Utf16(const std::string& utf8);

}  // namespace zel::nuvem
