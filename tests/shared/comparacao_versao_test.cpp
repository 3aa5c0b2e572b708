// Which version text is newer: the one routine the updater, the configuration program and the tray share.
#include <gtest/gtest.h>

#include "shared/comparacao_versao.h"

namespace zel::teste {
namespace {

struct CasoVersao {
    const char* remota;
    const char* local;
    bool maisNova;
};

TEST(VersaoMaisNova, ComparaOsQuatroNumerosEmOrdem) {
    const CasoVersao casos[] = {
        {"3.9.5.0", "3.10.2.0", false},   // 9 < 10 as numbers, not as texts
        {"3.10.3.0", "3.10.2.0", true},
        {"3.10.2.7", "3.10.2.0", true},   // the fourth number counts
        {"3.10.2.0", "3.10.2.0", false},  // equal
        {"3.10.1.9", "3.10.2.0", false},  // older
        {"4.0.0.0", "3.99.99.99", true},
        {"03.10.2.1", "3.10.2.0", true},  // leading zeros are the same number
        {"999999999.0.0.0", "3.0.0.0", true},
    };
    for (const auto& c : casos) EXPECT_EQ(VersaoMaisNova(c.remota, c.local), c.maisNova) << c.remota << " x " << c.local;
}

TEST(VersaoMaisNova, RegraDaBandejaIgnoraOQuartoNumero) {
    struct Caso {
        const char* remota;
        const char* local;
        bool quatro;  // the updater's and the configuration program's rule
        bool tres;    // the tray's rule
    };
    const Caso casos[] = {
        {"3.10.2.7", "3.10.2.0", true, false},  // newer only in the fourth number
        {"3.10.2.0", "3.10.2.7", false, false},
        {"3.10.3.0", "3.10.2.0", true, true},
        {"3.10.3.0", "3.10.2.9", true, true},   // the third number decides, whatever the fourth
        {"3.9.5.9", "3.10.2.0", false, false},  // 9 < 10 as numbers
        {"4.0.0.0", "3.99.99.99", true, true},
        {"3.10.2.0", "3.10.2.0", false, false},
        {"3.10.2", "3.10.1.0", false, false},   // still four numbers, or nothing is newer
        {"3.10.2.x", "3.10.1.0", false, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.remota) + " x " + c.local);
        EXPECT_EQ(VersaoMaisNova(c.remota, c.local), c.quatro);
        EXPECT_EQ(VersaoMaisNova(c.remota, c.local, RegraVersao::QuatroNumeros), c.quatro);
        EXPECT_EQ(VersaoMaisNova(c.remota, c.local, RegraVersao::TresNumeros), c.tres);
    }
}

TEST(VersaoMaisNova, TextoQueNaoSaoQuatroNumerosNuncaEMaisNovo) {
    for (const char* remota : {"", "4", "4.0", "4.0.0", "4.0.0.0.0", "4.0.a.0", "4..0.0", ".4.0.0.0", "4.0.0.0.",
                               " 4.0.0.0", "4.0.0.0 ", "+4.0.0.0", "-4.0.0.0", "4.0.0.0/../x", "../../4.0.0.0",
                               "1000000000.0.0.0", "4,0,0,0"}) {
        EXPECT_FALSE(VersaoMaisNova(remota, "3.0.0.1")) << "[" << remota << "]";
        EXPECT_FALSE(LeVersao(remota).has_value()) << "[" << remota << "]";
    }
    // An unreadable local version never lets any text through either.
    EXPECT_FALSE(VersaoMaisNova("9.9.9.9", "3.0"));
    EXPECT_FALSE(VersaoMaisNova("9.9.9.9", ""));
}

}  // namespace
}  // namespace zel::teste
