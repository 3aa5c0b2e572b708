// Cloud rows that cannot be sent: one error line each (no secret in it), nothing without rows.
#include "runner_core/apoio_nucleo.h"
#include "task_runner/fases.h"

namespace zel::teste {
namespace {

// Hands the cloud copy phase one row it has to refuse at a time, each on a fresh panel, and holds
// the result against the panel: the returned count, the number of error lines and the closing
// summary must agree on 1. The lines are also searched for part of the stored secret. A last call
// without rows must return 0 and leave the panel blank, so not even the summary is written.
TEST(FasesPendentes, RowsThatCannotBeSentAreOneErrorEachAndNoRowsAreNothing) {
    ProgramaNucleo programa;
    LinhaDestinoNuvem s3;  // the archive is missing
    s3.id_nuvem = 2;
    s3.destino = "backups/";
    s3.bucket = "b";
    s3.secretaccesskey = "segredo-s3";
    LinhaDestinoNuvem desconhecida;
    desconhecida.id_nuvem = 9;
    desconhecida.destino = "x/";

    struct Caso {
        const char* nome;
        LinhaDestinoNuvem linha;
        const char* trecho;
    };
    const std::vector<std::string> anteriores;
    for (const auto& caso : std::vector<Caso>{{"s3", s3, "Amazon S3"}, {"desconhecida", desconhecida, "[9]"}}) {
        SCOPED_TRACE(caso.nome);
        DadosTarefa dados;
        dados.destinosNuvem = {caso.linha};
        PainelExecucao painel(&programa.relogio);
        ContextoExecucao contexto = programa.Contexto(painel);
        EXPECT_EQ(ExecutaCopiasNuvem(contexto, dados, "/w/T_1", {2, anteriores, true}), 1);
        int erros = 0;
        for (const auto& linha : painel.Linhas()) {
            // rfind with position 0 matches only at the start of the line, so the closing "Fim das
            // cópias" line, which has "erros" further on, is not counted.
            if (linha.rfind(std::string("     ") + kDataHora + " - Erro", 0) == 0) ++erros;
            EXPECT_EQ(linha.find("segredo"), std::string::npos) << linha;
        }
        EXPECT_EQ(erros, 1) << painel.TextoLog();
        EXPECT_TRUE(ContemLinha(painel, caso.trecho));
        EXPECT_TRUE(ContemLinha(painel, "Fim das cópias em nuvem: 1 erros."));
    }

    DadosTarefa vazia;
    PainelExecucao silencioso(&programa.relogio);
    ContextoExecucao contextoVazio = programa.Contexto(silencioso);
    EXPECT_EQ(ExecutaCopiasNuvem(contextoVazio, vazia, "/w/T_1", {2, anteriores, true}), 0);
    EXPECT_TRUE(silencioso.Linhas().empty());
}

}  // namespace
}  // namespace zel::teste
