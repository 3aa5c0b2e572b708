// Cached updates: what Post, ApplyUpdates and CommitUpdates write, failures, locks, fields and filters.
#include <chrono>
#include <thread>

#include "database_fixture.h"

namespace zel::teste {
namespace {

// Reads straight through the given connection, so it shows what the file holds and none of a
// query's cached changes. Ordering by id_tarefa makes the expected lists follow key order, which
// for new tasks is insertion order.
std::vector<std::string> NomesNoArquivo(Conexao& c, const std::string& maquina = kMinhaMaquina) {
    std::vector<std::string> nomes;
    for (const auto& linha :
         c.Consulta("SELECT nome FROM tb_tarefas WHERE id_computador = ? ORDER BY id_tarefa", {maquina}).linhas)
        nomes.push_back(linha[0].AsString());
    return nomes;
}

// Sets the four values a task needs here and leaves id_tarefa out, since the file hands out that
// key. The row is only posted to the cache; callers must still run ApplyUpdates to write it.
void NovaTarefa(ConsultaCache& tarefas, const std::string& nome) {
    tarefas.Append();
    tarefas.FieldByName("id_computador").SetAsString(kMinhaMaquina);
    tarefas.FieldByName("nome").SetAsString(nome);
    tarefas.FieldByName("status").SetAsString("A");
    tarefas.FieldByName("manter_copias").SetAsInteger(0);
    tarefas.Post();
}

// Caches one change of each kind, an edit, a deletion and an insertion, then checks that none
// reaches the file, either while the module lives or after it is gone.
TEST_F(BancoTeste, PostSemApplyUpdatesNaoEscreveNoArquivo) {
    Tarefa(kMinhaMaquina, "a");
    Tarefa(kMinhaMaquina, "b");
    {
        // The inner block limits the module's life: its destruction with changes pending is part
        // of what is tested.
        auto dm = Modulo();
        auto& t = dm->Tarefas;
        t.Open();
        ASSERT_TRUE(t.Locate("nome", "a"));
        t.Edit();
        t.FieldByName("nome").SetAsString("a editada");
        t.Post();
        ASSERT_TRUE(t.Locate("nome", "b"));
        t.Delete();
        NovaTarefa(t, "c");
        EXPECT_TRUE(t.UpdatesPending());
        // The query's own view already merges the cache: a is renamed, b is gone and c is added,
        // although the file still holds a and b.
        EXPECT_EQ(Coluna(t, "nome"), (std::vector<std::string>{"a editada", "c"}));
        // Another program sees the file as it was while the changes are only cached.
        EXPECT_EQ(NomesNoArquivo(*Abre("zelbackup.db3")), (std::vector<std::string>{"a", "b"}));
    }  // the program ends with the changes still cached
    // Destroying the module must drop the pending changes, not apply them on the way out.
    EXPECT_EQ(NomesNoArquivo(*Abre("zelbackup.db3")), (std::vector<std::string>{"a", "b"}));

    // A fresh module starts from the file, so nothing cached by the first one may show up here.
    auto dm = Modulo();
    dm->Tarefas.Open();
    EXPECT_EQ(Coluna(dm->Tarefas, "nome"), (std::vector<std::string>{"a", "b"}));
}

TEST_F(BancoTeste, InsercaoAlteracaoEExclusaoAplicadasChegamAoArquivo) {
    Tarefa(kMinhaMaquina, "a");
    const int64_t b = Tarefa(kMinhaMaquina, "b");
    Tarefa(kOutraMaquina, "de outro");
    auto dm = Modulo();
    auto& t = dm->Tarefas;
    t.Open();
    NovaTarefa(t, "c");
    // Post reserves no key. The new row stays current with a NULL id_tarefa until ApplyUpdates
    // inserts it.
    EXPECT_TRUE(t.FieldByName("id_tarefa").IsNull());
    ASSERT_TRUE(t.Locate("nome", "a"));
    t.Edit();
    t.FieldByName("status").SetAsString("I");
    t.Post();
    ASSERT_TRUE(t.Locate("id_tarefa", b));
    t.Delete();

    t.ApplyUpdates();
    // Checked before CommitUpdates on purpose: a successful ApplyUpdates alone already leaves
    // nothing pending.
    EXPECT_FALSE(t.UpdatesPending());
    t.CommitUpdates();

    auto c = Abre("zelbackup.db3");
    EXPECT_EQ(NomesNoArquivo(*c), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(c->Escalar("SELECT status FROM tb_tarefas WHERE nome = 'a'").AsString(), "I");
    // The cached row must have taken the key the file generated, without a reopening. Later edits
    // of this row depend on it, because the key is what identifies the row in the file.
    ASSERT_TRUE(t.Locate("nome", "c"));
    const int64_t novaChave = t.FieldByName("id_tarefa").AsInteger();
    EXPECT_EQ(novaChave, Conta(*c, "SELECT id_tarefa FROM tb_tarefas WHERE nome = 'c'"));
    // Columns the insert left out take their defaults.
    EXPECT_EQ(c->Escalar("SELECT executando_tarefa || tipo_backup || incremental_ciclo_remover FROM tb_tarefas "
                         "WHERE id_tarefa = ?",
                         {novaChave})
                  .AsString(),
              "N0N");
    // The other computer's task is outside this query's rows and must come through the batch
    // unchanged.
    EXPECT_EQ(NomesNoArquivo(*c, kOutraMaquina), std::vector<std::string>{"de outro"});

    // Applying again writes nothing twice.
    t.ApplyUpdates();
    // The insert of c is no longer pending after the first apply, so a second one must not produce
    // a duplicate task.
    EXPECT_EQ(Conta(*c, "SELECT count(*) FROM tb_tarefas WHERE nome = 'c'"), 1);
}

// One bad row must undo the whole batch in the file while the cache keeps every change, so that
// the user can correct the row and apply again.
TEST_F(BancoTeste, AplicacaoQueFalhaDesfazOLoteEMantemAsAlteracoes) {
    principal_->Executa("INSERT INTO tb_google_contas (id_computador, conta, token) VALUES (?, 'ana@x', 'tok1')",
                        {kMinhaMaquina});
    auto dm = Modulo();
    const auto google = DaTabela(*dm, "tb_google_contas", "id_google_conta");
    auto& g = *google;
    // Turns off the check in Post for conta. Otherwise the row without conta would be refused at
    // Post and never reach the file's NOT NULL rule, which is the failure wanted here.
    g.SetObrigatorio("conta", false);
    g.Open();
    // The table's single row is current after Open, so Edit needs no Locate. This makes a valid
    // update that shares the batch with the failing insert.
    g.Edit();
    g.FieldByName("token").SetAsString("tok2");
    g.Post();
    g.Append();
    g.FieldByName("id_computador").SetAsString(kMinhaMaquina);
    g.FieldByName("conta").SetAsString("bia@x");
    g.FieldByName("token").SetAsString("tok3");
    g.Post();
    // The query does not demand conta, but a new file's layout refuses NULL there.
    g.Append();
    g.FieldByName("id_computador").SetAsString(kMinhaMaquina);
    g.FieldByName("token").SetAsString("tok4");
    g.Post();

    try {
        // The batch holds an update to tok2, a valid insert for bia@x and an insert with a NULL
        // conta. Only the last one is at fault.
        g.ApplyUpdates();
        FAIL() << "apply reported success";
    } catch (const ErroBanco& e) {
        EXPECT_NE(std::string(e.what()).find("NOT NULL"), std::string::npos) << e.what();
    }
    auto c = Abre("zelbackup.db3");
    // One row still holding tok1 shows that neither the valid update nor the valid insert was
    // kept.
    EXPECT_EQ(Conta(*c, "SELECT count(*) FROM tb_google_contas"), 1);
    EXPECT_EQ(c->Escalar("SELECT token FROM tb_google_contas").AsString(), "tok1");
    EXPECT_TRUE(g.UpdatesPending());
    ASSERT_TRUE(g.Locate("conta", "bia@x"));
    EXPECT_TRUE(g.FieldByName("id_google_conta").IsNull()) << "no key from a rolled-back insert";

    // The cached changes survive: mend the bad row and apply the whole batch again.
    ASSERT_TRUE(g.Locate("token", "tok4"));
    g.Edit();
    g.FieldByName("conta").SetAsString("caio@x");
    g.Post();
    g.ApplyUpdates();
    g.CommitUpdates();
    // Three rows are ana@x from before plus the two inserts. A change lost in the failed attempt,
    // or applied twice, would alter this count or the two checks below.
    EXPECT_EQ(Conta(*c, "SELECT count(*) FROM tb_google_contas"), 3);
    EXPECT_EQ(Conta(*c, "SELECT count(*) FROM tb_google_contas WHERE token = 'tok2' AND conta = 'ana@x'"), 1);
    EXPECT_EQ(Conta(*c, "SELECT count(*) FROM tb_google_contas WHERE token = 'tok4' AND conta = 'caio@x'"), 1);
}

// A cached change whose row has vanished from the file must fail and not pass silently as a
// statement that touched nothing. Both an update and a delete of the missing row are tried.
TEST_F(BancoTeste, LinhaAlteradaPorOutroProgramaFazAAplicacaoFalhar) {
    enum class Acao { Alterar, Excluir };
    for (Acao acao : {Acao::Alterar, Acao::Excluir}) {
        SCOPED_TRACE(acao == Acao::Alterar ? "update" : "delete");
        // The first pass leaves fica in the file, so the table is emptied for the second pass to
        // start from the same two rows.
        principal_->Executa("DELETE FROM tb_tarefas");
        const int64_t alvo = Tarefa(kMinhaMaquina, "alvo");
        Tarefa(kMinhaMaquina, "fica");
        auto dm = Modulo();
        auto& t = dm->Tarefas;
        t.Open();
        // The insert of nova and the edit of fica are valid by themselves. They are in the batch
        // only to show that they are undone along with the failing change.
        NovaTarefa(t, "nova");
        ASSERT_TRUE(t.Locate("nome", "fica"));
        t.Edit();
        t.FieldByName("manter_copias").SetAsInteger(9);
        t.Post();
        ASSERT_TRUE(t.Locate("id_tarefa", alvo));
        if (acao == Acao::Alterar) {
            t.Edit();
            t.FieldByName("nome").SetAsString("alvo editado");
            t.Post();
        } else {
            t.Delete();
        }
        // Removes the row behind the query's back, after it was read and changed in the cache. The
        // UPDATE or DELETE for that key then finds no row.
        principal_->Executa("DELETE FROM tb_tarefas WHERE id_tarefa = ?", {alvo});

        EXPECT_THROW(t.ApplyUpdates(), ErroBanco);
        EXPECT_TRUE(t.UpdatesPending());
        auto c = Abre("zelbackup.db3");
        // Only fica remains, still with 0 copies and not the cached 9: nova was not inserted and
        // the edit was not kept.
        EXPECT_EQ(NomesNoArquivo(*c), std::vector<std::string>{"fica"});
        EXPECT_EQ(Conta(*c, "SELECT manter_copias FROM tb_tarefas WHERE nome = 'fica'"), 0);
    }
}

// A second writer must wait for the lock to be released and then succeed, not fail at once with a
// busy error.
TEST_F(BancoTeste, EscritorEsperaOBloqueioDeOutroPrograma) {
    auto dm = Modulo();
    dm->Tarefas.Open();
    NovaTarefa(dm->Tarefas, "minha");

    auto outro = Abre("zelbackup.db3");
    // BEGIN IMMEDIATE takes the write lock right away, before any statement writes, so
    // ApplyUpdates below is certain to meet it.
    outro->Executa("BEGIN IMMEDIATE");
    outro->Executa("INSERT INTO tb_tarefas (id_computador, nome, status, manter_copias) VALUES (?, 'dele', 'A', 0)",
                   {kMinhaMaquina});
    // The clock starts before the thread does, so the measured time covers its whole 600 ms sleep.
    const auto inicio = std::chrono::steady_clock::now();
    std::thread libera([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        outro->Executa("COMMIT");
    });
    // The macro also catches a failure, so the join below is still reached. Leaving the scope with
    // a joinable thread would end the whole test program.
    EXPECT_NO_THROW(dm->Tarefas.ApplyUpdates());
    // Taken before the join, so that only the wait inside ApplyUpdates is measured. The limit of
    // 500 ms leaves some slack below the 600 ms sleep.
    const auto esperou = std::chrono::steady_clock::now() - inicio;
    libera.join();
    EXPECT_GE(esperou, std::chrono::milliseconds(500));
    // dele comes first because its insert got its key while minha was still waiting, even though
    // minha was cached earlier.
    EXPECT_EQ(NomesNoArquivo(*principal_), (std::vector<std::string>{"dele", "minha"}));
}

TEST_F(BancoTeste, TextosComAspasESQLSaoGravadosLiteralmente) {
    // The texts try to close a string literal, start a comment, imitate parameter markers and
    // chain a second statement. Each must come back byte for byte as plain data.
    const std::vector<std::string> textos = {
        "x'); DROP TABLE tb_tarefas; --",
        "O'Brien \"aspas\"",
        "a' OR '1'='1",
        ":id_computador ? @p $q",
        "fim;\nDELETE FROM tb_opcoes",
    };
    auto dm = Modulo();
    auto& t = dm->Tarefas;
    t.Open();
    for (const auto& texto : textos) NovaTarefa(t, texto);
    t.ApplyUpdates();
    t.CommitUpdates();
    EXPECT_EQ(NomesNoArquivo(*principal_), textos);

    // Through UPDATE as well: each row gets the text of another.
    for (size_t i = 0; i < textos.size(); ++i) {
        ASSERT_TRUE(t.Locate("nome", textos[i]));
        t.Edit();
        // Row 0 gets textos[1] plus "!", and the last row wraps round to textos[0] plus "!". The
        // mark keeps edited names apart from the originals: without it, the next Locate for
        // textos[1] could stop at row 0, just renamed, and not at row 1.
        t.FieldByName("nome").SetAsString(textos[(i + 1) % textos.size()] + "!");
        t.Post();
    }
    t.ApplyUpdates();
    std::vector<std::string> esperado;
    for (size_t i = 0; i < textos.size(); ++i) esperado.push_back(textos[(i + 1) % textos.size()] + "!");
    EXPECT_EQ(NomesNoArquivo(*principal_), esperado);
    // Both options rows are still there, so the DELETE FROM tb_opcoes inside the last text was
    // stored and not run.
    EXPECT_EQ(Conta(*principal_, "SELECT count(*) FROM tb_opcoes"), 2);

    // A computer id made of SQL selects nothing instead of everything.
    auto intruso = Modulo("111' OR '1'='1");
    intruso->Tarefas.Open();
    EXPECT_TRUE(intruso->Tarefas.IsEmpty());
}

// Checks which fields Post demands, first through a task without a name, then through the defaults
// read from several tables, and last through a rule set by the caller.
TEST_F(BancoTeste, PostExigeOsCamposObrigatorios) {
    auto dm = Modulo();
    auto& t = dm->Tarefas;
    t.Open();
    t.Append();
    t.FieldByName("id_computador").SetAsString(kMinhaMaquina);
    t.FieldByName("status").SetAsString("A");
    t.FieldByName("manter_copias").SetAsInteger(0);
    try {
        t.Post();
        FAIL() << "posted without nome";
    } catch (const ErroBanco& e) {
        EXPECT_NE(std::string(e.what()).find("nome"), std::string::npos) << e.what();
    }
    // A refused Post leaves the row in insertion with its values, so filling the missing field and
    // posting again is enough.
    EXPECT_EQ(t.State(), ConsultaCache::Estado::Insercao);
    t.FieldByName("nome").SetAsString("agora sim");
    t.Post();  // key and columns with defaults are not demanded
    // One record, not two: the second Post finished the same row.
    EXPECT_EQ(t.RecordCount(), 1);

    // By default the table's NOT NULL columns without a default, key aside.
    struct Caso {
        std::string tabela, chave, campo;
        bool obrigatorio;
    };
    // The two keys differ: id_tarefa_origem is filled in by the file and so is not demanded, while
    // the id_computador of tb_opcoes is text that the program must supply. A column such as
    // validade_logs is not demanded because the file has a default for it.
    for (const auto& caso : {Caso{"tb_amazons3_contas", "id_amazons3_conta", "region", true},
                             Caso{"tb_amazons3_contas", "id_amazons3_conta", "bucket", false},
                             Caso{"tb_tarefas_eventos_depois", "id_evento", "evento", true},
                             Caso{"tb_opcoes", "id_computador", "id_computador", true},
                             Caso{"tb_opcoes", "id_computador", "validade_logs", false},
                             Caso{"tb_opcoes", "id_computador", "nome_computador", false},
                             Caso{"tb_tarefas_origens", "id_tarefa_origem", "id_tarefa_origem", false}}) {
        const auto q = DaTabela(*dm, caso.tabela, caso.chave);
        q->Open();
        EXPECT_EQ(q->Obrigatorio(caso.campo), caso.obrigatorio) << caso.tabela << "." << caso.campo;
    }
    // A column the file leaves optional can be demanded.
    const auto contas = DaTabela(*dm, "tb_amazons3_contas", "id_amazons3_conta");
    auto& s3 = *contas;
    // Set before Open, so this also checks that loading the table's own rules does not overwrite
    // the caller's choice.
    s3.SetObrigatorio("bucket", true);
    s3.Open();
    EXPECT_TRUE(s3.Obrigatorio("bucket"));
    s3.Append();
    // Fills the other required columns, which leaves the empty bucket as the only reason for Post
    // to fail.
    for (const char* campo : {"region", "accesskeyid", "secretaccesskey"}) s3.FieldByName(campo).SetAsString("v");
    s3.FieldByName("id_computador").SetAsString(kMinhaMaquina);
    EXPECT_THROW(s3.Post(), ErroBanco);
    s3.FieldByName("bucket").SetAsString("b");
    EXPECT_NO_THROW(s3.Post());
}

TEST_F(BancoTeste, ConsultasSemTabelaSaoSomenteLeitura) {
    const int64_t t = Tarefa(kMinhaMaquina, "agendada");
    // The schedule row gives FDQueryTarefas one record, so the refusals below cannot be put down
    // to an empty result.
    principal_->Executa(
        "INSERT INTO tb_tarefas_agenda (id_tarefa, horario, dom, seg, ter, qua, qui, sex, sab) "
        "VALUES (?, '01:00', 'S', 'S', 'S', 'S', 'S', 'S', 'S')",
        {t});
    auto dm = Modulo();
    auto& q = dm->FDQueryTarefas;
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_THROW(q.Edit(), ErroBanco);
    EXPECT_THROW(q.Append(), ErroBanco);
    EXPECT_THROW(q.Delete(), ErroBanco);
    // The refused Delete must not have hidden the row from the view either.
    EXPECT_EQ(q.RecordCount(), 1);

    const auto sql = SemTabela(*dm);
    EXPECT_THROW(sql->Open(), ErroBanco);  // no statement yet
    EXPECT_FALSE(sql->Active());
}

// A value is bound to :nome by its name, and an opening that failed for want of it can be repeated
// once it is set.
TEST_F(BancoTeste, ConsultaSQLLigaSeusParametros) {
    Tarefa(kMinhaMaquina, "x");
    Tarefa(kMinhaMaquina, "y");
    auto dm = Modulo();
    const auto consulta = SemTabela(*dm);
    auto& sql = *consulta;
    sql.SetSQL("select nome from tb_tarefas where nome <> :nome order by nome");
    EXPECT_THROW(sql.Open(), ErroBanco);  // a parameter without a value
    sql.SetParametro("nome", "x");
    sql.Open();
    EXPECT_EQ(Coluna(sql, "nome"), std::vector<std::string>{"y"});
    EXPECT_THROW(sql.Append(), ErroBanco);
}

TEST_F(BancoTeste, AbertaSemLinhasAcrescentaSemTocarAsOutras) {
    const int64_t a = Tarefa(kMinhaMaquina, "a");
    Tarefa(kOutraMaquina, "de outro");
    const int64_t b = Tarefa(kMinhaMaquina, "b");
    auto dm = Modulo();
    auto& t = dm->Tarefas;
    // Opens the query without loading a and b, which is enough for a program that only wants to
    // add rows.
    t.OpenSemLinhas();
    EXPECT_TRUE(t.Active());
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof());
    NovaTarefa(t, "c");
    // The table's rules still hold: width and required fields.
    t.Append();
    EXPECT_THROW(t.FieldByName("status").SetAsString("AB"), ErroBanco);
    EXPECT_THROW(t.Post(), ErroBanco);
    // Drops the unfinished row, so the batch holds c alone and the record count below is 1.
    t.Cancel();
    t.ApplyUpdates();
    ASSERT_EQ(t.RecordCount(), 1);
    // The key comes from the file, not from the empty view: it must be above b, the highest key
    // already used.
    const int64_t c = t.FieldByName("id_tarefa").AsInteger();
    EXPECT_GT(c, b);

    EXPECT_EQ(NomesNoArquivo(*Abre("zelbackup.db3")), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(NomesNoArquivo(*Abre("zelbackup.db3"), kOutraMaquina), std::vector<std::string>{"de outro"});
    // A full opening afterwards loads all three tasks, so opening without rows does not linger as
    // a mode of the query.
    t.Close();
    t.Open();
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_TRUE(t.Locate("id_tarefa", Valor(a)));

    // Its parameters are bound as in a full opening.
    const auto sql = SemTabela(*dm);
    sql->SetSQL("select * from tb_tarefas where nome <> :nome");
    EXPECT_THROW(sql->OpenSemLinhas(), ErroBanco);
    EXPECT_FALSE(sql->Active());
}

// The declared width counts characters, not bytes: 100 letters of two bytes each fit in nome, and
// one more letter is refused.
TEST_F(BancoTeste, LarguraDeclaradaLimitaOTexto) {
    auto dm = Modulo();
    auto& t = dm->Tarefas;
    t.Open();
    t.Append();
    std::string cem;
    for (int i = 0; i < 100; ++i) cem += "ç";  // 100 characters, 200 bytes
    EXPECT_NO_THROW(t.FieldByName("nome").SetAsString(cem));
    EXPECT_THROW(t.FieldByName("nome").SetAsString(cem + "a"), ErroBanco);
    // A refused value leaves the field as it was, neither cut short nor cleared.
    EXPECT_EQ(t.FieldByName("nome").AsString(), cem);
    EXPECT_THROW(t.FieldByName("status").SetAsString("AB"), ErroBanco);
}

TEST_F(BancoTeste, FiltroENavegacao) {
    const int64_t a = Tarefa(kMinhaMaquina, "a", "A");
    const int64_t b = Tarefa(kMinhaMaquina, "b", "I");
    const int64_t c = Tarefa(kMinhaMaquina, "c", "A");
    const int64_t d = Tarefa(kMinhaMaquina, "d", "I");
    auto dm = Modulo();
    auto& t = dm->Tarefas;
    // The filter is set before Open but not switched on, so all four rows must still be visible.
    t.SetFilter(FiltroIgual("id_tarefa", Valor(c)));
    t.Open();
    EXPECT_EQ(t.RecordCount(), 4) << "a filter applies only while Filtered is on";
    t.SetFiltered(true);
    EXPECT_EQ(Coluna(t, "nome"), std::vector<std::string>{"c"});
    // Replacing the filter while it is on takes effect at once, with no reopening: the view goes
    // from c to b and d.
    t.SetFilter(FiltroIgual("status", "I"));
    EXPECT_EQ(Coluna(t, "nome"), (std::vector<std::string>{"b", "d"}));
    EXPECT_FALSE(t.Locate("nome", "a")) << "a hidden row is not found";

    // Deleting under a filter deletes the visible row only.
    t.First();
    t.Delete();
    EXPECT_EQ(Coluna(t, "nome"), std::vector<std::string>{"d"});
    // Excludes a and d; with b already deleted, only c is left.
    t.SetFilter(FiltroForaDe("id_tarefa", {Valor(a), Valor(d)}));
    EXPECT_EQ(Coluna(t, "nome"), std::vector<std::string>{"c"});
    // b is in the list but stays out of the view, because a cached deletion wins over a filter
    // that would accept the row.
    t.SetFilter(FiltroEm("id_tarefa", {Valor(a), Valor(b), Valor(d)}));
    EXPECT_EQ(Coluna(t, "nome"), (std::vector<std::string>{"a", "d"}));
    t.SetFiltered(false);
    EXPECT_EQ(Coluna(t, "nome"), (std::vector<std::string>{"a", "c", "d"}));
    t.ApplyUpdates();
    EXPECT_EQ(NomesNoArquivo(*principal_), (std::vector<std::string>{"a", "c", "d"}));

    // A posted row that leaves the filter disappears from view.
    t.SetFilter(FiltroIgual("status", "A"));
    t.SetFiltered(true);
    ASSERT_TRUE(t.Locate("nome", "c"));
    t.Edit();
    t.FieldByName("status").SetAsString("I");
    t.Post();
    EXPECT_EQ(Coluna(t, "nome"), std::vector<std::string>{"a"});

    // Walking backwards, and Eof/Bof on the ends.
    t.SetFiltered(false);
    std::vector<std::string> inverso;
    // Bof turns true only when Prior tries to go past the first row, not on arriving there, so the
    // loop still visits a before it ends.
    for (t.Last(); !t.Bof(); t.Prior()) inverso.push_back(t.FieldByName("nome").AsString());
    EXPECT_EQ(inverso, (std::vector<std::string>{"d", "c", "a"}));
    t.SetFilter(FiltroIgual("nome", "nenhuma"));
    t.SetFiltered(true);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof());
    // Reading a field with no current row gives NULL and does not throw.
    EXPECT_TRUE(t.FieldByName("nome").IsNull());
}

// Covers two ways of giving up changes: Cancel for a row still being edited, and Close for a row
// already posted but not applied.
TEST_F(BancoTeste, CancelEFecharDescartamOQueNaoFoiAplicado) {
    Tarefa(kMinhaMaquina, "a");
    auto dm = Modulo();
    auto& t = dm->Tarefas;
    t.Open();
    t.Edit();
    t.FieldByName("nome").SetAsString("mudou");
    t.Cancel();
    EXPECT_EQ(t.FieldByName("nome").AsString(), "a");
    EXPECT_FALSE(t.UpdatesPending());
    // Outside Edit or Append a field is read-only, so a value cannot change without a Post to
    // record it.
    EXPECT_THROW(t.FieldByName("nome").SetAsString("fora de edição"), ErroBanco);

    NovaTarefa(t, "b");
    t.Close();
    t.Open();
    EXPECT_EQ(Coluna(t, "nome"), std::vector<std::string>{"a"});
    // Nothing is left to write: the posted b was dropped by Close and does not come back with the
    // reopening.
    t.ApplyUpdates();
    EXPECT_EQ(NomesNoArquivo(*principal_), std::vector<std::string>{"a"});
}

TEST_F(BancoTeste, EditarConsultaVaziaIniciaUmaInclusao) {
    auto dm = Modulo();
    auto& o = dm->Opcoes;
    // Points the query at a computer with no options row, which makes it open empty.
    dm->Opcoes.SetParametro("id_computador", "333");
    o.Open();
    ASSERT_TRUE(o.IsEmpty());
    // With no row to change, Edit starts an insertion, so a caller can save options the same way
    // whether or not the row exists yet.
    o.Edit();
    EXPECT_EQ(o.State(), ConsultaCache::Estado::Insercao);
    o.FieldByName("id_computador").SetAsString("333");
    for (const char* campo : {"emailsomenteerros", "proxy"}) o.FieldByName(campo).SetAsString("N");
    o.FieldByName("dirtemp").SetAsString("/tmp");
    o.FieldByName("verificarversaoauto").SetAsString("X");
    o.FieldByName("audio").SetAsString("S");
    o.FieldByName("compactacao_compressao").SetAsInteger(5);
    o.FieldByName("proxy_porta").SetAsInteger(80);
    o.Post();
    // validade_logs was never set, so the insert must leave it to the file's default of 90 and not
    // send a NULL.
    o.ApplyUpdates();
    // A text key stays as written; the file fills the default.
    EXPECT_EQ(o.FieldByName("id_computador").AsString(), "333");
    EXPECT_EQ(Conta(*principal_, "SELECT validade_logs FROM tb_opcoes WHERE id_computador = '333'"), 90);
}

}  // namespace
}  // namespace zel::teste
