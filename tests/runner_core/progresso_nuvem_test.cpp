// The item bar during a cloud transfer: the label's forms, what the two progress handlers do to the bar, and which
// steps reach the window.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "support/test_doubles.h"
#include "task_runner/painel_execucao.h"

namespace zel::teste {
namespace {

using namespace std::chrono_literals;

TEST(RotuloTransferencia, PorcentagemPartesEVelocidade) {
    struct Caso {
        int64_t bytes;
        int64_t segundos;
        int parte;
        int total;
        const char* rotulo;
    };
    const Caso casos[] = {
        {1000, 0, 0, 0, "47%"},
        {1000, 0, 2, 3, "47% (2/3)"},
        {10240, 2, 0, 0, "47% (5,00 Kb/s)"},
        {832000, 1, 2, 3, "47% (2/3 - 812,50 Kb/s)"},
        {1000, 3, 0, 0, "47% (0,33 Kb/s)"},
        // One counter at 0 is no chunked upload.
        {1000, 3, 1, 0, "47% (0,33 Kb/s)"},
        {1000, 3, 0, 2, "47% (0,33 Kb/s)"},
        // No thousands separator in the speed.
        {10485760, 1, 3, 3, "47% (3/3 - 10240,00 Kb/s)"},
        {1000, -1, 0, 0, "47%"},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(RotuloTransferencia("47%", c.bytes, c.segundos, c.parte, c.total), c.rotulo)
            << c.bytes << " bytes, " << c.segundos << " s, " << c.parte << "/" << c.total;
    }
}

// Records the item bar at every refresh the window would get.
class PainelGravado : public PainelExecucao {
public:
    using PainelExecucao::PainelExecucao;
    void ProcessaMensagens() override { enviados.push_back(BarraItem); }
    std::vector<BarraProgresso> enviados;
};

TEST(ProgressoNuvem, InicioSemTamanhoMantemOMaximoEZeraAPosicao) {
    RelogioTeste relogio(std::chrono::system_clock::time_point(1700000000s));
    PainelGravado painel(&relogio);
    painel.BarraItem = {7, 3, "43%"};  // a phase's rows
    painel.IdHTTPNuvemWorkBegin(0);
    EXPECT_EQ(painel.BarraItem, (BarraProgresso{7, 0, "0%"}));
    EXPECT_EQ(painel.InicioTransferencia, relogio.agora);
    ASSERT_EQ(painel.enviados.size(), 1u);
    EXPECT_EQ(painel.enviados.back(), painel.BarraItem);
}

TEST(ProgressoNuvem, CadaPassoMostraPorcentagemPartesEVelocidade) {
    RelogioTeste relogio(std::chrono::system_clock::time_point(1700000000s));
    PainelGravado painel(&relogio);
    painel.IdHTTPNuvemWorkBegin(4096);
    EXPECT_EQ(painel.BarraItem, (BarraProgresso{4096, 0, "0%"}));

    struct Passo {
        std::chrono::milliseconds avanca;
        int parte, total;
        int64_t bytes;
        BarraProgresso barra;
        bool enviado;  // the window is refreshed
    };
    const Passo passos[] = {
        {0ms, 0, 0, 1024, {4096, 1024, "25%"}, true},
        // The same percentage within the same second: the bar moves, the window waits.
        {300ms, 0, 0, 1030, {4096, 1030, "25%"}, false},
        {2200ms, 0, 0, 2048, {4096, 2048, "50% (1,00 Kb/s)"}, true},
        {0ms, 2, 3, 3072, {4096, 3072, "75% (2/3 - 1,50 Kb/s)"}, true},
        {0ms, 2, 3, 3000, {4096, 3000, "73% (2/3 - 1,46 Kb/s)"}, true},
        // The whole size, a count past it, and 0 all show an empty bar.
        {0ms, 2, 3, 4096, {4096, 0, "0%"}, true},
        {0ms, 2, 3, 5000, {4096, 0, "0%"}, false},
        {0ms, 2, 3, 0, {4096, 0, "0%"}, false},
        // The seconds count from the transfer's start.
        {1000ms, 0, 0, 1024, {4096, 1024, "25% (0,33 Kb/s)"}, true},
    };
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.bytes);
        relogio.Avanca(p.avanca);
        painel.OneDriveParteAtual = p.parte;
        painel.OneDriveTotalPartes = p.total;
        const size_t antes = painel.enviados.size();
        painel.IdHTTPNuvemWork(p.bytes);
        EXPECT_EQ(painel.BarraItem, p.barra);
        EXPECT_EQ(painel.enviados.size(), antes + (p.enviado ? 1 : 0));
        if (p.enviado) {
            EXPECT_EQ(painel.enviados.back(), p.barra);
        }
    }
}

}  // namespace
}  // namespace zel::teste
