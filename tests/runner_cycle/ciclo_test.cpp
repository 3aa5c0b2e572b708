// The cycle rows: which run is full and which a link, the work names, the list of earlier archives and the final
// result of each run.
#include <gtest/gtest.h>

#include "ciclo_fixture.h"
#include "task_runner/ciclo_backup.h"
#include "task_runner/executa_tarefa.h"

namespace zel::teste {
namespace {

class CicloLinhasTeste : public CicloTeste {
protected:
    // One run: records it, then writes its final total as the driver does at the end.
    CicloBackup Executa(int tarefa, int tipo, int manter, bool remover, int erros = 0) {
        relogio_.Avanca(std::chrono::hours(1));
        CicloBackup ciclo;
        IndexaBackupsIncDif(Contexto(), tarefa, manter, tipo, "Contas", Raiz(), remover, ciclo);
        GravaResultadoCiclo(Contexto(), tarefa, ciclo, erros);
        return ciclo;
    }
    // "FULL", "INC_2", ... from a work name.
    static std::string Marca(const std::string& nomeTrabalho) {
        const std::string semData = nomeTrabalho.substr(0, nomeTrabalho.size() - 15);
        return semData.substr(semData.find("Contas_") + 7);
    }
};

TEST_F(CicloLinhasTeste, CicloDeTresElosEDepoisNovoCompleto) {
    struct Caso {
        int tipo;
        const char* elo;
    };
    for (const Caso caso : {Caso{1, "INC"}, Caso{2, "DIF"}}) {
        SCOPED_TRACE(caso.elo);
        const int tarefa = InsereTarefa("Contas", caso.tipo, 3);
        std::vector<std::string> marcas;
        std::vector<CicloBackup> ciclos;
        for (int i = 0; i < 6; ++i) {
            ciclos.push_back(Executa(tarefa, caso.tipo, 3, false));
            marcas.push_back(Marca(ciclos.back().nomeTrabalho));
            EXPECT_TRUE(ciclos.back().anteriores.empty());
        }
        const std::string e = caso.elo;
        EXPECT_EQ(marcas, (std::vector<std::string>{"FULL", e + "_1", e + "_2", e + "_3", "FULL", e + "_1"}));

        // The work name: work root, clean name, mark, time stamp of the run.
        EXPECT_EQ(ciclos[0].nomeTrabalho,
                  Raiz() + "/Contas_FULL_" + CarimboTempo(relogio_.Agora() - std::chrono::hours(5)));
        const auto linhas = LinhasCiclo(tarefa);
        ASSERT_EQ(linhas.size(), 6u);
        for (size_t i = 0; i < linhas.size(); ++i) {
            EXPECT_EQ(linhas[i].id, ciclos[i].idBackup);
            EXPECT_EQ(Raiz() + "/" + linhas[i].nome, ciclos[i].nomeTrabalho);
            EXPECT_EQ(linhas[i].erros, 0);
            EXPECT_EQ(linhas[i].sucesso, "S");
        }
        EXPECT_EQ(ciclos[0].idBackupFull, ciclos[0].idBackup);
        EXPECT_EQ(linhas[0].tipo, "F");
        EXPECT_EQ(linhas[0].full, 0);
        for (int i : {1, 2, 3}) {
            EXPECT_EQ(linhas[i].tipo, "I");
            EXPECT_EQ(linhas[i].full, linhas[0].id);
            EXPECT_EQ(ciclos[i].idBackupFull, linhas[0].id);
            EXPECT_EQ(ciclos[i].finalizados, i - 1);
        }
        EXPECT_EQ(ciclos[4].idBackupFull, linhas[4].id);
        EXPECT_EQ(linhas[5].full, linhas[4].id);
    }
}

TEST_F(CicloLinhasTeste, DataDaExecucaoNaLinha) {
    const int tarefa = InsereTarefa("Contas", 1, 3);
    Executa(tarefa, 1, 3, false);
    EXPECT_EQ(banco_.Escalar("select data_hora from tb_tarefas_backups where id_tarefa = ?", {tarefa}).AsString(),
              "10/03/2025");
}

TEST_F(CicloLinhasTeste, LinhaFicaEmAndamentoAteOResultadoFinal) {
    const int tarefa = InsereTarefa("Contas", 1, 3);
    CicloBackup ciclo;
    IndexaBackupsIncDif(Contexto(), tarefa, 3, 1, "Contas", Raiz(), false, ciclo);
    auto linhas = LinhasCiclo(tarefa);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].erros, -1);
    EXPECT_EQ(linhas[0].sucesso, "N");

    GravaResultadoCiclo(Contexto(), tarefa, ciclo, 2);
    linhas = LinhasCiclo(tarefa);
    EXPECT_EQ(linhas[0].erros, 2);
    EXPECT_EQ(linhas[0].sucesso, "N");
}

TEST_F(CicloLinhasTeste, CompletoComErroNaoIniciaCiclo) {
    const int tarefa = InsereTarefa("Contas", 1, 3);
    const CicloBackup falho = Executa(tarefa, 1, 3, false, 1);  // e.g. its archive never reached the destination
    const CicloBackup seguinte = Executa(tarefa, 1, 3, false);
    EXPECT_EQ(Marca(seguinte.nomeTrabalho), "FULL");
    EXPECT_NE(seguinte.idBackupFull, falho.idBackupFull);
    // A run that never finished (-1) does not head a cycle either.
    relogio_.Avanca(std::chrono::hours(1));
    const int outra = InsereTarefa("Outra", 1, 3);
    CicloBackup interrompido;
    IndexaBackupsIncDif(Contexto(), outra, 3, 1, "Contas", Raiz(), false, interrompido);
    EXPECT_EQ(Marca(Executa(outra, 1, 3, false).nomeTrabalho), "FULL");
}

TEST_F(CicloLinhasTeste, EloComErroContaEEloInterrompidoNao) {
    const int tarefa = InsereTarefa("Contas", 1, 2);
    Executa(tarefa, 1, 2, false);
    Executa(tarefa, 1, 2, false, 3);  // INC_1 with errors: finished
    CicloBackup interrompido;         // INC_2 that never finished
    relogio_.Avanca(std::chrono::hours(1));
    IndexaBackupsIncDif(Contexto(), tarefa, 2, 1, "Contas", Raiz(), false, interrompido);
    EXPECT_EQ(Marca(interrompido.nomeTrabalho), "INC_2");
    EXPECT_EQ(Marca(Executa(tarefa, 1, 2, false).nomeTrabalho), "INC_2");
    EXPECT_EQ(Marca(Executa(tarefa, 1, 2, false).nomeTrabalho), "FULL");
}

TEST_F(CicloLinhasTeste, SemLimiteDeCopiasOCicloNuncaTermina) {
    for (const bool remover : {false, true}) {
        SCOPED_TRACE(remover);
        const int tarefa = InsereTarefa("Contas", 2, 0, remover);
        const CicloBackup full = Executa(tarefa, 2, 0, remover);
        for (int i = 0; i < 4; ++i) {
            const CicloBackup elo = Executa(tarefa, 2, 0, remover);
            EXPECT_EQ(Marca(elo.nomeTrabalho), "DIF_1");
            EXPECT_EQ(elo.idBackupFull, full.idBackup);
            EXPECT_TRUE(elo.anteriores.empty());
        }
        // The full row that the links need is still there.
        EXPECT_EQ(LinhasCiclo(tarefa).size(), 5u);
    }
}

TEST_F(CicloLinhasTeste, NovoCicloListaAnterioresERemoveSuasLinhasAposSucesso) {
    const int tarefa = InsereTarefa("Contas", 1, 2, true);
    std::vector<std::string> nomes;
    for (int i = 0; i < 3; ++i) nomes.push_back(Executa(tarefa, 1, 2, true).nomeTrabalho);
    // A run of the cycle that never finished is listed too.
    relogio_.Avanca(std::chrono::hours(1));
    CicloBackup interrompido;
    IndexaBackupsIncDif(Contexto(), tarefa, 2, 1, "Contas", Raiz(), true, interrompido);
    nomes.push_back(interrompido.nomeTrabalho);
    std::vector<std::string> esperados;
    for (const auto& nome : nomes) esperados.push_back(nome.substr(Raiz().size() + 1));

    // The new cycle's full run fails: the earlier rows stay, and the next run lists them again.
    const CicloBackup falho = Executa(tarefa, 1, 2, true, 1);
    EXPECT_EQ(Marca(falho.nomeTrabalho), "FULL");
    EXPECT_EQ(falho.anteriores, esperados);
    EXPECT_EQ(LinhasCiclo(tarefa).size(), 5u);

    esperados.push_back(falho.nomeTrabalho.substr(Raiz().size() + 1));
    const CicloBackup novo = Executa(tarefa, 1, 2, true);
    EXPECT_EQ(Marca(novo.nomeTrabalho), "FULL");
    EXPECT_EQ(novo.anteriores, esperados);
    // Finished rows other than the new one are gone; the run that never finished stays.
    const auto linhas = LinhasCiclo(tarefa);
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[0].id, interrompido.idBackup);
    EXPECT_EQ(linhas[1].id, novo.idBackup);
    EXPECT_EQ(Marca(Executa(tarefa, 1, 2, true).nomeTrabalho), "INC_1");
}

TEST_F(CicloLinhasTeste, SemRemocaoNadaEListadoNemApagado) {
    const int tarefa = InsereTarefa("Contas", 1, 1, false);
    Executa(tarefa, 1, 1, false);
    Executa(tarefa, 1, 1, false);
    const CicloBackup novo = Executa(tarefa, 1, 1, false);
    EXPECT_EQ(Marca(novo.nomeTrabalho), "FULL");
    EXPECT_TRUE(novo.anteriores.empty());
    EXPECT_EQ(LinhasCiclo(tarefa).size(), 3u);
}

TEST_F(CicloLinhasTeste, IdDaExecucaoEODaInsercao) {
    // Another runner inserts a row of the same task right after ours (simulated by a trigger): the run keeps the
    // id its own insert got.
    const int tarefa = InsereTarefa("Contas", 1, 3);
    banco_.Executa(
        "create trigger paralelo after insert on tb_tarefas_backups when new.nomearquivobkp not like 'Outro%' begin "
        "insert into tb_tarefas_backups (id_tarefa, id_tarefa_backup_full, nomearquivobkp, tipo_backup, data_hora, "
        "erros, sucesso) values (new.id_tarefa, new.id_tarefa_backup_full, 'Outro' || new.nomearquivobkp, "
        "new.tipo_backup, new.data_hora, -1, 'N'); end");
    const CicloBackup full = Executa(tarefa, 1, 3, false);
    const CicloBackup elo = Executa(tarefa, 1, 3, false);
    const auto linhas = LinhasCiclo(tarefa);
    ASSERT_EQ(linhas.size(), 4u);
    EXPECT_EQ(full.idBackup, linhas[0].id);
    EXPECT_EQ(full.idBackupFull, linhas[0].id);
    EXPECT_EQ(elo.idBackup, linhas[2].id);
    EXPECT_EQ(elo.idBackupFull, linhas[0].id);
    EXPECT_EQ(linhas[2].erros, 0);
    EXPECT_EQ(linhas[3].erros, -1);
}

TEST_F(CicloLinhasTeste, OutrosTiposEBancoAusenteNaoNomeiamNada) {
    const int tarefa = InsereTarefa("Contas", 0, 3);
    CicloBackup ciclo;
    ciclo.idBackup = 0;
    IndexaBackupsIncDif(Contexto(), tarefa, 3, 0, "Contas", Raiz(), false, ciclo);
    EXPECT_TRUE(ciclo.nomeTrabalho.empty());
    EXPECT_TRUE(LinhasCiclo(tarefa).empty());

    Contexto().senhaBanco = "senha-errada";
    IndexaBackupsIncDif(Contexto(), tarefa, 3, 1, "Contas", Raiz(), false, ciclo);
    EXPECT_TRUE(ciclo.nomeTrabalho.empty());
    EXPECT_EQ(ciclo.idBackup, 0);
}

}  // namespace
}  // namespace zel::teste
