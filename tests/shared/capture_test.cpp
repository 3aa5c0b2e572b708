/*
 * Runs this test program again as a child process, through the command lines ArgvFilho builds, and
 * checks what three capture routines bring back from it. ExecutaComandoRetornoStr and
 * ExecutaGDrive take the program apart from its parameters and are expected to return errors after
 * standard output, while PegarSaidaDOS takes one whole argument list and returns standard output
 * alone. The expected text comes from PadraoSaida, called with the size the child was asked to
 * write. The output strings often start with old text, so a routine that forgets to clear them is
 * caught.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "apoio_teste.h"
#include "platform/capture.h"
#include "shared/json.h"

namespace zel {
namespace {

using teste::ArgvFilho;
using teste::PadraoSaida;
using teste::PastaTemporaria;

constexpr std::size_t kUmMiB = 1 << 20;

// Drops the program name, which the callers pass separately as argv[0]; argv must hold at least
// one item, since begin() + 1 is invalid on an empty list.
std::vector<std::string> Parametros(const std::vector<std::string>& argv) { return {argv.begin() + 1, argv.end()}; }

TEST(ExecutaComandoRetornoStr, SaidaGrandeEErrosChegamInteiros) {
    const auto argv = ArgvFilho({"saida", std::to_string(kUmMiB)});
    std::string saida;
    ExecutaComandoRetornoStr(argv[0], Parametros(argv), saida);
    // The 9 extra bytes are "ERRO-FIM\n", eight characters and the line break. The size is
    // asserted first, so a cut output fails with two short numbers, and the EXPECT_TRUE below
    // keeps a mismatch from printing both megabyte strings.
    ASSERT_EQ(saida.size(), kUmMiB + 9);
    EXPECT_TRUE(saida == PadraoSaida(kUmMiB) + "ERRO-FIM\n");
}

TEST(ExecutaComandoRetornoStr, ProgramaAusenteDaSaidaVazia) {
    PastaTemporaria pasta;
    std::string saida = "anterior";
    ExecutaComandoRetornoStr(pasta / "nao-existe", {"qc", "x"}, saida);
    EXPECT_EQ(saida, "");
}

TEST(ExecutaComandoRetornoStr, CaminhoComBrancosEParametrosComoEstao) {
    PastaTemporaria pasta;
    std::filesystem::create_directory(pasta / "pasta com espaço");
    const std::string programa = pasta / "pasta com espaço/filho teste";
    std::filesystem::create_symlink(CaminhoExecutavel(), programa);
    std::string saida;
    ExecutaComandoRetornoStr(programa, {"--zel-filho", "saida", "300"}, saida);
    EXPECT_EQ(saida, PadraoSaida(300) + "ERRO-FIM\n");
}

TEST(ExecutaGDrive, SaidaDoPrograma) {
    const auto argv = ArgvFilho({"saida", "70000"});
    std::string saida;
    ExecutaGDrive(argv[0], Parametros(argv), saida);
    EXPECT_TRUE(saida == PadraoSaida(70000) + "ERRO-FIM\n");
}

TEST(ExecutaGDrive, ProgramaAusenteDaObjetoDeErro) {
    PastaTemporaria pasta;
    std::string saida;
    ExecutaGDrive(pasta / "sem nuvem/zelbackupcloud", {"-list"}, saida);
    ASSERT_EQ(saida.find('{'), 0u) << saida;
    std::string erro;
    GetJSONValue(saida, "error", erro);
    EXPECT_EQ(erro, "Erro ao criar o processo: " + std::to_string(ENOENT) + ": " + std::strerror(ENOENT));
    // The preset text survives only if the error object gives no "success" value.
    std::string success = "intocado";
    GetJSONValue(saida, "success", success);
    EXPECT_EQ(success, "intocado");
}

// The caller's options reach the run: variables in the child's environment only, errors left out when asked.
TEST(ExecutaGDrive, OpcoesDoChamador) {
    OpcoesProcesso opcoes;
    opcoes.ambiente["ZEL_TESTE_NUVEM"] = "só do filho";
    const auto ambiente = ArgvFilho({"ambiente", "ZEL_TESTE_NUVEM"});
    std::string saida;
    ExecutaGDrive(ambiente[0], Parametros(ambiente), saida, opcoes);
    EXPECT_EQ(saida, "só do filho");
    EXPECT_EQ(std::getenv("ZEL_TESTE_NUVEM"), nullptr);

    // The same options go on with the variable still set; only the error text disappears from the
    // result.
    opcoes.capturaErros = false;
    const auto argv = ArgvFilho({"saida", "300"});
    ExecutaGDrive(argv[0], Parametros(argv), saida, opcoes);
    EXPECT_EQ(saida, PadraoSaida(300));
}

TEST(PegarSaidaDOS, SoSaidaPadraoInteiraSemSeparadores) {
    std::string saida;
    int chamadas = 0;
    PegarSaidaDOS(ArgvFilho({"saida", std::to_string(kUmMiB)}), saida, [&] { ++chamadas; });
    ASSERT_EQ(saida.size(), kUmMiB);
    EXPECT_TRUE(saida == PadraoSaida(kUmMiB));
}

// Bounds the callback count from both sides: a wait of 730 ms gives 730 / 100 = 7, so between 4
// and 8 calls pass.
TEST(PegarSaidaDOS, ProcessaMensagensEnquantoEspera) {
    std::string saida = "anterior";
    int chamadas = 0;
    const auto inicio = std::chrono::steady_clock::now();
    PegarSaidaDOS(ArgvFilho({"dorme", "700"}), saida, [&] { ++chamadas; });
    const auto decorrido = std::chrono::steady_clock::now() - inicio;
    EXPECT_EQ(saida, "");
    EXPECT_GE(decorrido, std::chrono::milliseconds(700));
    EXPECT_GE(chamadas, 4);
    // At most one call per 100 ms waited: a busy loop would make hundreds.
    const auto passos = std::chrono::duration_cast<std::chrono::milliseconds>(decorrido).count() / 100;
    EXPECT_LE(chamadas, passos + 1);
}

TEST(PegarSaidaDOS, ProgramaAusenteDaSaidaVazia) {
    PastaTemporaria pasta;
    std::string saida = "anterior";
    PegarSaidaDOS({pasta / "sc", "query", "x"}, saida);
    EXPECT_EQ(saida, "");
    PegarSaidaDOS({}, saida);
    EXPECT_EQ(saida, "");
}

}  // namespace
}  // namespace zel
