/*
 * Turns dates and numbers into Brazilian text without consulting the machine's locale for the
 * separators. Dates go through one strftime helper in local time. Numbers are rounded in decimal
 * text rather than in binary: the value is printed with 15 significant digits, split at the
 * decimal comma, rounded by carrying over characters, then trimmed of useless zeros. The
 * fixed-width form builds on the trimmed one and puts the zeros back.
 */
#include "shared/formats.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace zel {

namespace {

std::string Formata(std::chrono::system_clock::time_point momento, const char* formato) {
    const std::time_t t = std::chrono::system_clock::to_time_t(momento);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof buffer, formato, &local);
    return std::string(buffer, n);
}

}  // namespace

std::string FormataDataHora(std::chrono::system_clock::time_point momento) {
    return Formata(momento, "%d/%m/%Y %H:%M:%S");
}

std::string FormataData(std::chrono::system_clock::time_point momento) { return Formata(momento, "%d/%m/%Y"); }

std::string FormataHora(std::chrono::system_clock::time_point momento) { return Formata(momento, "%H:%M"); }

std::string FormataDecimal(double valor, int decimais) {
    if (std::isnan(valor)) return "NAN";
    if (std::isinf(valor)) return valor > 0 ? "INF" : "-INF";
    if (decimais < 0) decimais = 0;

    // Rounded half away from zero on the value's 15 significant decimal digits, not on its binary
    // expansion, so 1,005 gives 1,01 and 1,125 gives 1,13.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(valor));
    std::string digitos;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') digitos += *p;
    }
    // For 1.005 the buffer holds 1.00500000000000e+00, so expoente is 0 and inteiros is 1: one
    // digit stands before the comma.
    const int expoente = std::atoi(p + 1);  // value = 0.d1d2...d15 x 10^(expoente + 1)
    int inteiros = expoente + 1;            // digits before the decimal comma
    if (digitos.find_first_not_of('0') == std::string::npos) return "0";

    // Lay the digits out as integer part + `decimais` decimals (+1 digit for the rounding).
    std::string numero;
    // Below 0.1 the zeros after the comma are missing from the digits and are put in front. 0.05
    // has expoente -2 and inteiros -1, so one '0' is added and the text reads 05000..., all of it
    // decimals.
    if (inteiros <= 0) {
        numero.assign(static_cast<std::size_t>(-inteiros), '0');
        numero += digitos;
        inteiros = 0;
    } else {
        numero = digitos;
        if (static_cast<int>(numero.size()) < inteiros) numero.append(inteiros - numero.size(), '0');
    }
    const std::size_t mantidos = static_cast<std::size_t>(inteiros + decimais);
    if (numero.size() < mantidos + 1) numero.append(mantidos + 1 - numero.size(), '0');
    const bool sobe = numero[mantidos] >= '5';
    numero.resize(mantidos);
    // The carry runs leftwards through the nines. 9.996 with 2 decimals keeps 999 and sees a 6,
    // becomes 000, and then gains a leading 1 and one more integer digit: 10.
    if (sobe) {
        int i = static_cast<int>(mantidos) - 1;
        for (; i >= 0; --i) {
            if (numero[i] == '9') {
                numero[i] = '0';
            } else {
                ++numero[i];
                break;
            }
        }
        if (i < 0) {
            numero.insert(numero.begin(), '1');
            ++inteiros;
        }
    }
    std::string parteInteira = numero.substr(0, static_cast<std::size_t>(inteiros));
    std::string fracao = numero.substr(static_cast<std::size_t>(inteiros));
    const auto primeiro = parteInteira.find_first_not_of('0');
    parteInteira = primeiro == std::string::npos ? "0" : parteInteira.substr(primeiro);
    while (!fracao.empty() && fracao.back() == '0') fracao.pop_back();

    std::string texto = parteInteira;
    if (!fracao.empty()) texto += "," + fracao;
    // A negative value that rounds to zero, such as -0.001 with 2 decimals, is written without the
    // sign.
    if (valor < 0 && texto != "0") texto.insert(texto.begin(), '-');
    return texto;
}

std::string FormataDecimalFixo(double valor, int decimais) {
    std::string texto = FormataDecimal(valor, decimais);
    if (decimais <= 0 || !std::isfinite(valor)) return texto;
    auto virgula = texto.find(',');
    if (virgula == std::string::npos) {
        virgula = texto.size();
        texto += ',';
    }
    // Pads to the requested width: 12.5 with 2 decimals arrives as "12,5", has one decimal and
    // receives one zero.
    texto.append(static_cast<std::size_t>(decimais) - (texto.size() - virgula - 1), '0');
    return texto;
}

}  // namespace zel
