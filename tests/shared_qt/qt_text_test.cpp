/*
 * Checks that text survives the trip between std::string and QString in both directions, and that
 * the Brazilian format becomes the default locale.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <string>

#include "shared_qt/qt_text.h"

namespace zel {
namespace {

TEST(TextoQt, ConversionsKeepEveryCharacter) {
    for (const std::string& texto : {std::string(""), std::string("Zel Backup Pró - Executar Backup"),
                                    std::string("Exclusão de cópias: ç, ã, é, €"), std::string("a\0b", 3)}) {
        const QString q = ParaQString(texto);
        EXPECT_EQ(ParaString(q), texto);
    }
    // The accented letter is two bytes in UTF-8 but one QString unit, so the size is 6, not 7.
    EXPECT_EQ(ParaQString("Orígem").size(), 6);
    EXPECT_EQ(ParaQString("Orígem"), QString(QChar(u'O')) + QString::fromUtf16(u"rígem"));
}

TEST(TextoQt, DefineFormatoBrasileiro) {
    // Copied first because the default locale is process-wide; it is put back below for later
    // tests.
    const QLocale anterior;
    DefineFormatoBrasileiro();
    const QLocale atual;
    EXPECT_EQ(atual.language(), QLocale::Portuguese);
    EXPECT_EQ(atual.territory(), QLocale::Brazil);
    EXPECT_EQ(atual.decimalPoint(), ",");
    EXPECT_EQ(atual.toString(1234.5, 'f', 2), "1.234,50");
    QLocale::setDefault(anterior);
}

}  // namespace
}  // namespace zel
