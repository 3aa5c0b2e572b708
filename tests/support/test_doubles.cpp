/*
 * Turns local calendar fields into a clock value through mktime, and lists recorded waits as plain
 * numbers.
 */
#include "support/test_doubles.h"

#include <ctime>

namespace zel::teste {

std::chrono::system_clock::time_point HoraLocal(int ano, int mes, int dia, int hora, int minuto, int segundo,
                                                int milissegundos) {
    std::tm campos{};
    campos.tm_year = ano - 1900;
    campos.tm_mon = mes - 1;
    campos.tm_mday = dia;
    campos.tm_hour = hora;
    campos.tm_min = minuto;
    campos.tm_sec = segundo;
    // -1 lets mktime decide whether daylight saving time applies on that date; 0 would force
    // standard time and could shift the hour.
    campos.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&campos)) + std::chrono::milliseconds(milissegundos);
}

std::vector<long long> EsperaGravada::Milissegundos() const {
    std::vector<long long> valores;
    for (const auto& espera : esperas) valores.push_back(espera.count());
    return valores;
}

}  // namespace zel::teste
