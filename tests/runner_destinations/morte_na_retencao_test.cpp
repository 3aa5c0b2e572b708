// Runs killed between a local copy and the removal of old copies: the new copy is recorded first, so the keep count
// holds however many runs die there.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apoio_destinos.h"
#include "support/runner.h"
#include "task_runner/fases.h"

namespace zel::teste {
namespace {

TEST(MorteNaRetencao, CincoExecucoesMortasAoRemoverMantemUmaCopiaSo) {
    AmbienteExecucao a;
    const auto d = a.Destino("destino");
    a.CopiaAntiga(d, "Tarefa_FULL_05032024140000.rar");
    const std::string conteudo = LeArquivo(a.Arquivo());

    // Each run has an archive of its own, as each run names it by its time.
    const auto roda = [&](int execucao, bool morre) {
        const std::string nome = a.pasta.Caminho() + "ZelBackup/Tarefa_FULL_0503202414072" + std::to_string(execucao);
        EscreveArquivo(nome + ".rar", conteudo);
        // The kept copies as a new runner process loads them.
        a.dados = CarregaTarefa(*a.dm, a.dados.tarefa.id_tarefa);
        if (!morre) return ExecutaCopiasLocais(*a.contexto, a.dados, nome, {1, {}, true});
        EXPECT_TRUE(MorreNoFilho([&] {
            PainelQueMorre painel(&a.relogio, NaLinha("Arquivo antigo removido"));
            SemEspera espera;
            ContextoExecucao contexto{painel, *a.dm, espera, a.relogio, a.pasta.Caminho(), kSenhaTeste, {}};
            ExecutaCopiasLocais(contexto, a.dados, nome, {1, {}, true});
        })) << "run " << execucao << " did not die";
        return 0;
    };

    for (int execucao = 1; execucao <= 5; ++execucao) roda(execucao, true);
    // Every copy that reached the destination was recorded before the run died.
    EXPECT_THAT(NomesNaPasta(d.destino), ::testing::ElementsAre("Tarefa_FULL_05032024140725.rar"));
    EXPECT_THAT(a.NomesRegistrados(d), ::testing::ElementsAre("Tarefa_FULL_05032024140725.rar"));

    EXPECT_EQ(roda(6, false), 0) << a.painel.TextoLog();
    EXPECT_THAT(NomesNaPasta(d.destino), ::testing::ElementsAre("Tarefa_FULL_05032024140726.rar"));
    EXPECT_THAT(a.NomesRegistrados(d), ::testing::ElementsAre("Tarefa_FULL_05032024140726.rar"));
}

}  // namespace
}  // namespace zel::teste
