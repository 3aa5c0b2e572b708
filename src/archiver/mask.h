#pragma once
// File masks with their Windows meaning: "*" any run of characters, "?" one character,
// letter case ignored, and a trailing ".*" also matches names without an extension ("*.*" matches all).
#include <string_view>

namespace zel::arquivador {

bool TemCuringa(std::string_view texto);
bool CombinaMascara(std::string_view mascara, std::string_view nome);

}  // namespace zel::arquivador
