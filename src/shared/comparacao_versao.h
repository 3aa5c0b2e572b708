#pragma once
// Version texts of the programs ("3.10.2.0"): which one is newer. One routine for the updater, the configuration
// program and the tray, so they never disagree on whether to update.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zel {

// Four numbers of at most nine digits each, joined by "."; nothing else (no blanks, signs or empty parts). Such a
// text is safe as a file name.
std::optional<std::array<uint32_t, 4>> LeVersao(const std::string& texto);

// Which numbers decide: all four (the updater and the configuration program), or the first three (the tray: a
// version that differs only in its fourth number is not offered).
enum class RegraVersao { QuatroNumeros, TresNumeros };

// True only when both texts are valid versions and remota is greater, comparing the numbers of the rule in order.
bool VersaoMaisNova(const std::string& remota, const std::string& local,
                    RegraVersao regra = RegraVersao::QuatroNumeros);

}  // namespace zel
