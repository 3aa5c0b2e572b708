// The task list, the deletion of a task with everything it owns, and the manual run launch.
#include <sys/stat.h>

#include <fstream>

#include "apoio_config.h"
#include "config_app/tarefas.h"
#include "shared/arquivos_indice.h"
#include "platform/process.h"
#include "shared/execucao_manual.h"
#include "platform/system.h"
#include "shared/files.h"
#include "shared/trava_tarefa.h"
#include "support/test_files.h"

namespace zel::teste {
namespace {

TEST(ListaTarefasTest, AtivasPrimeiroDepoisPorNomeSemCaixa) {
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    inst.InsereTarefa("b");
    inst.InsereTarefa("c", "I");
    inst.InsereTarefa("A");
    inst.InsereOpcoes("999");
    inst.InsereTarefa("de outro computador", "A", "999");
    const auto itens = ListaTarefas(inst.Modulo());
    ASSERT_EQ(itens.size(), 3u);
    EXPECT_EQ(itens[0].nome, "A");
    EXPECT_EQ(itens[1].nome, "b");
    EXPECT_EQ(itens[2].nome, "c");
    EXPECT_EQ(itens[0].Detalhe(), "Ativa   (clique para mais detalhes)");
    EXPECT_EQ(itens[2].Detalhe(), "Inativa   (clique para mais detalhes)");
    EXPECT_FALSE(itens[0].marcada);
    inst.Principal().Executa("update tb_tarefas set executando_tarefa = 'S' where nome = 'c'");
    EXPECT_TRUE(ListaTarefas(inst.Modulo())[2].marcada);
}

TEST(DeletaTarefaTest, ApagaLinhasHistoricoEArquivosDeIndiceSoDaTarefa) {
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    const int id = inst.InsereTarefa("Contabilidade");
    const int outra = inst.InsereTarefa("Fiscal");
    auto& b = inst.Principal();
    std::vector<std::string> indices;
    for (const char* origem : {"/home/ana/a", "/home/ana/b"}) {
        b.Executa("insert into tb_tarefas_origens (id_tarefa, origem) values (?, ?)", {Valor(id), Valor(origem)});
        indices.push_back(ArquivoIndiceOrigem(inst.Pasta(), InstalacaoTeste::kId, id, int(b.UltimoId())));
    }
    b.Executa("insert into tb_tarefas_origens_ftp (id_tarefa, host, porta, login, senha, passivo, origem) "
              "values (?, 'ftp', 21, 'u', 's', 'S', '/x/')", {Valor(id)});
    indices.push_back(ArquivoIndiceOrigemFtp(inst.Pasta(), InstalacaoTeste::kId, id, int(b.UltimoId())));
    b.Executa("insert into tb_tarefas_agenda (id_tarefa, horario, dom, seg, ter, qua, qui, sex, sab) "
              "values (?, '08:00', 'N', 'S', 'N', 'N', 'N', 'S', 'N')", {Valor(id)});
    b.Executa("insert into tb_tarefas_destinos_p (id_tarefa, destino) values (?, '/mnt/bkp')", {Valor(id)});
    b.Executa("insert into tb_tarefas_arquivos (id_tarefa, id_tarefa_destino_p, data_hora, nomearquivobkp) "
              "values (?, ?, '2024-01-01', 'a.rar')", {Valor(id), Valor(b.UltimoId())});
    b.Executa("insert into tb_tarefas_origens (id_tarefa, origem) values (?, '/outra')", {Valor(outra)});
    const std::string indiceOutra = ArquivoIndiceOrigem(inst.Pasta(), InstalacaoTeste::kId, outra, int(b.UltimoId()));
    for (const auto& f : indices) EscreveArquivo(f, "x");
    EscreveArquivo(indiceOutra, "x");
    inst.InsereLog(id, "Contabilidade", 0);
    inst.InsereLog(outra, "Fiscal", 0);

    const auto r = DeletaTarefa(inst.Modulo(), id, inst.Pasta());
    ASSERT_TRUE(r.ok) << r.mensagem;
    for (const char* tabela : {"tb_tarefas", "tb_tarefas_origens", "tb_tarefas_origens_ftp", "tb_tarefas_agenda",
                               "tb_tarefas_destinos_p", "tb_tarefas_arquivos"})
        EXPECT_EQ(b.Escalar(std::string("select count(*) from ") + tabela + " where id_tarefa = ?", {Valor(id)})
                      .AsInteger(), 0) << tabela;
    for (const auto& f : indices) EXPECT_FALSE(ArquivoExiste(f)) << f;
    EXPECT_TRUE(ArquivoExiste(indiceOutra));
    EXPECT_EQ(inst.Log().Escalar("select count(*) from tb_tarefas_log where id_tarefa = ?", {Valor(id)}).AsInteger(), 0);
    EXPECT_EQ(inst.Log().Escalar("select count(*) from tb_tarefas_log").AsInteger(), 1);
    EXPECT_EQ(b.Escalar("select count(*) from tb_tarefas").AsInteger(), 1);
}

TEST(DeletaTarefaTest, FalhaNoMeioNaoApagaNadaNemIndicesNemHistorico) {
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    const int id = inst.InsereTarefa("Contabilidade");
    auto& b = inst.Principal();
    b.Executa("insert into tb_tarefas_origens (id_tarefa, origem) values (?, '/a')", {Valor(id)});
    const std::string indice = ArquivoIndiceOrigem(inst.Pasta(), InstalacaoTeste::kId, id, int(b.UltimoId()));
    EscreveArquivo(indice, "x");
    inst.InsereLog(id, "Contabilidade", 0);
    // A trigger makes the deletion of the events table fail half-way.
    b.Executa("create trigger falha before delete on tb_tarefas_backups begin select raise(abort, 'disco cheio'); end");
    b.Executa("insert into tb_tarefas_backups (id_tarefa, tipo_backup, nomearquivobkp, data_hora, sucesso) "
              "values (?, '0', 'a', '2024-01-01', 'S')", {Valor(id)});
    {
        TravaTarefa execucaoAnterior;  // a run that has ended leaves its lock file
        ASSERT_EQ(execucaoAnterior.Obtem(inst.Pasta(), id), TravaTarefa::Estado::Obtida);
    }
    const auto r = DeletaTarefa(inst.Modulo(), id, inst.Pasta());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.mensagem.find("Erro ao excluir a tarefa \""), std::string::npos) << r.mensagem;
    EXPECT_TRUE(ArquivoExiste(inst.Pasta() + "execucoes/" + std::to_string(id) + ".lock"));
    EXPECT_EQ(b.Escalar("select count(*) from tb_tarefas_origens where id_tarefa = ?", {Valor(id)}).AsInteger(), 1);
    EXPECT_EQ(b.Escalar("select count(*) from tb_tarefas").AsInteger(), 1);
    EXPECT_TRUE(ArquivoExiste(indice));
    EXPECT_EQ(inst.Log().Escalar("select count(*) from tb_tarefas_log").AsInteger(), 1);
}

// The lock file of a deleted task goes with it unless a run holds it: that run keeps its lock.
TEST(DeletaTarefaTest, ArquivoDeTravaSaiComATarefaSeNenhumaExecucaoOSegura) {
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    const int parada = inst.InsereTarefa("Parada");
    const int rodando = inst.InsereTarefa("Rodando");
    const auto arquivo = [&](int id) { return inst.Pasta() + "execucoes/" + std::to_string(id) + ".lock"; };
    {
        TravaTarefa execucaoAnterior;
        ASSERT_EQ(execucaoAnterior.Obtem(inst.Pasta(), parada), TravaTarefa::Estado::Obtida);
    }
    TravaTarefa execucao;
    ASSERT_EQ(execucao.Obtem(inst.Pasta(), rodando), TravaTarefa::Estado::Obtida);
    ASSERT_TRUE(ArquivoExiste(arquivo(parada)));

    ASSERT_TRUE(DeletaTarefa(inst.Modulo(), parada, inst.Pasta()).ok);
    EXPECT_FALSE(ArquivoExiste(arquivo(parada)));

    ASSERT_TRUE(DeletaTarefa(inst.Modulo(), rodando, inst.Pasta()).ok);
    EXPECT_TRUE(ArquivoExiste(arquivo(rodando)));
    EXPECT_TRUE(TarefaEmExecucao(inst.Pasta(), rodando));
    TravaTarefa outra;
    EXPECT_EQ(outra.Obtem(inst.Pasta(), rodando), TravaTarefa::Estado::EmUso);
    execucao.Libera();
    EXPECT_FALSE(TarefaEmExecucao(inst.Pasta(), rodando));
    EXPECT_EQ(outra.Obtem(inst.Pasta(), rodando), TravaTarefa::Estado::Obtida);
}

TEST(DeletaTarefaTest, TarefaDeOutroComputadorOuInexistenteNaoEncontrada) {
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    inst.InsereOpcoes("999");
    const int alheia = inst.InsereTarefa("Alheia", "A", "999");
    for (int id : {alheia, 12345}) {
        const auto r = DeletaTarefa(inst.Modulo(), id, inst.Pasta());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.mensagem, "Tarefa não encontrada para exclusão.");
    }
    EXPECT_EQ(inst.Principal().Escalar("select count(*) from tb_tarefas").AsInteger(), 1);
}

TEST(LancamentoTest, PerguntaDependeDaMarcaEDoProcesso) {
    EXPECT_EQ(PerguntaExecucao(true, true), "A tarefa já está em execução! Executar mesmo assim?");
    EXPECT_EQ(PerguntaExecucao(true, false), "Executar Tarefa?");
    EXPECT_EQ(PerguntaExecucao(false, false), "Executar Tarefa?");
}

// A runner stand-in that carries this build's version marker and records its arguments.
void EscreveRunner(const std::string& pasta, const std::string& versao) {
    {
        std::ofstream s(pasta + "ZelBackupTask");
        // The marker ends in a NUL, after the exit: the shell never reads it.
        s << "#!/bin/sh\necho \"$@\" > '" << pasta << "argumentos'\nexit 0\n# " << PrefixoMarcaVersao() << versao
          << '\0' << "\n";
    }
    ::chmod((pasta + "ZelBackupTask").c_str(), 0755);
}

TEST(LancamentoTest, RunnerDaMesmaVersaoIniciaComIdEM) {
    PastaTemporaria pasta;
    EscreveRunner(pasta.Caminho(), VersaoCompilada());
    ASSERT_TRUE(VersaoRunnerConfere(pasta.Caminho(), VersaoCompilada()));
    LancadorReal lancador;
    ASSERT_TRUE(IniciaExecucaoManual(lancador, pasta.Caminho(), {17}));
    for (int i = 0; i < 200 && LeArquivo(pasta / "argumentos").empty(); ++i) usleep(20000);
    EXPECT_EQ(LeArquivo(pasta / "argumentos"), "17 M\n");
    EscreveRunner(pasta.Caminho(), "9.9.9.9");
    EXPECT_FALSE(VersaoRunnerConfere(pasta.Caminho(), VersaoCompilada()));
}

TEST(LancamentoTest, MarcaDeExecucaoLidaDaTarefa) {
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    const int id = inst.InsereTarefa("A");
    EXPECT_FALSE(TarefaMarcadaEmExecucao(inst.Modulo(), id));
    inst.Principal().Executa("update tb_tarefas set executando_tarefa = 'S'");
    EXPECT_TRUE(TarefaMarcadaEmExecucao(inst.Modulo(), id));
}

}  // namespace
}  // namespace zel::teste
