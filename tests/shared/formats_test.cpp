#include <gtest/gtest.h>

#include <QLocale>
#include <ctime>

#include "shared/formats.h"

namespace zel {
namespace {

std::chrono::system_clock::time_point Local(int ano, int mes, int dia, int hora, int minuto, int segundo) {
    std::tm tm{};
    tm.tm_year = ano - 1900;
    tm.tm_mon = mes - 1;
    tm.tm_mday = dia;
    tm.tm_hour = hora;
    tm.tm_min = minuto;
    tm.tm_sec = segundo;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

TEST(FormatosData, DiaMesAnoEHoraLocal) {
    const auto momento = Local(2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(FormataDataHora(momento), "05/03/2024 07:08:09");
    EXPECT_EQ(FormataData(momento), "05/03/2024");
    EXPECT_EQ(FormataHora(momento), "07:08");
    EXPECT_EQ(FormataDataHora(Local(1999, 12, 31, 23, 59, 58)), "31/12/1999 23:59:58");
}

TEST(FormatosData, DefineFormatoBrasileiro) {
    const QLocale anterior;
    DefineFormatoBrasileiro();
    const QLocale atual;
    EXPECT_EQ(atual.language(), QLocale::Portuguese);
    EXPECT_EQ(atual.territory(), QLocale::Brazil);
    EXPECT_EQ(atual.decimalPoint(), ",");
    QLocale::setDefault(anterior);
}

}  // namespace
}  // namespace zel
