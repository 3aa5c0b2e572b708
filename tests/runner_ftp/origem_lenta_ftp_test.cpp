// FTP sources on a server that trickles or never stops sending: the task ends with its error, its history row and
// its end line, and the runner goes on with its next task.
#include <gtest/gtest.h>

#include <filesystem>

#include "ftp_fixture.h"
#include "shared/settings.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

struct CasoOrigem {
    const char* titulo;
    FalhasFtp falhas;
    const char* linha;  // a part of the FTP source's error line
};

void PrintTo(const CasoOrigem& caso, std::ostream* saida) { *saida << caso.titulo; }


class OrigemHostilFtp : public FtpTeste, public ::testing::WithParamInterface<CasoOrigem> {};

TEST_P(OrigemHostilFtp, TarefaTerminaComErroEAProximaRoda) {
    const CasoOrigem caso = GetParam();
    // Short limits, from the installation's settings.
    Contexto().ajustes.limites =
        ConfiguracaoSemServidor("velocidade_minima=1024\ntempo_velocidade_minima=1\nprazo_operacao=2\n").Limites();
    EscreveRemoto("dados/a.txt", std::string(3000, 'a'));
    EscreveArquivo(Caminho("locais/b.txt"), "b");
    const int hostil = InsereTarefa("A FTP", 0, 0);
    InsereOrigemFtp(hostil, "/dados/");
    InsereDestino(hostil, destino_);
    const int local = InsereTarefa("B Local", 0, 0);
    InsereOrigem(local, Caminho("locais") + "/*.*");
    InsereDestino(local, destino_);
    Servidor().DefineFalhas(caso.falhas);

    Contexto().argumentos.ids = std::to_string(hostil) + "," + std::to_string(local);
    ListaArquivosTemp lista;
    EXPECT_EQ(ExecutaTarefasListadas(Contexto(), lista, {}), kSaidaComErros);

    Conexao log;
    log.Abre(Programa() + "zelbackup_log.db3", kSenhaCiclo);
    const ResultadoConsulta historico =
        log.Consulta("select id_tarefa, erros, log from tb_tarefas_log order by id_tarefa_log");
    ASSERT_EQ(historico.linhas.size(), 2u);
    EXPECT_EQ(historico.linhas[0][0].AsInteger(), hostil);
    EXPECT_GT(historico.linhas[0][1].AsInteger(), 0);
    EXPECT_NE(historico.linhas[0][2].AsString().find(caso.linha), std::string::npos)
        << historico.linhas[0][2].AsString();
    EXPECT_EQ(historico.linhas[1][0].AsInteger(), local);
    EXPECT_EQ(historico.linhas[1][1].AsInteger(), 0) << historico.linhas[1][2].AsString();
    // Neither task is left marked as running, and nothing of the runs stays in the work root.
    EXPECT_EQ(banco_.Escalar("select count(*) from tb_tarefas where executando_tarefa = 'S'").AsInteger(), 0);
    EXPECT_TRUE(fs::is_empty(Raiz()));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, OrigemHostilFtp,
    ::testing::Values(CasoOrigem{"ListagemAGotas", FalhasFtp{.dadosLentos = 2},
                                 " - [3] Erro desconhecido na listagem FTP \""},
                      CasoOrigem{"DownloadSemFim", FalhasFtp{.retrSemFim = true},
                                 " - Erro ao copiar arquivo \"/dados/a.txt\" O servidor enviou mais que os 3000 bytes "
                                 "da listagem; a cópia foi interrompida."}),
    [](const auto& caso) { return std::string(caso.param.titulo); });

}  // namespace
}  // namespace zel::teste
