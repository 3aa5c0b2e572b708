// The detail report of a task and its run history with totals.
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <set>

#include "apoio_config.h"
#include "config_app/detalhes_tarefa.h"
#include "config_app/historico.h"
#include "support/montagem_parada.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// Runs the report for the test computer without passing a disk seam, so paths are looked up on the
// real disk. An id the report does not accept still yields lines, as the test with another
// computer's task shows.
std::vector<LinhaRelatorio> Relatorio(InstalacaoTeste& inst, int id, const std::string& conta = "") {
    std::vector<LinhaRelatorio> linhas;
    ObtemDetalhesTarefa(inst.Principal(), InstalacaoTeste::kId, id, conta, linhas);
    return linhas;
}

// Lists the runs of one task as seen by the test computer, read from the log database and not from
// the main one.
std::vector<ItemHistorico> Historico(InstalacaoTeste& inst, int id) {
    std::vector<ItemHistorico> itens;
    ListaHistoricoTarefa(inst.Log(), InstalacaoTeste::kId, id, itens);
    return itens;
}

// Finds the first line whose whole text is equal, or null. The pointer goes into `linhas`, so that
// vector must outlive it and stay unchanged. Tests that dereference the result directly rely on
// the line being there.
const LinhaRelatorio* Acha(const std::vector<LinhaRelatorio>& linhas, const std::string& texto) {
    for (const auto& l : linhas)
        if (l.texto == texto) return &l;
    return nullptr;
}

TEST(DetalhesTarefaTest, TarefaVaziaMarcaOrigensDestinosEHorarioEmVermelho) {
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    // The "I" state is what produces the red "Status: Inativo" line checked below.
    const int id = inst.InsereTarefa("Vazia", "I");
    const auto linhas = Relatorio(inst, id);
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas[0].texto, "Informações da Tarefa");
    EXPECT_TRUE(linhas[0].negrito);
    EXPECT_EQ(linhas[0].tamanho, 16);
    EXPECT_EQ(linhas[1].texto, "Nome da Tafera: Vazia");
    EXPECT_EQ(linhas[2].texto, "Tipo de Backup: Completo");
    EXPECT_EQ(linhas[3].texto, "Ciclo de Cópias: ilimitado");
    // The two headings turn red because their sections are empty. The full task in the next test
    // has the same headings and expects them not to be red.
    for (const char* vermelha : {"Origens", "Destinos", "Nenhum horário definido", "Status: Inativo"}) {
        const auto* l = Acha(linhas, vermelha);
        ASSERT_TRUE(l) << vermelha;
        EXPECT_TRUE(l->vermelho) << vermelha;
    }
    int nenhumArquivo = 0;
    // Counts the matches, since Acha stops at the first one and could not tell two such lines from
    // one.
    for (const auto& l : linhas) nenhumArquivo += l.texto == "Nenhum arquivo selecionado.";
    EXPECT_EQ(nenhumArquivo, 2);
    EXPECT_TRUE(Acha(linhas, "Nenhum evento posterior ao backup."));
    EXPECT_EQ(linhas.back().texto, "Nenhum evento posterior ao backup.");
}

TEST(DetalhesTarefaTest, HorariosBancosOrigensENuvem) {
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    const int id = inst.InsereTarefa("Completa");
    auto& b = inst.Principal();
    // There is no where clause because this test has a single task.
    b.Executa("update tb_tarefas set manter_copias = 3, incremental_ciclo_remover = 'S', tipo_backup = 1");
    // The first schedule is on for Monday and Friday and must read "08:00 - Seg, Sex". The second
    // has no day at all and must still appear, as "09:00 - " with nothing after the dash.
    b.Executa("insert into tb_tarefas_agenda (id_tarefa, horario, dom, seg, ter, qua, qui, sex, sab) "
              "values (?, '08:00', 'N', 'S', 'N', 'N', 'N', 'S', 'N'), (?, '09:00', 'N', 'N', 'N', 'N', 'N', 'N', 'N')",
              {Valor(id), Valor(id)});
    // Relatorio looks at the real disk, so the files that should count as existing are really
    // created.
    PastaTemporaria dados;
    EscreveArquivo(dados / "empresa.fdb", "x");
    EscreveArquivo(dados / "planilha.xls", "x");
    // Three kinds of source: an existing Firebird file, an ordinary existing file and a path that
    // does not exist. The first and the last must be red, for different reasons.
    b.Executa("insert into tb_tarefas_origens (id_tarefa, origem) values (?, ?), (?, ?), (?, ?)",
              {Valor(id), Valor(dados / "empresa.fdb"), Valor(id), Valor(dados / "planilha.xls"), Valor(id),
               Valor("/nao/existe/mesmo")});
    // With `banco_backup_todos` set to 'S' the line ends in an asterisk: host `srv` and folder
    // `/dados` become "Firebird - srv:/dados/ *".
    b.Executa("insert into tb_tarefas_origens_b (id_tarefa, banco_sgbd, banco_host, banco_banco, banco_backup_todos) "
              "values (?, 0, 'srv', '/dados', 'S'), (?, -1, 'x', 'y', 'N')", {Valor(id), Valor(id)});
    // A separate insert because this row also fills the schema, which the report appends after the
    // database: "PostgreSQL - pg:erp public".
    b.Executa("insert into tb_tarefas_origens_b (id_tarefa, banco_sgbd, banco_host, banco_banco, banco_schema, "
              "banco_backup_todos) values (?, 1, 'pg', 'erp', 'public', 'N')", {Valor(id)});
    b.Executa("insert into tb_tarefas_destinos_p (id_tarefa, destino) values (?, ?)", {Valor(id), Valor(dados.Raiz())});
    // Accounts 99 and 98 do not exist. The Dropbox destination is then shown by its folder alone,
    // while the Google Drive one must not appear in the report.
    b.Executa("insert into tb_tarefas_destinos_nuvem (id_tarefa, id_nuvem, destino, id_google_conta) values "
              "(?, 4, '/pasta', null), (?, 1, '/drive', 99), (?, 0, '/dbx', 98)", {Valor(id), Valor(id), Valor(id)});
    const auto linhas = Relatorio(inst, id);
    EXPECT_TRUE(Acha(linhas, "Tipo de Backup: Incremental"));
    EXPECT_TRUE(Acha(linhas, "Ciclo de Cópias: 3 cópias (Deletar ciclos anteriores)"));
    EXPECT_TRUE(Acha(linhas, "08:00 - Seg, Sex"));
    EXPECT_TRUE(Acha(linhas, "09:00 - "));
    EXPECT_TRUE(Acha(linhas, dados / "empresa.fdb")->vermelho);  // Firebird file
    // The counterpart of the Firebird file: it sits in the same folder and exists, so the red
    // above comes from the kind of file and not from the place.
    EXPECT_FALSE(Acha(linhas, dados / "planilha.xls")->vermelho);
    EXPECT_TRUE(Acha(linhas, "/nao/existe/mesmo")->vermelho);
    EXPECT_TRUE(Acha(linhas, "Firebird - srv:/dados/ *"));
    EXPECT_TRUE(Acha(linhas, "PostgreSQL - pg:erp public"));
    EXPECT_FALSE(Acha(linhas, "Nenhum banco selecionado."));
    EXPECT_FALSE(Acha(linhas, "Origens")->vermelho);
    EXPECT_FALSE(Acha(linhas, "Destinos")->vermelho);
    EXPECT_TRUE(Acha(linhas, "Zel Backup Cloud: /pasta"));
    EXPECT_TRUE(Acha(linhas, "Dropbox: /dbx"));  // account not found: the folder alone
    // Searches inside every line, because the absence of the provider's name has to hold whatever
    // text would follow it.
    for (const auto& l : linhas) EXPECT_EQ(l.texto.find("Google Drive"), std::string::npos);
}

// The disk as the report sees it through its seam: what exists, and every look-up it is asked.
struct DiscoFalso {
    std::set<std::string> arquivos, pastas;
    // Records the paths asked about, in order. Reading the mount table is not recorded, so it does
    // not count as touching the disk.
    std::vector<std::string> consultas;
    // Text in the format of Linux's `/proc/self/mountinfo`, handed to the report as it is.
    std::string mountinfo;
    // The four functions answer, in order, whether a file exists, whether a folder exists, the
    // free space text of a folder, and the mount table. They capture `this`, so the DiscoFalso
    // must outlive the object returned.
    DiscoDoRelatorio Disco() {
        return {[this](const std::string& c) {
                    consultas.push_back(c);
                    return arquivos.count(c) > 0;
                },
                [this](const std::string& c) {
                    consultas.push_back(c);
                    return pastas.count(c) > 0;
                },
                [this](const std::string& c, const std::string&) {
                    consultas.push_back(c);
                    return std::string(pastas.count(c) ? "10 GB livre(s) de 20 GB" : "diretório não encontrado");
                },
                [this] { return mountinfo; }};
    }
};

// A path on a network mount is red without any look-up on disk (its server may be gone and the look-up hang);
// the other rules keep asking what they need.
TEST(DetalhesTarefaTest, CaminhoDeRedeFicaVermelhoSemConsultarODisco) {
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    DiscoFalso disco;
    // The root is a local ext4 file system, and `/mnt/servidor` is an sshfs mount. Paths below the
    // second one fall under the network rule.
    disco.mountinfo = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                      "40 22 0:50 / /mnt/servidor rw - fuse.sshfs ana@servidor:/dados rw\n";
    // The file on the network mount is listed as existing, so its red line can only come from the
    // mount rule and not from a failed look-up. The same goes for the folders below.
    disco.arquivos = {"/dados/planilha.xls", "/dados/empresa.FDB", "/mnt/servidor/planilha.xls"};
    disco.pastas = {"/dados", "/copias", "//servidor/copias", "/mnt/servidor", "/mnt/servidor/copias"};
    struct Caso {
        const char* nome;
        bool destino;
        std::string caminho, conta;
        std::string linha;  // as the report shows it
        bool vermelho;
        std::optional<bool> consultado;  // the disk was asked about it (no value: either way)
    };
    // A destination's line carries the free space text in brackets. On the network mount the
    // brackets stay empty, because that text would need a look-up. The `//servidor` path is not in
    // the mount table: there the account decides, red for LocalSystem and not red for a named
    // user.
    const Caso casos[] = {
        {"source on the network mount", false, "/mnt/servidor/planilha.xls", "", "/mnt/servidor/planilha.xls", true,
         false},
        {"destination on the network mount", true, "/mnt/servidor/copias", "", "/mnt/servidor/copias   - ()", true,
         false},
        {"the network mount itself", true, "/mnt/servidor", "", "/mnt/servidor   - ()", true, false},
        {"missing local source", false, "/sumiu/planilha.xls", "", "/sumiu/planilha.xls", true, true},
        {"missing local destination", true, "/sumiu", "", "/sumiu   - (diretório não encontrado)", true, true},
        {"existing local source", false, "/dados/planilha.xls", "", "/dados/planilha.xls", false, true},
        {"existing local destination", true, "/copias", "", "/copias   - (10 GB livre(s) de 20 GB)", false, true},
        {"Firebird file", false, "/dados/empresa.FDB", "", "/dados/empresa.FDB", true, std::nullopt},
        {"network path under the system account", true, "//servidor/copias", "LocalSystem",
         "//servidor/copias   - (10 GB livre(s) de 20 GB)", true, std::nullopt},
        {"network path under a named account", true, "//servidor/copias", "ana",
         "//servidor/copias   - (10 GB livre(s) de 20 GB)", false, true},
    };
    // Each case gets a task of its own with a single path, so a recorded look-up can only belong
    // to that path.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int id = inst.InsereTarefa(c.nome);
        inst.Principal().Executa(c.destino ? "insert into tb_tarefas_destinos_p (id_tarefa, destino) values (?, ?)"
                                           : "insert into tb_tarefas_origens (id_tarefa, origem) values (?, ?)",
                                 {Valor(id), Valor(c.caminho)});
        // Drops the look-ups of the previous case, otherwise a network case following a local one
        // would seem to have asked the disk.
        disco.consultas.clear();
        std::vector<LinhaRelatorio> linhas;
        ObtemDetalhesTarefa(inst.Principal(), InstalacaoTeste::kId, id, c.conta, linhas, disco.Disco());
        const LinhaRelatorio* l = Acha(linhas, c.linha);
        // Adds a failure and goes on instead of asserting, so one missing line does not hide the
        // results of the cases after it.
        if (!l) {
            ADD_FAILURE() << "no line " << c.linha;
            continue;
        }
        EXPECT_EQ(l->vermelho, c.vermelho);
        // Cases without a value accept both behaviours: only the colour is fixed for them, not how
        // the report arrives at it.
        if (c.consultado) {
            EXPECT_EQ(!disco.consultas.empty(), *c.consultado) << disco.consultas.size();
        }
    }
}

// The same with the real look-ups, on a mount of the network kind whose server stopped answering: the report comes
// at once.
TEST(DetalhesTarefaTest, MontagemDeRedeParadaNaoSeguraORelatorio) {
    PastaTemporaria pasta("relatorio_");
    const std::string ponto = pasta / "servidor";
    // The folder has to exist before something can be mounted on it.
    fs::create_directories(ponto);
    MontagemParada montagem(ponto, "fuse.sshfs");
    // Mounting FUSE depends on the machine, so where it is not possible the test is skipped and
    // not failed.
    if (!montagem.Montada()) GTEST_SKIP() << "sem montagem FUSE aqui: " << montagem.Erro();
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    const int id = inst.InsereTarefa("Na rede");
    inst.Principal().Executa("insert into tb_tarefas_origens (id_tarefa, origem) values (?, ?)",
                             {Valor(id), Valor(ponto + "/docs/*.*")});
    inst.Principal().Executa("insert into tb_tarefas_destinos_p (id_tarefa, destino) values (?, ?)",
                             {Valor(id), Valor(ponto + "/copias")});

    // The report runs on another thread so that the test can give up waiting if it blocks on the
    // dead mount.
    std::future<std::vector<LinhaRelatorio>> relatorio =
        std::async(std::launch::async, [&] { return Relatorio(inst, id); });
    // The mount is released before the wait, because a report stuck on it would otherwise never
    // end. Leaving the test without this would hang as well: the destructor of a future made by
    // `std::async` waits for its task.
    if (relatorio.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        montagem.Libera();
        relatorio.wait();
        FAIL() << "o relatório esperou pela montagem parada";
    }
    const std::vector<LinhaRelatorio> linhas = relatorio.get();
    // The destination's empty brackets show that its free space was not asked for.
    for (const std::string& texto : {ponto + "/docs/*.*", ponto + "/copias   - ()"}) {
        const LinhaRelatorio* l = Acha(linhas, texto);
        ASSERT_NE(l, nullptr) << texto;
        EXPECT_TRUE(l->vermelho) << texto;
    }
}

TEST(DetalhesTarefaTest, TarefaDeOutroComputadorNaoAparece) {
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    // The second computer needs its own options row, as the task below is stored under it.
    inst.InsereOpcoes("999");
    const int alheia = inst.InsereTarefa("Alheia", "A", "999");
    const auto linhas = Relatorio(inst, alheia);
    // The report consists of the single "no task selected" line, so nothing of the other
    // computer's task leaks out, not even its name.
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].texto, "Nenhuma tarefa selecionada...");
}

TEST(HistoricoTest, ListaDaMaisNovaComTotaisEAproveitamento) {
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    const int id = inst.InsereTarefa("Fiscal");
    inst.InsereLog(id, "Fiscal", 0, "2024-03-01 08:00:00");
    inst.InsereLog(id, "Fiscal", 2, "2024-03-02 08:00:05");
    // Stored with milliseconds, which the list must leave out: the text expected is "03/03/2024
    // 08:00:00 - Fiscal".
    const int ultimo = inst.InsereLog(id, "Fiscal", 0, "2024-03-03 08:00:00.123");
    // A run of another task on the same computer, which the list must leave out.
    inst.InsereLog(id + 1, "Outra", 0);
    // A run of the same task id stored by another computer is not listed.
    inst.Log().Executa("insert into tb_tarefas_log (id_computador, id_tarefa, tarefa, data_hora, log, erros) "
                       "values ('999', ?, 'Alheia', '2024-03-04 08:00:00', '', 0)", {Valor(id)});
    const auto itens = Historico(inst, id);
    ASSERT_EQ(itens.size(), 3u);
    // The newest run was inserted last and must come first, so index 1 is the run of 2 March with
    // its two errors.
    EXPECT_EQ(itens[0].id_tarefa_log, ultimo);
    EXPECT_EQ(itens[0].texto, "03/03/2024 08:00:00 - Fiscal");
    EXPECT_EQ(itens[1].detalhe, "2 erros   (clique para visualizar o log completo)");
    const auto t = Totaliza(itens);
    EXPECT_EQ(t.backups, 3);
    EXPECT_EQ(t.sucesso, 2);
    EXPECT_EQ(t.erro, 1);
    // Two successes out of three runs are 66.67%, which must round to 67 and not be cut to 66.
    EXPECT_EQ(t.Aproveitamento(), "67%");
    // With no runs there is nothing to divide by, and the result is defined as 0%.
    EXPECT_EQ(Totaliza({}).Aproveitamento(), "0%");

    // Reads the run by its own key, taken from the list item, so the history and the full log
    // refer to the same row.
    const auto registro = LeRegistroLog(inst.Modulo(), itens[1].id_tarefa_log);
    EXPECT_TRUE(registro.achou);
    EXPECT_EQ(registro.erros, "2");
    EXPECT_EQ(registro.log, "linha 1\nlinha 2");
    // Deletes the newest run, leaving the other two in the list.
    EXPECT_TRUE(DeletaLog(inst.Modulo(), ultimo));
    EXPECT_EQ(Historico(inst, id).size(), 2u);
}

}  // namespace
}  // namespace zel::teste
