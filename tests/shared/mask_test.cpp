/*
 * Pins file-name matching by Windows rules: case is ignored, accented letters included, and the
 * mask must cover the whole name, so *.txt refuses a.txt.bak.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/mask.h"

namespace zel {
namespace {

TEST(CorrespondeMascara, SentidoDoWindows) {
    struct Caso {
        const char* mascara;
        const char* nome;
        bool combina;
    };
    // *.* takes README although it has no dot, and dado.* takes dado, but *.xls does not take
    // Antigos: only the .* ending may stand for a missing extension. A ? takes one character and
    // not two, so dado?.db refuses dado10.db.
    for (const Caso& caso : std::vector<Caso>{{"*.*", "README", true},
                                              {"*.*", "a.txt", true},
                                              {"*.*", ".oculto", true},
                                              {"*.txt", "A.TXT", true},
                                              {"*.txt", "a.txt.bak", false},
                                              {"*.xls", "Antigos", false},
                                              {"leiame", "LEIAME", true},
                                              {"leiame", "leiame.txt", false},
                                              {"dado?.db", "DADO1.DB", true},
                                              {"dado?.db", "dado10.db", false},
                                              {"dado.*", "dado", true},
                                              {"relatório*", "RELATÓRIO de Ação.doc", true}}) {
        SCOPED_TRACE(std::string(caso.mascara) + " ~ " + caso.nome);
        EXPECT_EQ(CorrespondeMascara(caso.mascara, caso.nome), caso.combina);
    }
}

}  // namespace
}  // namespace zel
