/*
 * Runs each path helper over one table of inputs and compares the text returned, including the
 * root, a bare name and the empty path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/caminhos.h"

namespace zel {
namespace {

// One input and the result expected from each helper, in the order the loop checks them.
struct CasoCaminho {
    std::string caminho;
    std::string comBarra, semBarraFinal, semBarrasDuplas, ultimo, pasta;
};

TEST(Caminhos, CortesEJuncoesDoTexto) {
    const std::vector<CasoCaminho> casos = {
        {"/home/ana/a.txt", "/home/ana/a.txt/", "/home/ana/a.txt", "/home/ana/a.txt", "a.txt", "/home/ana/"},
        {"/home/ana/", "/home/ana/", "/home/ana", "/home/ana/", "ana", "/home/ana/"},
        {"/home//ana///b//", "/home//ana///b//", "/home//ana///b", "/home/ana/b/", "b", "/home//ana///b//"},
        {"/", "/", "/", "/", "", "/"},
        {"nome", "nome/", "nome", "nome", "nome", ""},
        {"", "", "", "", "", ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caminho);
        EXPECT_EQ(ComBarra(caso.caminho), caso.comBarra);
        EXPECT_EQ(SemBarraFinal(caso.caminho), caso.semBarraFinal);
        EXPECT_EQ(SemBarrasDuplas(caso.caminho), caso.semBarrasDuplas);
        EXPECT_EQ(UltimoElemento(caso.caminho), caso.ultimo);
        EXPECT_EQ(PastaDoCaminho(caso.caminho), caso.pasta);
    }
}

}  // namespace
}  // namespace zel
