// Runs killed while a local copy is recorded and takes its name, or between the copy and the removal of old copies:
// the new copy is recorded before it takes its name and before old ones go, so the keep count holds however many
// runs die there, and no copy is left that no record names.
#include <algorithm>
#include <filesystem>
#include <functional>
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

// Where the first run dies: right after its copy took its name, or right after it was recorded (before the rename).
struct CasoMorteNoNome {
    const char* titulo;
    bool renomeada;
};

void PrintTo(const CasoMorteNoNome& caso, std::ostream* saida) { *saida << caso.titulo; }

class MorteNoNome : public ::testing::TestWithParam<CasoMorteNoNome> {};

TEST_P(MorteNoNome, ManterUmDeixaUmArquivoSoENenhumRegistroSemArquivo) {
    const CasoMorteNoNome caso = GetParam();
    AmbienteExecucao a;
    const auto d = a.Destino("destino");
    const std::string conteudo = LeArquivo(a.Arquivo());
    const auto trabalho = [&](int execucao) {
        const std::string nome = a.pasta.Caminho() + "ZelBackup/Tarefa_FULL_0503202414073" + std::to_string(execucao);
        EscreveArquivo(nome + ".rar", conteudo);
        // The kept copies as a new runner process loads them.
        a.dados = CarregaTarefa(*a.dm, a.dados.tarefa.id_tarefa);
        return nome;
    };
    const auto nome = [](int execucao) { return "Tarefa_FULL_0503202414073" + std::to_string(execucao) + ".rar"; };

    const std::string primeiro = trabalho(1);
    ASSERT_TRUE(MorreNoFilho([&] {
        const auto registrada = [&](const PainelExecucao&) {
            return std::any_of(a.dados.tarefaArquivos.begin(), a.dados.tarefaArquivos.end(),
                               [&](const LinhaTarefaArquivo& l) { return l.nomearquivobkp == nome(1); });
        };
        PainelQueMorre painel(&a.relogio, caso.renomeada ? NaLinha("Arquivo copiado para o destino")
                                                         : std::function<bool(const PainelExecucao&)>(registrada));
        SemEspera espera;
        ContextoExecucao contexto{painel, *a.dm, espera, a.relogio, a.pasta.Caminho(), kSenhaTeste, {}};
        ExecutaCopiasLocais(contexto, a.dados, primeiro, {1, {}, true});
    }));
    // The dead run's copy is recorded, whether or not it took its name.
    EXPECT_EQ(fs::exists(d.destino + "/" + nome(1)), caso.renomeada);
    EXPECT_THAT(a.NomesRegistrados(d), ::testing::ElementsAre(nome(1)));

    // The next run keeps the dead run's copy only when it is there: removed by the keep count, or its record dropped
    // without a line (and its temporary file cleared).
    EXPECT_EQ(ExecutaCopiasLocais(*a.contexto, a.dados, trabalho(2), {1, {}, true}), 0) << a.painel.TextoLog();
    const std::string linhaRetencao =
        caso.renomeada ? a.LinhaFase("Arquivo antigo removido: \"" + d.destino + "/" + nome(1) + "\"")
                       : a.LinhaFase("Nenhum arquivo antigo a ser removido.");
    EXPECT_THAT(a.painel.Linhas(),
                ::testing::ElementsAre("", "Início das cópias locais:",
                                       a.LinhaFase("Arquivo copiado para o destino: \"" + d.destino + "\""),
                                       linhaRetencao, "Fim das cópias locais: 0 erros."));
    EXPECT_THAT(a.NomesRegistrados(d), ::testing::ElementsAre(nome(2)));

    a.painel.LimpaLog();
    EXPECT_EQ(ExecutaCopiasLocais(*a.contexto, a.dados, trabalho(3), {1, {}, true}), 0) << a.painel.TextoLog();
    EXPECT_THAT(NomesNaPasta(d.destino), ::testing::ElementsAre(nome(3)));
    EXPECT_THAT(a.NomesRegistrados(d), ::testing::ElementsAre(nome(3)));
}

INSTANTIATE_TEST_SUITE_P(Pontos, MorteNoNome,
                         ::testing::Values(CasoMorteNoNome{"AposRenomear", true},
                                           CasoMorteNoNome{"AntesDeRenomear", false}),
                         [](const auto& caso) { return std::string(caso.param.titulo); });

}  // namespace
}  // namespace zel::teste
