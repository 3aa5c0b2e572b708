#pragma once
// File masks with their Windows meaning: "*" any run of characters, "?" one character, letter case ignored
// (ASCII and Latin-1 letters of UTF-8 names), and a trailing ".*" also matches names without an extension
// ("*.*" matches every name).
#include <string_view>

namespace zel {

bool CorrespondeMascara(std::string_view mascara, std::string_view nome);

// The text holds "*" or "?".
bool TemCuringa(std::string_view texto);

}  // namespace zel
