#pragma once
// The Brazilian formats every program uses, whatever the machine's locale.
#include <chrono>
#include <string>

namespace zel {

// "dd/mm/yyyy hh:nn:ss" in local time.
std::string FormataDataHora(std::chrono::system_clock::time_point momento);
// "dd/mm/yyyy".
std::string FormataData(std::chrono::system_clock::time_point momento);
// "hh:nn".
std::string FormataHora(std::chrono::system_clock::time_point momento);
// A number with at most `decimais` decimals, decimal comma, no trailing zeros ("0.##").
std::string FormataDecimal(double valor, int decimais = 2);
// A number with exactly `decimais` decimals, decimal comma, no thousands separator ("0.00": "12,50", "0,00").
std::string FormataDecimalFixo(double valor, int decimais);

}  // namespace zel
