// The batches the archiver's workers share: the count that sizes the pool is the count the pool hands out.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "archiver/collect.h"
#include "archiver/pipeline.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace zel::teste {
namespace {

using arquivador::Entrada;
using arquivador::kTamanhoPeca;
using arquivador::ListaEntradas;

// Cases fill it by position: {10} is a ten-byte file, {0, true} a folder, {1, false, true} a
// one-byte file to skip.
struct Item {
    uint64_t tamanho = 0;
    bool pasta = false;
    bool pular = false;
};

std::vector<Item> Repete(size_t vezes, Item item) { return std::vector<Item>(vezes, item); }

std::vector<Item> Junta(std::vector<Item> a, const std::vector<Item>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct CasoLotes {
    std::string titulo;
    std::vector<Item> itens;
    int esperados;
};

// gtest finds this overload through the argument's namespace and prints the title in place of the
// struct's raw bytes.
void PrintTo(const CasoLotes& caso, std::ostream* saida) { *saida << caso.titulo; }

class LotesDoArquivador : public ::testing::TestWithParam<CasoLotes> {};

// Every file written with its size, so that the pool reads what was counted.
TEST_P(LotesDoArquivador, ContagemIgualAosLotesEntreguesPeloPool) {
    const CasoLotes& caso = GetParam();
    PastaTemporaria pasta("zel_lotes_");
    ListaEntradas entradas;
    std::vector<bool> pular;
    for (size_t i = 0; i < caso.itens.size(); ++i) {
        const Item& item = caso.itens[i];
        Entrada entrada;
        entrada.nome = "e" + std::to_string(i);
        entrada.pasta = item.pasta;
        entrada.tamanho = item.tamanho;
        // Only files get a path and bytes on disk; a folder entry carries just its name, flag and
        // size.
        if (!item.pasta) {
            entrada.caminho = pasta / entrada.nome;
            EscreveArquivo(entrada.caminho, std::string(item.tamanho, 'x'));
        }
        entradas.Adiciona(entrada);
        // Kept parallel to entradas: index i in both speaks of the same item, skipped ones
        // included.
        pular.push_back(item.pular);
    }
    // The limit of 1000 lies far above the largest expected count, 5, so it does not cut the
    // result here.
    EXPECT_EQ(arquivador::LotesAte(entradas, pular, 1000), caso.esperados);

    int entregues = 0;
    {
        arquivador::Pool pool(entradas, pular, {.trabalhadores = 3, .nivel = 1, .senha = ""});
        for (arquivador::Lote lote; pool.Proximo(lote);) ++entregues;
    }
    EXPECT_EQ(entregues, caso.esperados);
}

// 512 entries fit one batch and 513 need two. Bytes count as well: two halves of a piece fill a
// batch and ten more bytes open a second. A file larger than a piece is split: 4 pieces plus 1
// byte give 5. With a small file on each side, a file of one piece plus a byte gives 1 + 2 + 1 =
// 4, since its neighbours do not share a batch across it.
INSTANTIATE_TEST_SUITE_P(
    Casos, LotesDoArquivador,
    ::testing::Values(
        CasoLotes{"nada", {}, 0},
        CasoLotes{"tres_pequenos", Repete(3, {10}), 1},
        CasoLotes{"so_pastas", Repete(4, {0, true}), 1},
        CasoLotes{"quinhentos_e_doze", Repete(512, {1}), 1},
        CasoLotes{"quinhentos_e_treze", Repete(513, {1}), 2},
        CasoLotes{"bytes_de_uma_peca", Junta(Repete(2, {kTamanhoPeca / 2}), Repete(1, {10})), 2},
        CasoLotes{"grande_em_pecas", Repete(1, {4 * kTamanhoPeca + 1}), 5},
        CasoLotes{"pequeno_antes_e_depois_do_grande",
                  Junta(Junta(Repete(1, {10}), Repete(1, {kTamanhoPeca + 1})), Repete(1, {10})), 4},
        CasoLotes{"pulados_nao_contam", Junta(Repete(600, {1, false, true}), Repete(2, {1})), 1}),
    [](const ::testing::TestParamInfo<CasoLotes>& caso) { return caso.param.titulo; });

// The paths do not exist, so the count has to come from the entries' sizes and number alone.
TEST(LotesDoArquivador, ContagemParaNoLimite) {
    ListaEntradas entradas;
    std::vector<bool> pular;
    for (int i = 0; i < 100000; ++i) {
        entradas.Adiciona(Entrada{.nome = "e" + std::to_string(i), .caminho = "/nao/existe", .tamanho = 1});
        pular.push_back(false);
    }
    EXPECT_EQ(arquivador::LotesAte(entradas, pular, 8), 8);
    EXPECT_EQ(arquivador::LotesAte(entradas, pular, 1000), 196);  // 100,000 / 512, rounded up
}

}  // namespace
}  // namespace zel::teste
