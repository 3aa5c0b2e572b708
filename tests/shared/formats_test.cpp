/*
 * Pins the day/month/year text forms, with FormataHora leaving the seconds out; 1999-12-31
 * 23:59:58 also checks that the last moments of a year stay in that year.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "shared/formats.h"
#include "support/test_doubles.h"

namespace zel {
namespace {

using teste::HoraLocal;

TEST(FormatosData, DiaMesAnoEHoraLocal) {
    const auto momento = HoraLocal(2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(FormataDataHora(momento), "05/03/2024 07:08:09");
    EXPECT_EQ(FormataData(momento), "05/03/2024");
    EXPECT_EQ(FormataHora(momento), "07:08");
    EXPECT_EQ(FormataDataHora(HoraLocal(1999, 12, 31, 23, 59, 58)), "31/12/1999 23:59:58");
}

}  // namespace
}  // namespace zel
