// The notification windows stack upwards from the bottom of the available area and start again at the bottom
// when the next one would pass its top.
#include <gtest/gtest.h>

#include "tray/pilha_notificacoes.h"

namespace zel::teste {
namespace {

TEST(PilhaNotificacoesTest, EmpilhaParaCimaERecomecaEmbaixo) {
    PilhaNotificacoes pilha;
    // An area of 300 pixels and windows of 81.
    EXPECT_EQ(pilha.Posiciona(81, 300), 214);  // 300 - 81 - 5
    EXPECT_EQ(pilha.Posiciona(81, 300), 123);  // 10 pixels above the first: 214 - 81 - 10
    EXPECT_EQ(pilha.Posiciona(81, 300), 32);
    // The next would start above the area: the stack starts again at the bottom.
    EXPECT_EQ(pilha.Posiciona(81, 300), 214);
    EXPECT_EQ(pilha.Posicoes(), std::vector<int>{214});
}

TEST(PilhaNotificacoesTest, JanelaFechadaSaiDaListaEANovaVaiAcimaDaUltimaListada) {
    PilhaNotificacoes pilha;
    const int primeira = pilha.Posiciona(81, 768);
    const int segunda = pilha.Posiciona(81, 768);
    pilha.Remove(segunda);
    EXPECT_EQ(pilha.Posicoes(), std::vector<int>{primeira});
    EXPECT_EQ(pilha.Posiciona(100, 768), primeira - 100 - 10);
    // A position no longer listed removes nothing.
    pilha.Remove(12345);
    EXPECT_EQ(pilha.Posicoes().size(), 2u);
    pilha.Remove(primeira);
    pilha.Remove(primeira - 110);
    EXPECT_TRUE(pilha.Posicoes().empty());
    EXPECT_EQ(pilha.Posiciona(81, 768), 768 - 81 - 5);
}

}  // namespace
}  // namespace zel::teste
