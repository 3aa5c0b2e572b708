/*
 * Reads the start time of the test clock from text, accepting just complete, real local dates and
 * times.
 */
#include "service/relogio_teste.h"

#include <cstdio>
#include <ctime>

namespace zel {

std::optional<std::chrono::system_clock::time_point> LeDataHoraLocal(const std::string& texto) {
    std::tm campos{};
    int consumidos = 0;
    // %n stores how many characters were read, without counting towards the 6, so "2024-05-01
    // 10:00:00x" is refused: 19 read of 20.
    if (std::sscanf(texto.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &campos.tm_year, &campos.tm_mon, &campos.tm_mday,
                    &campos.tm_hour, &campos.tm_min, &campos.tm_sec, &consumidos) != 6 ||
        consumidos != static_cast<int>(texto.size()))
        return std::nullopt;
    const std::tm lido = campos;
    campos.tm_year -= 1900;
    campos.tm_mon -= 1;
    // -1 leaves it to mktime to find out whether summer time holds on that date.
    campos.tm_isdst = -1;
    const std::time_t t = std::mktime(&campos);
    // mktime normalises out-of-range fields; a date it had to move was not a real one.
    if (t == static_cast<std::time_t>(-1) || campos.tm_mday != lido.tm_mday || campos.tm_mon != lido.tm_mon - 1 ||
        campos.tm_hour != lido.tm_hour || campos.tm_min != lido.tm_min || campos.tm_sec != lido.tm_sec)
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
}

}  // namespace zel
