// The task repository: a whole task written and read back, the reconciliation of a save with the stored rows, the
// index files it reports, one transaction per operation, and the copy of a task.
#include <gmock/gmock.h>

#include "database_fixture.h"
#include "shared/repositorio_tarefas.h"
#include "support/linhas_tarefa.h"

namespace zel::teste {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Extends the fresh databases with one cloud account of each of four kinds, so that a complete
// task can point at stored account rows. The tests build a task in memory, save it through a
// repository on principal_, then check both what the repository reads back and what the tables
// hold. The base SetUp has to run first, because it opens principal_ and adds the options row of
// each computer. A saved task carries its new ids in the same object, which the later steps of a
// test use.
class RepositorioTarefasTeste : public BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        dropbox_ = Id(*principal_, "insert into tb_dropbox_contas (id_computador, dropbox_token, dropbox_conta, "
                                       "dropbox_app) values (?, 'tok-d', 'ana@dropbox', 1)", {kMinhaMaquina});
        google_ = Id(*principal_, "insert into tb_google_contas (id_computador, conta, token) values (?, 'ana@g', "
                                      "'tok-g')", {kMinhaMaquina});
        s3_ = Id(*principal_, "insert into tb_amazons3_contas (id_computador, region, accesskeyid, secretaccesskey, "
                                  "bucket) values (?, 'sa-east-1', 'AK', 'SK', 'balde')", {kMinhaMaquina});
        onedrive_ = Id(*principal_, "insert into tb_onedrive_contas (id_computador, conta, token) values (?, "
                                        "'ana@one', 'tok-o')", {kMinhaMaquina});
    }

    int Id(Conexao& c, const std::string& sql, const std::vector<Valor>& parametros) {
        // Insere returns the connection's last inserted id as 64 bits. The account ids are kept as
        // int here, the type of the members below, and a fresh database gives small ones.
        return static_cast<int>(Insere(c, sql, parametros));
    }

    RepositorioTarefas Repositorio(const std::string& maquina = kMinhaMaquina) {
        // The repository shares principal_ with the checks, so a query right after a save sees its
        // result, and a trigger created on that connection also applies to the repository's
        // writes.
        return RepositorioTarefas(*principal_, maquina);
    }

    // A task with rows in every list, some of them given out of their list order.
    DadosTarefa Completa() {
        // The rows start without ids: 0 for the task and -1 for its list rows, until a save fills
        // them in. Saving the same object twice therefore updates one task, while two calls of
        // this method give two tasks.
        DadosTarefa d;
        d.tarefa.nome = "Contabilidade";
        d.tarefa.status = "I";
        d.tarefa.tipo_backup = 1;
        d.tarefa.manter_copias = 5;
        d.tarefa.incremental_ciclo_remover = "S";
        // The seven flags run from Sunday to Saturday. Positions 1, 3 and 5 set here read back as
        // "Seg, Qua, Sex", and positions 0 and 6 of the next entry as "Dom, Sab". The later time
        // comes first, to show that reading sorts the list.
        d.agenda = {NovaAgenda("22:00", {false, true, false, true, false, true, false}),
                    NovaAgenda("06:30", {true, false, false, false, false, false, true})};
        d.origensArquivos = {NovaOrigem("/home/ana/b/*.*"), NovaOrigem("/home/ana/a/*.*")};
        d.origensBanco = {NovaOrigemBanco(1, "db.local", "vendas", "segredo")};
        d.origensBanco[0].banco_porta = 5432;
        d.origensBanco[0].banco_schema = "public";
        d.origensFtp = {NovaOrigemFtp("ftp.local", 21, "/pub/")};
        d.destinosPasta = {NovoDestinoPasta("/mnt/copias")};
        d.destinosFtp = {NovoDestinoFtp("ftp.destino", 2121, "/bk/", "d", "x", "N")};
        // The member pointer picks the account column that receives the id, so each destination
        // fills the one of its own kind. The last one, kind 4, names no account at all.
        d.destinosNuvem = {NovoDestinoNuvem(0, "/dbx", &LinhaDestinoNuvem::id_dropbox_conta, dropbox_),
                           NovoDestinoNuvem(1, "/drive", &LinhaDestinoNuvem::id_google_conta, google_),
                           NovoDestinoNuvem(2, "/s3/", &LinhaDestinoNuvem::id_amazons3_conta, s3_),
                           NovoDestinoNuvem(3, "/one", &LinhaDestinoNuvem::id_onedrive_conta, onedrive_),
                           NovoDestinoNuvem(4, "/")};
        // Just this row has a folder id, which the NULL count of the round trip test relies on.
        d.destinosNuvem[1].google_folder_id = "pasta-1";
        // Given in reverse order: the reading puts evento1 first, as the numbers passed last ask.
        d.eventosAntes = {NovoEvento("/bin/evento2", "", 2, 2), NovoEvento("/bin/evento1", "--um", 1, 1)};
        return d;
    }

    int dropbox_ = 0, google_ = 0, s3_ = 0, onedrive_ = 0;
};

TEST_F(RepositorioTarefasTeste, TarefaCompletaGravadaVoltaIgualNaOrdemDeCadaLista) {
    DadosTarefa d = Completa();
    auto repositorio = Repositorio();
    // A task saved for the first time has no earlier rows, so no index file can have become stale
    // and the list is empty.
    EXPECT_TRUE(repositorio.Grava(d).empty());
    ASSERT_GT(d.tarefa.id_tarefa, 0);
    for (const auto& o : d.origensArquivos) EXPECT_GT(o.id_tarefa_origem, 0) << "new ids are written back";

    const std::optional<DadosTarefa> lida = repositorio.Carrega(d.tarefa.id_tarefa);
    ASSERT_TRUE(lida);
    const LinhaTarefa& t = lida->tarefa;
    EXPECT_EQ(t.nome, "Contabilidade");
    EXPECT_EQ(t.id_computador, kMinhaMaquina);
    EXPECT_EQ(t.status, "I");
    EXPECT_EQ(t.tipo_backup, 1);
    EXPECT_EQ(t.manter_copias, 5);
    EXPECT_EQ(t.incremental_ciclo_remover, "S");
    // The running flag is not set by the test, so the 'N' found here comes from storing a new
    // task.
    EXPECT_EQ(Conta(*principal_, "select count(*) from tb_tarefas where executando_tarefa = 'N'"), 1);
    ASSERT_EQ(lida->agenda.size(), 2u);
    // Entries come back by time, 06:30 before 22:00, the reverse of how they were given. The
    // folder sources below are likewise sorted by path, a before b.
    EXPECT_EQ(TextoAgenda(lida->agenda[0]), "06:30 - Dom, Sab");
    EXPECT_EQ(TextoAgenda(lida->agenda[1]), "22:00 - Seg, Qua, Sex");
    ASSERT_EQ(lida->origensArquivos.size(), 2u);
    EXPECT_EQ(lida->origensArquivos[0].origem, "/home/ana/a/*.*");
    EXPECT_EQ(lida->origensBanco.at(0).banco_senha, "segredo");
    EXPECT_EQ(TextoOrigemBanco(lida->origensBanco.at(0)), "PostgreSQL - db.local:vendas");
    EXPECT_EQ(lida->origensFtp.at(0).origem, "/pub/");
    EXPECT_EQ(lida->destinosPasta.at(0).destino, "/mnt/copias");
    EXPECT_EQ(lida->destinosFtp.at(0).porta, 2121);
    ASSERT_EQ(lida->destinosNuvem.size(), 5u);
    for (const auto& n : lida->destinosNuvem) {
        EXPECT_TRUE(DestinoNuvemUtilizavel(n)) << n.destino;
        // The kind worked out from the row must agree with the stored id_nuvem for all five,
        // including kind 4, which has no account.
        EXPECT_EQ(TipoContaNuvem(n), n.id_nuvem) << n.destino;
    }
    // Listed by folder: "/", "/dbx", "/drive", "/one", "/s3/".
    EXPECT_EQ(lida->destinosNuvem[1].dropbox_conta, "ana@dropbox");
    // The account name and token were never part of the task given to the save. They come from the
    // account row that the stored id points at.
    EXPECT_EQ(lida->destinosNuvem[1].access_token, "tok-d");
    EXPECT_EQ(lida->destinosNuvem[2].google_folder_id, "pasta-1");
    EXPECT_EQ(lida->destinosNuvem[4].bucket, "balde");
    EXPECT_EQ(lida->destinosNuvem[3].onedrive_conta, "ana@one");
    ASSERT_EQ(lida->eventosAntes.size(), 2u);
    EXPECT_EQ(lida->eventosAntes[0].evento, "/bin/evento1");
    EXPECT_EQ(lida->eventosAntes[1].parametros, "");
    // Account columns of other kinds stay NULL.
    EXPECT_EQ(Conta(*principal_, "select count(*) from tb_tarefas_destinos_nuvem where id_google_conta is null "
                                 "and google_folder_id is null"),
              4);
}

TEST_F(RepositorioTarefasTeste, GravarReconciliaMantendoIdsEApontaOsIndicesQueDeixaramDeValer) {
    DadosTarefa d = Completa();
    // A third folder makes room for one source of each fate: a is kept, b is removed and c is
    // changed.
    d.origensArquivos.push_back(NovaOrigem("/home/ana/c/*.*"));
    auto repositorio = Repositorio();
    repositorio.Grava(d);
    // Edits start from a reading, so positions follow the path order a, b, c and not the order of
    // insertion, which was b, a, c. The ids below are taken by that order.
    DadosTarefa editada = *repositorio.Carrega(d.tarefa.id_tarefa);
    const int idA = editada.origensArquivos[0].id_tarefa_origem;  // "/home/ana/a"
    const int idB = editada.origensArquivos[1].id_tarefa_origem;
    const int idC = editada.origensArquivos[2].id_tarefa_origem;
    const int idFtp = editada.origensFtp[0].id_tarefa_origem_ftp;
    const int idAgenda = editada.agenda[0].id_tarefa_agenda;

    editada.tarefa.nome = "Contabilidade nova";
    editada.origensArquivos.erase(editada.origensArquivos.begin() + 1);  // b removed
    // After the erase, position 1 is c. It keeps its id, so the save sees a changed path on a
    // known row and not a removal plus a new source.
    editada.origensArquivos[1].origem = "/home/ana/outra/*.*";           // c moved
    editada.origensArquivos.push_back(NovaOrigem("/home/ana/d/*.*"));
    editada.origensFtp[0].porta = 2100;  // same folder on another port
    editada.agenda[0].horario = "07:00";
    editada.destinosNuvem.clear();
    editada.eventosAntes.pop_back();

    const std::vector<IndiceObsoleto> obsoletos = repositorio.Grava(editada);
    // The flag tells FTP sources (true) from folder sources (false). Listed are b, whose row is
    // gone, c, whose path changed, and the FTP source, whose port changed. Source a is unchanged
    // and d is new, so neither has a stale index.
    EXPECT_THAT(obsoletos, UnorderedElementsAre(IndiceObsoleto{false, d.tarefa.id_tarefa, idB},
                                                IndiceObsoleto{false, d.tarefa.id_tarefa, idC},
                                                IndiceObsoleto{true, d.tarefa.id_tarefa, idFtp}));
    const DadosTarefa lida = *repositorio.Carrega(d.tarefa.id_tarefa);
    EXPECT_EQ(lida.tarefa.nome, "Contabilidade nova");
    std::vector<std::pair<int, std::string>> origens;
    for (const auto& o : lida.origensArquivos) origens.emplace_back(o.id_tarefa_origem, o.origem);
    // Sorted by path, the new d falls between a and c's new folder, although its id is the
    // highest. The ids of a and c are the ones from before the save, which shows that rows were
    // updated in place.
    EXPECT_THAT(origens, ElementsAre(std::pair{idA, std::string("/home/ana/a/*.*")},
                                     std::pair{editada.origensArquivos[2].id_tarefa_origem, std::string("/home/ana/d/*.*")},
                                     std::pair{idC, std::string("/home/ana/outra/*.*")}));
    EXPECT_GT(editada.origensArquivos[2].id_tarefa_origem, idC);
    EXPECT_EQ(lida.origensFtp.at(0).id_tarefa_origem_ftp, idFtp);
    // The edited time keeps its row. 07:00 still sorts before 22:00, so position 0 is the same
    // entry as before.
    EXPECT_EQ(lida.agenda.at(0).id_tarefa_agenda, idAgenda);
    EXPECT_EQ(lida.agenda.at(0).horario, "07:00");
    EXPECT_TRUE(lida.destinosNuvem.empty());
    EXPECT_EQ(lida.eventosAntes.size(), 1u);

    // A save without changes makes no index stale.
    DadosTarefa igual = lida;
    EXPECT_TRUE(repositorio.Grava(igual).empty());
}

TEST_F(RepositorioTarefasTeste, LinhaApagadaPorOutroProgramaNaoVoltaENuvemDesconhecidaFica) {
    DadosTarefa d = Completa();
    auto repositorio = Repositorio();
    repositorio.Grava(d);
    const int id = d.tarefa.id_tarefa;
    // Kind 7 is outside the kinds 0 to 4 that the other tests save, so it has to be inserted
    // directly.
    principal_->Executa("insert into tb_tarefas_destinos_nuvem (id_tarefa, id_nuvem, destino) values (?, 7, '/x')",
                        {id});
    DadosTarefa editada = *repositorio.Carrega(id);
    // The row disappears after the reading, so the edited copy still holds a destination with an
    // id that no longer exists. The save must leave it deleted rather than insert it again.
    principal_->Executa("delete from tb_tarefas_destinos_p where id_tarefa = ?", {id});
    editada.destinosNuvem.clear();
    repositorio.Grava(editada);
    EXPECT_EQ(Conta(*principal_, "select count(*) from tb_tarefas_destinos_p"), 0);
    // Emptying the list removed the five rows of known kinds and left the kind 7 row. The count on
    // the next line confirms that it is the sole one remaining.
    EXPECT_EQ(Conta(*principal_, "select id_nuvem from tb_tarefas_destinos_nuvem where id_tarefa = ?", {id}), 7);
    EXPECT_EQ(Conta(*principal_, "select count(*) from tb_tarefas_destinos_nuvem"), 1);
}

TEST_F(RepositorioTarefasTeste, FalhaNumaListaDesfazAGravacaoInteiraComAMensagemDaLista) {
    // The trigger makes each insert into this one table fail with a fixed text, so the failure
    // comes from inside a save whose other lists are valid.
    principal_->Executa("create trigger falha before insert on tb_tarefas_eventos_depois "
                        "begin select raise(abort, 'disco cheio'); end");
    DadosTarefa d = Completa();
    const LinhaEvento depois = NovoEvento("/bin/depois");
    d.eventosDepois = {depois};
    auto repositorio = Repositorio();
    try {
        repositorio.Grava(d);
        FAIL() << "gravou";
    } catch (const ErroGravacaoTarefa& e) {
        // The message names the list that failed and quotes the database's own text. NaTarefa is
        // false because the task's own row was not the cause.
        EXPECT_STREQ(e.what(), "Erro ao gravar os eventos Posteriores \"disco cheio\"");
        EXPECT_FALSE(e.NaTarefa());
    }
    // Ids given out during the failed save must not stay in the object: they would name rows that
    // were rolled back, and a second try would take the task for a stored one.
    EXPECT_EQ(d.tarefa.id_tarefa, 0) << "the copy keeps its state for another try";
    EXPECT_EQ(d.origensArquivos[0].id_tarefa_origem, -1);
    EXPECT_EQ(Conta(*principal_, "select count(*) from tb_tarefas"), 0);
    EXPECT_EQ(Conta(*principal_, "select count(*) from tb_tarefas_origens"), 0);

    // The same failure while editing a stored task leaves it as it was.
    d.eventosDepois.clear();
    // With no later event to insert the trigger does not fire, so the same object now saves as a
    // new task.
    repositorio.Grava(d);
    DadosTarefa editada = *repositorio.Carrega(d.tarefa.id_tarefa);
    editada.tarefa.nome = "Outro nome";
    editada.agenda.clear();
    editada.eventosDepois = {depois};
    // The name change and the emptied schedule belong to the same transaction as the failing
    // event, so the reading below finds the old name and both schedule entries.
    EXPECT_THROW(repositorio.Grava(editada), ErroGravacaoTarefa);
    const DadosTarefa lida = *repositorio.Carrega(d.tarefa.id_tarefa);
    EXPECT_EQ(lida.tarefa.nome, "Contabilidade");
    EXPECT_EQ(lida.agenda.size(), 2u);
}

TEST_F(RepositorioTarefasTeste, TextoMaiorQueSuaColunaERecusadoSemGravarNada) {
    DadosTarefa d = Completa();
    // One character over the column's limit of 100. The task's own row is at fault here, so
    // NaTarefa is true, unlike for a failing list.
    d.tarefa.nome = std::string(101, 'n');
    auto repositorio = Repositorio();
    try {
        repositorio.Grava(d);
        FAIL() << "gravou";
    } catch (const ErroGravacaoTarefa& e) {
        EXPECT_TRUE(e.NaTarefa());
        EXPECT_THAT(e.what(), HasSubstr("Erro ao gravar a tarefa\r\n"));
        EXPECT_THAT(e.what(), HasSubstr("nome excede 100"));
    }
    // The limit counts characters, not bytes: 99 letters plus a two-byte "ç" make exactly 100. The
    // name is accepted, and the refusal that follows comes from the FTP login of 101.
    d.tarefa.nome = std::string(99, 'n') + "ç";  // 100 characters, 101 bytes
    d.origensFtp[0].login = std::string(101, 'l');
    try {
        repositorio.Grava(d);
        FAIL() << "gravou";
    } catch (const ErroGravacaoTarefa& e) {
        EXPECT_THAT(e.what(), HasSubstr("Erro ao gravar as orígens FTP \"O valor do campo login excede 100"));
    }
    EXPECT_EQ(Conta(*principal_, "select count(*) from tb_tarefas"), 0);
    d.origensFtp[0].login = "u";
    // After two refused saves the same object is stored once its login fits, and the name of 101
    // bytes comes back whole.
    repositorio.Grava(d);
    EXPECT_EQ(repositorio.Carrega(d.tarefa.id_tarefa)->tarefa.nome, std::string(99, 'n') + "ç");
}

TEST_F(RepositorioTarefasTeste, SoAsTarefasDoComputador) {
    DadosTarefa alheia = Completa();
    Repositorio(kOutraMaquina).Grava(alheia);
    auto repositorio = Repositorio();
    // Reading and deleting another computer's task give an empty optional, just as if the id did
    // not exist, and the id is missing from the list too.
    EXPECT_FALSE(repositorio.Carrega(alheia.tarefa.id_tarefa));
    EXPECT_FALSE(repositorio.Exclui(alheia.tarefa.id_tarefa));
    EXPECT_TRUE(repositorio.Ids().empty());
    // The copy keeps the other computer's task id, so this save tries to update a row that is not
    // this computer's. It must fail on the task itself and leave the stored name alone.
    DadosTarefa copia = alheia;
    copia.tarefa.nome = "tomada";
    try {
        repositorio.Grava(copia);
        FAIL() << "gravou";
    } catch (const ErroGravacaoTarefa& e) {
        EXPECT_TRUE(e.NaTarefa());
    }
    EXPECT_EQ(Repositorio(kOutraMaquina).Carrega(alheia.tarefa.id_tarefa)->tarefa.nome, "Contabilidade");
}

TEST_F(RepositorioTarefasTeste, IdsAtivasPrimeiroDepoisPeloNome) {
    // In a fresh database the ids follow the insertions: b is 1, c is 2 and A is 3. The active A
    // and b come first by name, then the inactive c, which gives 3, 1, 2.
    for (auto [nome, status] : {std::pair{"b", "A"}, std::pair{"c", "I"}, std::pair{"A", "A"}}) {
        DadosTarefa d;
        d.tarefa.nome = nome;
        d.tarefa.status = status;
        Repositorio().Grava(d);
    }
    EXPECT_THAT(Repositorio().Ids(), ElementsAre(3, 1, 2));
}

TEST_F(RepositorioTarefasTeste, ExcluiTudoDaTarefaEDevolveSeusIndices) {
    DadosTarefa d = Completa();
    DadosTarefa outra = Completa();
    auto repositorio = Repositorio();
    repositorio.Grava(d);
    repositorio.Grava(outra);
    const int id = d.tarefa.id_tarefa;
    // This row does not come from the repository's save, yet deleting the task has to remove it as
    // well.
    principal_->Executa("insert into tb_tarefas_backups (id_tarefa, tipo_backup, nomearquivobkp, data_hora, sucesso) "
                        "values (?, '0', 'a', '2024-01-01', 'S')", {id});
    const auto indices = repositorio.Exclui(id);
    ASSERT_TRUE(indices);
    // One index for each of the two folder sources and one for the FTP source. The database source
    // contributes none.
    EXPECT_THAT(*indices, UnorderedElementsAre(IndiceObsoleto{false, id, d.origensArquivos[0].id_tarefa_origem},
                                               IndiceObsoleto{false, id, d.origensArquivos[1].id_tarefa_origem},
                                               IndiceObsoleto{true, id, d.origensFtp[0].id_tarefa_origem_ftp}));
    for (const char* tabela : {"tb_tarefas", "tb_tarefas_agenda", "tb_tarefas_origens", "tb_tarefas_origens_b",
                               "tb_tarefas_origens_ftp", "tb_tarefas_destinos_p", "tb_tarefas_destinos_ftp",
                               "tb_tarefas_destinos_nuvem", "tb_tarefas_eventos_antes", "tb_tarefas_backups"})
        EXPECT_EQ(Conta(*principal_, std::string("select count(*) from ") + tabela + " where id_tarefa = ?", {id}), 0)
            << tabela;
    EXPECT_TRUE(repositorio.Carrega(outra.tarefa.id_tarefa));
}

TEST_F(RepositorioTarefasTeste, CopiaGravaUmaSegundaTarefaComCopiasDeTodasAsLinhas) {
    DadosTarefa d = Completa();
    // Chosen so that the copy's name overflows: "Copia de " takes 9 of the 100 characters, which
    // leaves room for 91 of the 95.
    d.tarefa.nome = std::string(95, 'x');
    auto repositorio = Repositorio();
    repositorio.Grava(d);
    DadosTarefa copia = CopiaDaTarefa(*repositorio.Carrega(d.tarefa.id_tarefa));
    EXPECT_EQ(copia.tarefa.id_tarefa, 0);
    EXPECT_EQ(copia.tarefa.nome, "Copia de " + std::string(91, 'x'));
    // With the ids back at -1 the save inserts new rows. If they were kept, the copy's rows would
    // still name those of the original task.
    EXPECT_EQ(copia.origensArquivos[0].id_tarefa_origem, -1);
    EXPECT_EQ(copia.destinosNuvem[0].id_tarefa_destino_nuvem, -1);
    repositorio.Grava(copia);
    ASSERT_NE(copia.tarefa.id_tarefa, d.tarefa.id_tarefa);
    for (const char* tabela : {"tb_tarefas_agenda", "tb_tarefas_origens", "tb_tarefas_origens_b",
                               "tb_tarefas_origens_ftp", "tb_tarefas_destinos_p", "tb_tarefas_destinos_ftp",
                               "tb_tarefas_destinos_nuvem", "tb_tarefas_eventos_antes"})
        EXPECT_EQ(Conta(*principal_, std::string("select count(*) from ") + tabela + " where id_tarefa = ?",
                        {copia.tarefa.id_tarefa}),
                  Conta(*principal_, std::string("select count(*) from ") + tabela + " where id_tarefa = ?",
                        {d.tarefa.id_tarefa}))
            << tabela;
    EXPECT_EQ(repositorio.Carrega(d.tarefa.id_tarefa)->tarefa.nome, std::string(95, 'x'));
}

TEST(CortaCaracteres, ContaCaracteresNaoBytes) {
    // "ó" takes two bytes in UTF-8, so two characters are three bytes here. A cut by bytes would
    // split the letter. A limit beyond the length returns the whole text, and 0 returns an empty
    // one.
    EXPECT_EQ(CortaCaracteres("Cópia", 2), "Có");
    EXPECT_EQ(CortaCaracteres("Cópia", 5), "Cópia");
    EXPECT_EQ(CortaCaracteres("Cópia", 9), "Cópia");
    EXPECT_EQ(CortaCaracteres("ção", 0), "");
}

}  // namespace
}  // namespace zel::teste
