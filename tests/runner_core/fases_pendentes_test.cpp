// Destinations this version cannot transfer: one line and one error per row, nothing without rows.
#include "runner_core/apoio_nucleo.h"
#include "task_runner/fases.h"

namespace zel::teste {
namespace {

TEST(FasesPendentes, RowsAreErrorsAndNoRowsAreNothing) {
    ProgramaNucleo programa;
    DadosTarefa dados;
    LinhaDestinoNuvem nuvem;
    nuvem.id_nuvem = 2;
    nuvem.destino = "backups/";
    nuvem.secretaccesskey = "segredo-s3";
    dados.destinosNuvem = {nuvem};

    struct Caso {
        const char* nome;
        std::function<int(ContextoExecucao&, DadosTarefa&)> fase;
        size_t linhas;
        const char* trecho;
    };
    const std::vector<std::string> anteriores;
    const std::vector<Caso> casos = {
        {"nuvem",
         [&](ContextoExecucao& c, DadosTarefa& d) { return ExecutaCopiasNuvem(c, d, "/w/T_1", {2, anteriores, true}); },
         1, "Amazon S3"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        PainelExecucao painel(&programa.relogio);
        ContextoExecucao contexto = programa.Contexto(painel);
        EXPECT_EQ(caso.fase(contexto, dados), static_cast<int>(caso.linhas));
        ASSERT_EQ(painel.Linhas().size(), caso.linhas);
        for (const auto& linha : painel.Linhas()) {
            EXPECT_EQ(linha.rfind(std::string("     ") + kDataHora + " - Erro", 0), 0u) << linha;
            EXPECT_EQ(linha.find("segredo"), std::string::npos) << linha;
        }
        EXPECT_TRUE(ContemLinha(painel, caso.trecho));

        DadosTarefa vazia;
        PainelExecucao silencioso(&programa.relogio);
        ContextoExecucao contextoVazio = programa.Contexto(silencioso);
        EXPECT_EQ(caso.fase(contextoVazio, vazia), 0);
        EXPECT_TRUE(silencioso.Linhas().empty());
    }
}

}  // namespace
}  // namespace zel::teste
