// The run lock of a task against the removal of its file when the task is deleted.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shared/trava_tarefa.h"
#include "support/temp_folder.h"

namespace zel::teste {
namespace {

TEST(TravaTarefaTest, RemocaoSoDeArquivoLivreEAusenteContaComoRemovido) {
    PastaTemporaria pasta;
    EXPECT_TRUE(RemoveTravaSemUso(pasta.Caminho(), 3));  // never made
    TravaTarefa trava;
    ASSERT_EQ(trava.Obtem(pasta.Caminho(), 3), TravaTarefa::Estado::Obtida);
    EXPECT_FALSE(RemoveTravaSemUso(pasta.Caminho(), 3));
    EXPECT_TRUE(TarefaEmExecucao(pasta.Caminho(), 3));
    trava.Libera();
    EXPECT_TRUE(RemoveTravaSemUso(pasta.Caminho(), 3));
    EXPECT_FALSE(TarefaEmExecucao(pasta.Caminho(), 3));
}

// Runs start over and over while the file is removed over and over: a run that got the lock always holds it on the
// file that carries the name, so others see the task as running.
TEST(TravaTarefaTest, ExecucaoQueComecaDuranteARemocaoNaoFicaComTravaDeArquivoRemovido) {
    PastaTemporaria pasta;
    std::atomic<bool> fim{false};
    std::atomic<int> remocoes{0};
    std::thread remocao([&] {
        while (!fim)
            if (RemoveTravaSemUso(pasta.Caminho(), 7)) ++remocoes;
    });
    int obtidas = 0, semArquivo = 0;
    for (int i = 0; i < 500; ++i) {
        TravaTarefa trava;
        if (trava.Obtem(pasta.Caminho(), 7) != TravaTarefa::Estado::Obtida) continue;
        ++obtidas;
        if (!TarefaEmExecucao(pasta.Caminho(), 7)) ++semArquivo;
    }
    fim = true;
    remocao.join();
    EXPECT_GT(obtidas, 0);
    EXPECT_GT(remocoes.load(), 0);
    EXPECT_EQ(semArquivo, 0) << "of " << obtidas << " runs";
}

}  // namespace
}  // namespace zel::teste
