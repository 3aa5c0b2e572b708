// The task editor offscreen: new, edit and duplicate round trips through the database, the checks of OK in their
// order, the save in one transaction, the lists of the schedule and the events, and the header's rules.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <functional>

#include "apoio_editor.h"
#include "config_app/pagina_eventos.h"
#include "shared/arquivos_indice.h"
#include "shared/files.h"
#include "support/keyboard_check.h"
#include "support/linhas_tarefa.h"
#include "support/test_files.h"

namespace zel::teste {

// The least that OK accepts: status "I" needs no schedule, and one file source with one folder
// destination satisfies the source and destination checks. Tests change the copy they get to break
// one rule at a time. Without an argument the name is "Base", which later expectations rely on.
DadosTarefa TarefaValida(const std::string& nome) {
    DadosTarefa d;
    d.tarefa.nome = nome;
    d.tarefa.status = "I";
    d.origensArquivos = {NovaOrigem("/home/ana/dados/*.*")};
    d.destinosPasta = {NovoDestinoPasta("/mnt/copias")};
    return d;
}

namespace {

// Adds a schedule row through the panel.
void IncluiHorario(QWidget& editor, const QTime& hora, const std::vector<int>& diasDesmarcados = {}) {
    // The panel opens with all seven days ticked, so a caller names only the days to leave out:
    // {0, 6} leaves "Seg, Ter, Qua, Qui, Sex".
    Clica(editor, "SpeedButtonAgendaIncluir");
    W<QTimeEdit>(editor, "TimeEditTarefaDetalheHora")->setTime(hora);
    // Index 0 is Sunday and 6 is Saturday, the same order as the list line. Values in
    // diasDesmarcados index this array directly, so they must stay within 0 to 6.
    const char* dias[] = {"CheckBoxTarefaDetalheDom", "CheckBoxTarefaDetalheSeg", "CheckBoxTarefaDetalheTer",
                          "CheckBoxTarefaDetalheQua", "CheckBoxTarefaDetalheQui", "CheckBoxTarefaDetalheSex",
                          "CheckBoxTarefaDetalheSab"};
    for (int d : diasDesmarcados) W<QCheckBox>(editor, dias[d])->setChecked(false);
    // This puts the row in the editor's list only; the database sees it at OK. When the panel
    // refuses the row it stays open and the helper says nothing, so the caller has to look at the
    // recorded messages.
    Clica(editor, "SpeedButtonAgendaGravar");
}

// Adds an event before the backup through the panel.
void IncluiEventoAntes(QWidget& editor, const std::string& comando, const std::string& parametros, int minutos) {
    Clica(editor, "SpeedButtonTarefaEventosAntesIncluir");
    W<QLineEdit>(editor, "EditTarefaEventoAntesEvento")->setText(QString::fromStdString(comando));
    W<QLineEdit>(editor, "EditTarefaEventoAntesParametros")->setText(QString::fromStdString(parametros));
    // With 0 minutes the list line has no timeout part: "a" with no parameters shows as "a " with
    // its trailing space, while 5 minutes and "-x" give "d -x com timeout de 5 minutos".
    W<QSpinBox>(editor, "NumberBoxTarefaEventoAntesAguardar")->setValue(minutos);
    Clica(editor, "SpeedButtonTarefaEventosAntesGravar");
}

// Reaches the page object rather than one of its controls, so that a test can replace its hooks,
// such as escolheArquivo. The result is null when no child has that name or when it is of another
// class, since dynamic_cast passes a null on.
template <typename Pagina>
Pagina* PaginaDe(QWidget& editor, const char* nome) {
    return dynamic_cast<Pagina*>(editor.findChild<QWidget*>(nome));
}

TEST_F(EditorTeste, NovaTarefaFeitaPelosCamposEGravada) {
    // The first argument of Abre is the mode: 1 starts a new task, 2 edits the task whose id
    // follows and 3 duplicates it.
    auto editor = Abre(1);
    ASSERT_TRUE(editor->Pronto());
    EXPECT_EQ(editor->windowTitle(), "Informações da Tarefa");
    auto* status = W<QComboBox>(*editor, "ComboBoxTarefaDetalheStatus");
    auto* tipo = W<QComboBox>(*editor, "ComboBoxTarefaDetalheTipo");
    auto* remover = W<QCheckBox>(*editor, "CheckBoxTarefaDetalheRemoverCiclo");
    EXPECT_EQ(status->currentText(), "Ativo");
    EXPECT_EQ(tipo->currentText(), "Completo");
    EXPECT_EQ(W<QSpinBox>(*editor, "NumberBoxTarefaDetalheManter")->value(), 0);
    EXPECT_FALSE(remover->isChecked());
    // A new task already stands at "Completo", yet the box is clear and enabled. Only choosing
    // that type in the combo ticks and locks it, so opening the editor must not run the same rule.
    EXPECT_TRUE(remover->isEnabled());
    for (const char* painel : {"PanelAgenda", "PanelTarefaEventosAntes", "PanelTarefaEventosDepois"})
        EXPECT_FALSE(W(*editor, painel)->isVisible()) << painel;
    EXPECT_EQ(LegendaVisivel(W<QTabWidget>(*editor, "TabControlOrigens")->tabText(0)), "Arquivos");
    EXPECT_EQ(LegendaVisivel(W<QTabWidget>(*editor, "TabControlDestinos")->tabText(0)), "Local");
    EXPECT_EQ(W<QTabWidget>(*editor, "TabControlEventos")->currentWidget()->objectName(), "TabItemEventosAntes");

    W<QLineEdit>(*editor, "EditTarefaDetalheNome")->setText("Fiscal mensal");
    // Index 1 is the incremental type. Leaving "Completo" must not tick the box, and the "N"
    // stored at the end depends on that.
    tipo->setCurrentIndex(1);
    EXPECT_FALSE(remover->isChecked());
    EXPECT_TRUE(remover->isEnabled());
    W<QSpinBox>(*editor, "NumberBoxTarefaDetalheManter")->setValue(3);
    // The status is left at "Ativo", so OK would refuse this task without a schedule. Days 0 and
    // 6, Sunday and Saturday, are cleared.
    IncluiHorario(*editor, QTime(8, 5), {0, 6});
    IncluiEventoAntes(*editor, "/usr/local/bin/para-erp", "--agora", 10);
    IncluiOrigemEDestino(*editor, "/home/ana/fiscal", QString::fromStdString(DestinoExistente()));
    EXPECT_EQ(Linhas(*editor, "ListBoxAgenda"), std::vector<std::string>{"08:05 - Seg, Ter, Qua, Qui, Sex"});
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaEventosAntes"),
              std::vector<std::string>{"/usr/local/bin/para-erp --agora com timeout de 10 minutos"});

    Ok(*editor);
    // Compared before the result, so that a refused save shows the text of its message in the
    // failure.
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{});
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    // An assertion, because the reads below need a real id; 0 means the task was not saved.
    ASSERT_GT(editor->IdTarefa(), 0);
    const DadosTarefa t = Gravada(editor->IdTarefa());
    EXPECT_EQ(t.tarefa.nome, "Fiscal mensal");
    EXPECT_EQ(t.tarefa.status, "A");
    EXPECT_EQ(t.tarefa.tipo_backup, 1);
    EXPECT_EQ(t.tarefa.manter_copias, 3);
    EXPECT_EQ(t.tarefa.incremental_ciclo_remover, "N");
    ASSERT_EQ(t.agenda.size(), 1u);
    EXPECT_EQ(t.agenda[0].horario, "08:05");
    // Each day is its own 'S' or 'N' column. The row counts only if both cleared days and a ticked
    // one were stored as set in the panel.
    EXPECT_EQ(Conta(inst_.Principal(), "select count(*) from tb_tarefas_agenda where dom = 'N' and seg = 'S' "
                                      "and sab = 'N'"),
              1);
    ASSERT_EQ(t.eventosAntes.size(), 1u);
    EXPECT_EQ(t.eventosAntes[0].parametros, "--agora");
    EXPECT_EQ(t.eventosAntes[0].esperar_minutos, 10);
    // Stored event numbers start at 1, not 0.
    EXPECT_EQ(t.eventosAntes[0].indice, 1);
    EXPECT_EQ(t.origensArquivos.at(0).origem, "/home/ana/fiscal/*.*");
    EXPECT_EQ(t.destinosPasta.at(0).destino, DestinoExistente());
}

// Seeds a task with rows on nearly every page, opens it, changes only the name and one schedule
// row, and compares the rows before and after the save. What was not touched has to keep its ids,
// passwords and folder id.
TEST_F(EditorTeste, EditarMostraCadaListaGuardaAsPaginasSeguintesIntactasEGravaAsMudancas) {
    // The accounts go in before the task because the cloud destinations refer to them by id and
    // the lists show the account's name in front of the path.
    const int dropbox = static_cast<int>(Insere(inst_.Principal(),
        "insert into tb_dropbox_contas (id_computador, dropbox_token, dropbox_conta, dropbox_app) "
        "values (?, 'tok', 'ana@dropbox', 1)", {InstalacaoTeste::kId}));
    const int google = static_cast<int>(Insere(inst_.Principal(),
        "insert into tb_google_contas (id_computador, conta, token) values (?, 'ana@gmail', 'tok')",
        {InstalacaoTeste::kId}));
    DadosTarefa d = TarefaValida("Completa");
    d.tarefa.status = "A";
    d.tarefa.tipo_backup = 2;
    d.tarefa.manter_copias = 4;
    d.tarefa.incremental_ciclo_remover = "N";
    // Sunday comes first, so the true values at 1, 3 and 5 are Monday, Wednesday and Friday.
    const std::array<bool, 7> segQuaSex = {false, true, false, true, false, true, false};
    // Seeded with the later time first, so that the list shows whether it sorts by time.
    d.agenda = {NovaAgenda("22:00", segQuaSex), NovaAgenda("06:30", segQuaSex)};
    d.origensBanco = {NovaOrigemBanco(1, "db.local", "vendas", "senha-do-banco")};
    d.origensFtp = {NovaOrigemFtp("ftp.local", 21, "/pub/", "u", "senha-do-ftp")};
    d.destinosFtp = {NovoDestinoFtp("ftp.destino", 21, "/bk/", "d", "senha-do-destino", "N")};
    LinhaDestinoNuvem g = NovoDestinoNuvem(1, "/drive", &LinhaDestinoNuvem::id_google_conta, google);
    g.google_folder_id = "pasta-1";
    // Type 0 is Dropbox, 1 is Google Drive and 4 is the program's own cloud, which has no account
    // and appears as a ticked box instead of a list row. No account was inserted with id 999, so
    // no page can show the third row.
    d.destinosNuvem = {NovoDestinoNuvem(0, "/dbx", &LinhaDestinoNuvem::id_dropbox_conta, dropbox), g,
                       NovoDestinoNuvem(0, "/removida", &LinhaDestinoNuvem::id_dropbox_conta, 999),
                       NovoDestinoNuvem(4, "/")};
    // The numbers 5 and 9 keep the run order but leave gaps, so that the renumbering done by the
    // save can be seen.
    d.eventosDepois = {NovoEvento("/bin/a", "", 0, 5), NovoEvento("/bin/b", "", 0, 9)};
    const int id = Semeia(d);
    // Read back after seeding because the database gives the ids that the later comparisons need.
    const DadosTarefa antes = Gravada(id);

    auto editor = Abre(2, id);
    ASSERT_TRUE(editor->Pronto());
    EXPECT_EQ(W<QLineEdit>(*editor, "EditTarefaDetalheNome")->text(), "Completa");
    EXPECT_EQ(W<QComboBox>(*editor, "ComboBoxTarefaDetalheTipo")->currentText(), "Diferencial");
    EXPECT_FALSE(W<QCheckBox>(*editor, "CheckBoxTarefaDetalheRemoverCiclo")->isChecked());
    EXPECT_EQ(W<QSpinBox>(*editor, "NumberBoxTarefaDetalheManter")->value(), 4);
    EXPECT_EQ(Linhas(*editor, "ListBoxAgenda"),
              (std::vector<std::string>{"06:30 - Seg, Qua, Sex", "22:00 - Seg, Qua, Sex"}));
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaSelecionarOrigem"), std::vector<std::string>{"/home/ana/dados/*.*"});
    EXPECT_EQ(Linhas(*editor, "ListBoxOrigensBanco"), std::vector<std::string>{"PostgreSQL - db.local:vendas"});
    EXPECT_EQ(Linhas(*editor, "ListBoxOrigensFtp"), std::vector<std::string>{"ftp.local/pub/"});
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaSelecionarDestinoP"), std::vector<std::string>{"/mnt/copias"});
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaDetalheFTP"), std::vector<std::string>{"ftp.destino/bk/"});
    // One row only: the destination with account 999 is left out, although it is of the same type.
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaDestinoNuvem"), std::vector<std::string>{"ana@dropbox/dbx"});
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaDestinoGDrive"), std::vector<std::string>{"ana@gmail/drive"});
    EXPECT_TRUE(Linhas(*editor, "ListBoxTarefaDestinoOneDrive").empty());
    EXPECT_TRUE(Linhas(*editor, "ListBoxDestinoAmazon").empty());
    EXPECT_TRUE(W<QCheckBox>(*editor, "CheckBoxDestinosZelBackup")->isChecked());
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaEventosDepois"), (std::vector<std::string>{"/bin/a ", "/bin/b "}));
    // No password is put into any widget.
    for (QObject* w : editor->findChildren<QObject*>()) {
        // findChildren walks the whole tree, so pages on tabs that are not in front are searched
        // too. List rows and line edits are the two places looked at.
        for (const char* senha : {"senha-do-banco", "senha-do-ftp", "senha-do-destino"}) {
            if (auto* l = qobject_cast<QListView*>(w)) {
                for (const auto& linha : Linhas(*editor, l->objectName().toUtf8().constData()))
                    EXPECT_EQ(linha.find(senha), std::string::npos) << linha;
            }
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                EXPECT_FALSE(e->text().contains(senha));
            }
        }
    }

    W<QLineEdit>(*editor, "EditTarefaDetalheNome")->setText("Completa revista");
    // Row 1 is 22:00, since the list is in time order and not in the order of seeding.
    Seleciona(*editor, "ListBoxAgenda", 1);
    // The answer has to be in place before the click, because the question is asked and answered
    // while the click is handled.
    dialogos_.respostas = {true};
    Clica(*editor, "SpeedButtonAgendaExcluir");
    EXPECT_EQ(dialogos_.perguntas, std::vector<std::string>{"Confirma Exclusão?"});
    Ok(*editor);
    ASSERT_EQ(editor->result(), QDialog::Accepted) << testing::PrintToString(dialogos_.erros);
    EXPECT_EQ(editor->IdTarefa(), id);

    const DadosTarefa depois = Gravada(id);
    EXPECT_EQ(depois.tarefa.nome, "Completa revista");
    ASSERT_EQ(depois.agenda.size(), 1u);
    // With 22:00 deleted, the 06:30 row is left and has to keep its id, not come back as a new
    // row.
    EXPECT_EQ(depois.agenda[0].id_tarefa_agenda, antes.agenda[0].id_tarefa_agenda);
    // The rows of the pages that only list them come back as they were, ids included.
    EXPECT_EQ(depois.origensBanco.at(0).id_tarefa_origem_b, antes.origensBanco.at(0).id_tarefa_origem_b);
    // The password is in no widget, so it can only survive if the editor carries the stored row
    // through the save.
    EXPECT_EQ(depois.origensBanco.at(0).banco_senha, "senha-do-banco");
    EXPECT_EQ(depois.origensFtp.at(0).id_tarefa_origem_ftp, antes.origensFtp.at(0).id_tarefa_origem_ftp);
    EXPECT_EQ(depois.origensFtp.at(0).senha, "senha-do-ftp");
    EXPECT_EQ(depois.destinosFtp.at(0).senha, "senha-do-destino");
    EXPECT_EQ(depois.origensArquivos.at(0).id_tarefa_origem, antes.origensArquivos.at(0).id_tarefa_origem);
    // The cloud row whose account is gone is in no list and goes with the save; the others stay.
    std::vector<std::string> nuvens;
    for (const auto& x : depois.destinosNuvem) nuvens.push_back(x.destino);
    // Three of the four seeded rows, expected in path order rather than in the order of seeding.
    EXPECT_EQ(nuvens, (std::vector<std::string>{"/", "/dbx", "/drive"}));
    // Index 2 is the Google row by the order just checked. Its folder id is no part of the list
    // line and must still survive the save.
    EXPECT_EQ(depois.destinosNuvem[2].google_folder_id, "pasta-1");
    // Events come back numbered in their run order.
    ASSERT_EQ(depois.eventosDepois.size(), 2u);
    // The seeded 5 and 9 have become 1 and 2.
    EXPECT_EQ(depois.eventosDepois[0].indice, 1);
    EXPECT_EQ(depois.eventosDepois[1].indice, 2);
}

TEST_F(EditorTeste, DuplicarGravaUmaSegundaTarefaEDeixaAOriginal) {
    // 100 is the longest name the field takes. "Copia de " needs 9 characters, so the copy can
    // keep only 91 of the original's: 9 + 91 = 100.
    DadosTarefa d = TarefaValida(std::string(100, 'N'));
    d.eventosAntes = {NovoEvento("/bin/antes")};
    const int id = Semeia(d);

    auto editor = Abre(3, id);
    ASSERT_TRUE(editor->Pronto());
    // A duplicate counts as a new task until OK: the id stays 0, so the save adds a task instead
    // of writing over the source.
    EXPECT_EQ(editor->IdTarefa(), 0);
    // "Copia de " and the name, cut to the column: the save no longer fails on it.
    EXPECT_EQ(W<QLineEdit>(*editor, "EditTarefaDetalheNome")->text().toStdString(),
              "Copia de " + std::string(91, 'N'));
    Ok(*editor);
    ASSERT_EQ(editor->result(), QDialog::Accepted) << (dialogos_.mensagens.empty() ? "" : dialogos_.mensagens[0]);
    const int copia = editor->IdTarefa();
    ASSERT_GT(copia, id);
    EXPECT_EQ(Gravada(id).tarefa.nome, std::string(100, 'N'));
    const DadosTarefa t = Gravada(copia);
    EXPECT_EQ(t.origensArquivos.at(0).origem, "/home/ana/dados/*.*");
    // The copied rows need ids of their own; with the old ids the save would touch the rows of the
    // original task.
    EXPECT_NE(t.origensArquivos.at(0).id_tarefa_origem, Gravada(id).origensArquivos.at(0).id_tarefa_origem);
    EXPECT_EQ(t.destinosPasta.size(), 1u);
    EXPECT_EQ(t.eventosAntes.size(), 1u);
    EXPECT_EQ(Repositorio().Ids().size(), 2u);
}

TEST_F(EditorTeste, TarefaInexistenteFechaComAMensagem) {
    // No task was seeded, so the id matches nothing. The editor rejects itself while opening, and
    // the test presses no button.
    auto editor = Abre(2, 4242);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->result(), QDialog::Rejected);
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Não foi possível localizar a tarefa."});
}

TEST_F(EditorTeste, CancelarNaoGravaNada) {
    const int id = Semeia(TarefaValida());
    auto editor = Abre(2, id);
    W<QLineEdit>(*editor, "EditTarefaDetalheNome")->setText("Mudado");
    Clica(*editor, "SpeedButtonCancelar");
    EXPECT_EQ(editor->result(), QDialog::Rejected);
    // Read from the database, not from the editor: the edit was made in the window alone and goes
    // with it.
    EXPECT_EQ(Gravada(id).tarefa.nome, "Base");
}

// The checks of OK, in their order, one case per row: the stored task, what is done in the window, and the
// message (empty: the task is saved).
struct CasoOk {
    // Used only for the trace, to tell which row failed.
    const char* caso;
    // Changes the valid task before it is stored, for states that the editor has to find when it
    // opens.
    std::function<void(DadosTarefa&)> tarefa;
    // Runs on the open editor just before OK, for states that arise only from the user's actions.
    std::function<void(QWidget&)> janela;
    // Compared as the whole list of messages, so a second message from the same OK also fails the
    // case.
    std::string mensagem;
};

// setText does not go through the keyboard, so it can put in characters that typing would drop, as
// a paste does.
void Nome(QWidget& e, const char* nome) { W<QLineEdit>(e, "EditTarefaDetalheNome")->setText(nome); }
// The indexes follow the combo: 0 complete, 1 incremental, 2 differential, 3 direct compression.
void Tipo(QWidget& e, int tipo) { W<QComboBox>(e, "ComboBoxTarefaDetalheTipo")->setCurrentIndex(tipo); }
void Ativa(QWidget& e) { W<QComboBox>(e, "ComboBoxTarefaDetalheStatus")->setCurrentIndex(0); }
// Leaves the task with a source, so the general source check passes, but with none of the two
// kinds that incremental and differential backups require.
void SoBanco(DadosTarefa& d) {
    d.origensArquivos.clear();
    d.origensBanco = {NovaOrigemBanco(2, "mysql.local", "erp")};
}

TEST_F(EditorTeste, ChecagensDoOkNaOrdemComSeusTextos) {
    const std::string termine = "Termine a edição dos ítens antes de concluir!";
    // A generic lambda, so that the same object fits both function types of CasoOk, the one taking
    // a task and the one taking a window.
    const auto nada = [](auto&) {};
    // Rows that break one rule check its text; rows that break two fix the order between them.
    // Those pin an open edit before the name, the name before the schedule, and the source before
    // the destination. The last rows, with an empty message, are states that must be saved.
    const std::vector<CasoOk> casos = {
        {"horário sendo incluído", nada, [](QWidget& e) { Clica(e, "SpeedButtonAgendaIncluir"); }, termine},
        {"evento sendo digitado (antes era perdido)", nada,
         [](QWidget& e) {
             // The panel for events after the backup is on the second tab, so that tab is brought
             // to the front before its button is used.
             W<QTabWidget>(e, "TabControlEventos")->setCurrentIndex(1);
             Clica(e, "SpeedButtonTarefaEventosDepoisIncluir");
             W<QLineEdit>(e, "EditTarefaEventoDepoisEvento")->setText("/bin/x");
         },
         termine},
        {"edição aberta vem antes do nome", nada,
         [](QWidget& e) {
             // Both the open panel and the empty name are wrong here; the expected text is the
             // panel's, so that check comes first.
             Nome(e, "");
             Clica(e, "SpeedButtonTarefaEventosAntesIncluir");
         },
         termine},
        {"nome vazio", nada, [](QWidget& e) { Nome(e, ""); }, "Infome o nome da tarefa!"},
        {"nome só de brancos", nada, [](QWidget& e) { Nome(e, "   "); }, "Infome o nome da tarefa!"},
        {"nome só de caracteres que a gravação tira", nada, [](QWidget& e) { Nome(e, "...ç!"); },
         "Infome o nome da tarefa!"},
        {"nome vem antes da agenda", nada,
         [](QWidget& e) {
             // The task is active without a schedule and also has no name; only the name may be
             // reported.
             Nome(e, "");
             Ativa(e);
         },
         "Infome o nome da tarefa!"},
        {"ativa sem agenda", nada, Ativa, "Infome um agendamento!"},
        {"completo sem origem", [](DadosTarefa& d) { d.origensArquivos.clear(); }, nada, "Informe uma origem!"},
        {"compactação direta sem origem (antes passava)", [](DadosTarefa& d) { d.origensArquivos.clear(); },
         [](QWidget& e) { Tipo(e, 3); }, "Informe uma origem!"},
        {"incremental só com banco", SoBanco, [](QWidget& e) { Tipo(e, 1); },
         "Para o backup incremental é necessário informar uma origem \"Arquivos\" ou uma origem \"Arquivos FTP\"!"},
        {"diferencial só com banco", SoBanco, [](QWidget& e) { Tipo(e, 2); },
         "Para o backup diferencial é necessário informar uma origem \"Arquivos\" ou uma origem \"Arquivos FTP\"!"},
        {"sem destino", [](DadosTarefa& d) { d.destinosPasta.clear(); }, nada, "Informe um destino!"},
        {"origem vem antes do destino",
         [](DadosTarefa& d) {
             // With source and destination both missing, only the source is reported.
             d.destinosPasta.clear();
             d.origensArquivos.clear();
         },
         nada, "Informe uma origem!"},
        {"inativa sem agenda grava", nada, nada, ""},
        {"completo só com banco grava", SoBanco, nada, ""},
        {"compactação direta com origem grava", nada, [](QWidget& e) { Tipo(e, 3); }, ""},
        {"só a nuvem própria como destino grava",
         [](DadosTarefa& d) {
             // Type 4 is held by a tick and not by a row in a list, and it has to count as a
             // destination on its own.
             d.destinosPasta.clear();
             d.destinosNuvem = {NovoDestinoNuvem(4, "/")};
         },
         nada, ""},
        {"evento incluído e gravado antes do OK grava", nada,
         [](QWidget& e) { IncluiEventoAntes(e, "/bin/true", "", 0); }, ""},
    };
    // All cases share one database. Earlier tasks named "Base" are still there when later cases
    // save theirs, so a repeated name is no reason to refuse.
    for (const CasoOk& caso : casos) {
        SCOPED_TRACE(caso.caso);
        DadosTarefa d = TarefaValida();
        caso.tarefa(d);
        const int id = Semeia(d);
        auto editor = Abre(2, id);
        ASSERT_TRUE(editor->Pronto());
        caso.janela(*editor);
        // The recorder outlives each case, and the window step may have added to it; from here on
        // it holds only what OK says.
        dialogos_.mensagens.clear();
        Ok(*editor);
        if (caso.mensagem.empty()) {
            EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{});
            EXPECT_EQ(editor->result(), QDialog::Accepted);
        } else {
            // Exactly one text: OK stops at the first check that fails.
            EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{caso.mensagem});
            EXPECT_TRUE(editor->isVisible()) << "the editor stays open with its edits";
        }
    }
}

TEST_F(EditorTeste, GravacaoQueFalhaDeixaOEditorAbertoSemNadaGravadoEDepoisGrava) {
    // The trigger leaves the task's own table alone and aborts on the schedule, so the save fails
    // partway. Its text comes back inside the editor's message.
    inst_.Principal().Executa("create trigger falha before insert on tb_tarefas_agenda "
                              "begin select raise(abort, 'disco cheio'); end");
    auto editor = Abre(1);
    W<QLineEdit>(*editor, "EditTarefaDetalheNome")->setText("Nova");
    // Needed twice over: a new task is active and must have a schedule, and without a schedule row
    // the trigger would never fire.
    IncluiHorario(*editor, QTime(9, 0));
    IncluiOrigemEDestino(*editor, "/dados", QString::fromStdString(DestinoExistente()));
    Ok(*editor);
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Erro ao gravar os agendamentos \"disco cheio\""});
    EXPECT_TRUE(editor->isVisible());
    EXPECT_NE(editor->result(), QDialog::Accepted);
    EXPECT_EQ(Conta(inst_.Principal(), "select count(*) from tb_tarefas"), 0) << "no half-written task";

    // The edits are all still there: once the cause is gone, OK saves them.
    inst_.Principal().Executa("drop trigger falha");
    // The message of the failed attempt would otherwise stay recorded and appear in the next
    // assertion's output.
    dialogos_.mensagens.clear();
    Ok(*editor);
    ASSERT_EQ(editor->result(), QDialog::Accepted) << (dialogos_.mensagens.empty() ? "" : dialogos_.mensagens[0]);
    const DadosTarefa t = Gravada(editor->IdTarefa());
    // One row and not two: the failed attempt must leave no doubled entries behind for the second
    // OK.
    EXPECT_EQ(t.agenda.size(), 1u);
    EXPECT_EQ(t.origensArquivos.size(), 1u);
    EXPECT_EQ(Conta(inst_.Principal(), "select count(*) from tb_tarefas"), 1);
}

TEST_F(EditorTeste, FalhaAoEditarNaoDeixaMeiaTarefaNemApagaIndice) {
    DadosTarefa d = TarefaValida();
    // The second source keeps the task valid once the first is removed, and its index file shows
    // that only the removed source loses its own.
    d.origensArquivos.push_back(NovaOrigem("/home/ana/outra/*.*"));
    const int id = Semeia(d);
    const DadosTarefa antes = Gravada(id);
    // The path is built from the ids of the task and the source, so it can be known only after the
    // task was stored and read back.
    const std::string indice =
        ArquivoIndiceOrigem(inst_.Pasta(), InstalacaoTeste::kId, id, antes.origensArquivos[0].id_tarefa_origem);
    const std::string indiceFica =
        ArquivoIndiceOrigem(inst_.Pasta(), InstalacaoTeste::kId, id, antes.origensArquivos[1].id_tarefa_origem);
    // The content does not matter; the test only looks at whether the file exists.
    EscreveArquivo(indice, "x");
    EscreveArquivo(indiceFica, "x");
    // Placed on the events, so the abort comes in a save that also has a new name and a removed
    // source to undo.
    inst_.Principal().Executa("create trigger falha before insert on tb_tarefas_eventos_antes "
                              "begin select raise(abort, 'disco cheio'); end");

    auto editor = Abre(2, id);
    W<QLineEdit>(*editor, "EditTarefaDetalheNome")->setText("Mudada");
    Seleciona(*editor, "ListBoxTarefaSelecionarOrigem", 0);
    dialogos_.respostas = {true};
    Clica(*editor, "SpeedButtonOrigensArquivosExcluir");
    // The seeded task has no event before the backup, so this row is what sets off the trigger.
    IncluiEventoAntes(*editor, "/bin/true", "", 0);
    Ok(*editor);
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Erro ao gravar os eventos Anteriores \"disco cheio\""});
    EXPECT_EQ(Gravada(id).tarefa.nome, "Base");
    // The removed source is back in the database because the rollback covers the deletions as well
    // as the inserts.
    EXPECT_EQ(Gravada(id).origensArquivos.size(), 2u);
    EXPECT_TRUE(ArquivoExiste(indice)) << "index files go only after the commit";

    inst_.Principal().Executa("drop trigger falha");
    dialogos_.mensagens.clear();
    // Nothing is done again in the window: the new name, the removal and the event are still held
    // by the editor and go through now.
    Ok(*editor);
    ASSERT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(Gravada(id).tarefa.nome, "Mudada");
    EXPECT_FALSE(ArquivoExiste(indice));
    EXPECT_TRUE(ArquivoExiste(indiceFica));
}

TEST_F(EditorTeste, AgendaRecusaDiaNenhumEHorarioRepetidoEListaPorHorario) {
    auto editor = Abre(1);
    IncluiHorario(*editor, QTime(22, 0));
    // Days 1 and 2, Monday and Tuesday, are left out. The earlier time is added second, so the
    // list must put it first.
    IncluiHorario(*editor, QTime(6, 30), {1, 2});
    EXPECT_EQ(Linhas(*editor, "ListBoxAgenda"), (std::vector<std::string>{"06:30 - Dom, Qua, Qui, Sex, Sab",
                                                                          "22:00 - Dom, Seg, Ter, Qua, Qui, Sex, Sab"}));
    // 22:00 selected, then Incluir at 22:00: refused (in insert mode every row counts).
    Seleciona(*editor, "ListBoxAgenda", 1);
    IncluiHorario(*editor, QTime(22, 0));
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"O horário informado já existe na agenda!"});
    EXPECT_TRUE(W(*editor, "PanelAgenda")->isVisible()) << "the panel stays open";
    // The panel is still open from the refusal. With every day cleared and the time moved to a
    // free 12:00, only the rule about days can refuse.
    for (int d = 0; d < 7; ++d) {
        const char* dias[] = {"CheckBoxTarefaDetalheDom", "CheckBoxTarefaDetalheSeg", "CheckBoxTarefaDetalheTer",
                              "CheckBoxTarefaDetalheQua", "CheckBoxTarefaDetalheQui", "CheckBoxTarefaDetalheSex",
                              "CheckBoxTarefaDetalheSab"};
        W<QCheckBox>(*editor, dias[d])->setChecked(false);
    }
    W<QTimeEdit>(*editor, "TimeEditTarefaDetalheHora")->setTime(QTime(12, 0));
    Clica(*editor, "SpeedButtonAgendaGravar");
    // The earlier refusal is still recorded, so only the last message is compared.
    EXPECT_EQ(dialogos_.mensagens.back(), "Selecione ao menos um dia da semana!");
    Clica(*editor, "SpeedButtonAgendaCancelar");
    // Cancelling drops the refused row: only 06:30 and 22:00 are left.
    EXPECT_EQ(Linhas(*editor, "ListBoxAgenda").size(), 2u);

    // Changing 22:00, unchanged or to 23:15, is accepted: the row being edited does not count.
    dialogos_.mensagens.clear();
    Seleciona(*editor, "ListBoxAgenda", 1);
    Clica(*editor, "SpeedButtonAgendaAlterar");
    EXPECT_EQ(W<QTimeEdit>(*editor, "TimeEditTarefaDetalheHora")->time(), QTime(22, 0));
    // Saved with the time unchanged. Comparing the row with itself would report 22:00 as repeated.
    Clica(*editor, "SpeedButtonAgendaGravar");
    Seleciona(*editor, "ListBoxAgenda", 1);
    Clica(*editor, "SpeedButtonAgendaAlterar");
    // 05:15 comes before 06:30, so the changed row moves from second to first place and keeps its
    // seven days.
    W<QTimeEdit>(*editor, "TimeEditTarefaDetalheHora")->setTime(QTime(5, 15));
    Clica(*editor, "SpeedButtonAgendaGravar");
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{});
    EXPECT_EQ(Linhas(*editor, "ListBoxAgenda"), (std::vector<std::string>{"05:15 - Dom, Seg, Ter, Qua, Qui, Sex, Sab",
                                                                          "06:30 - Dom, Qua, Qui, Sex, Sab"}));
    // Without a selection.
    W<QListView>(*editor, "ListBoxAgenda")->clearSelection();
    Clica(*editor, "SpeedButtonAgendaAlterar");
    // Without a selection the deletion stops before it asks for confirmation, hence the empty list
    // of questions below.
    Clica(*editor, "SpeedButtonAgendaExcluir");
    EXPECT_EQ(dialogos_.mensagens,
              (std::vector<std::string>{"Selecione um agendamento!", "Selecione um agendamento!"}));
    EXPECT_TRUE(dialogos_.perguntas.empty());
}

TEST_F(EditorTeste, EventosSobemERenumeramSemIndiceRepetido) {
    auto editor = Abre(1);
    for (const char* e : {"a", "b", "c"}) IncluiEventoAntes(*editor, e, "", 0);
    // Removing b and adding d used to give d the index of c.
    Seleciona(*editor, "ListBoxTarefaEventosAntes", 1);
    dialogos_.respostas = {true};
    Clica(*editor, "SpeedButtonTarefaEventosAntesExcluir");
    // With b gone, two rows are left. A number taken from the count, 2 + 1 = 3, is the one c was
    // given as the third event, so the numbers must come from the places in the list.
    IncluiEventoAntes(*editor, "d", "-x", 5);
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaEventosAntes"),
              (std::vector<std::string>{"a ", "c ", "d -x com timeout de 5 minutos"}));
    Seleciona(*editor, "ListBoxTarefaEventosAntes", 2);
    Clica(*editor, "SpeedButtonTarefaEventosAntesSobe");
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaEventosAntes"),
              (std::vector<std::string>{"a ", "d -x com timeout de 5 minutos", "c "}));
    // The selection follows the moved row, so this second press takes d from place 1 to 0. Had it
    // stayed on row 2, c would have moved instead.
    Clica(*editor, "SpeedButtonTarefaEventosAntesSobe");  // d is still selected
    Seleciona(*editor, "ListBoxTarefaEventosAntes", 0);
    Clica(*editor, "SpeedButtonTarefaEventosAntesSobe");  // the first does not move
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaEventosAntes"),
              (std::vector<std::string>{"d -x com timeout de 5 minutos", "a ", "c "}));

    // Refusals of the event panel.
    Clica(*editor, "SpeedButtonTarefaEventosAntesIncluir");
    // Saved with the command still empty, which gives the first of the two messages expected
    // below.
    Clica(*editor, "SpeedButtonTarefaEventosAntesGravar");
    W<QLineEdit>(*editor, "EditTarefaEventoAntesEvento")->setText("/bin/x");
    // A QSpinBox keeps a number as its value, so an empty timeout can be made only by clearing the
    // line edit inside it.
    W<QSpinBox>(*editor, "NumberBoxTarefaEventoAntesAguardar")->findChild<QLineEdit*>()->clear();
    Clica(*editor, "SpeedButtonTarefaEventosAntesGravar");
    EXPECT_EQ(dialogos_.mensagens,
              (std::vector<std::string>{"Informe a linha de comando!", "Informe a timeout em minutos!"}));
    Clica(*editor, "SpeedButtonTarefaEventosAntesCancelar");
    // Cancelling also empties the field, so the next event does not start with the old command.
    EXPECT_TRUE(W<QLineEdit>(*editor, "EditTarefaEventoAntesEvento")->text().isEmpty());

    // The browse button takes an existing file only.
    auto* eventos = PaginaDe<PaginaEventos>(*editor, "PaginaEventos");
    const std::string script = inst_.Pasta() + "backup.sh";
    EscreveArquivo(script, "#!/bin/sh\n");
    Clica(*editor, "SpeedButtonTarefaEventosAntesIncluir");
    // Stands in for the file dialog, which would wait for a user. A path that does not exist must
    // leave the field as it was.
    eventos->escolheArquivo = [] { return QString("/nao/existe"); };
    Clica(*editor, "SpeedButtonTarefaEventosAntesProcurar");
    EXPECT_TRUE(W<QLineEdit>(*editor, "EditTarefaEventoAntesEvento")->text().isEmpty());
    eventos->escolheArquivo = [script] { return QString::fromStdString(script); };
    Clica(*editor, "SpeedButtonTarefaEventosAntesProcurar");
    EXPECT_EQ(W<QLineEdit>(*editor, "EditTarefaEventoAntesEvento")->text().toStdString(), script);
    Clica(*editor, "SpeedButtonTarefaEventosAntesCancelar");

    W<QLineEdit>(*editor, "EditTarefaDetalheNome")->setText("Eventos");
    // Index 1 is the inactive status, which lets the task be saved without a schedule.
    W<QComboBox>(*editor, "ComboBoxTarefaDetalheStatus")->setCurrentIndex(1);
    IncluiOrigemEDestino(*editor, "/d", QString::fromStdString(DestinoExistente()));
    Ok(*editor);
    ASSERT_EQ(editor->result(), QDialog::Accepted);
    std::vector<std::pair<int, std::string>> gravados;
    for (const auto& e : Gravada(editor->IdTarefa()).eventosAntes) gravados.emplace_back(e.indice, e.evento);
    // The numbers run 1, 2, 3 in the order last shown by the list, with neither the gap left by b
    // nor a repeated value.
    EXPECT_EQ(gravados, (std::vector<std::pair<int, std::string>>{{1, "d"}, {2, "a"}, {3, "c"}}));
}

TEST_F(EditorTeste, NomeDescartaCaracteresDigitadosEGravaLimpo) {
    auto editor = Abre(1);
    auto* nome = W<QLineEdit>(*editor, "EditTarefaDetalheNome");
    // The full stop is dropped as it is typed, while letters, digits, the underscore and the
    // hyphen stay.
    QTest::keyClicks(nome, "Ab.c_1-");
    // keyClicks takes plain characters only, so this letter is sent as a key event carrying its
    // text. The field must drop it too.
    QTest::sendKeyEvent(QTest::Click, nome, Qt::Key_unknown, QString("ç"), Qt::NoModifier);
    QTest::keyClicks(nome, " 2");
    EXPECT_EQ(nome->text(), "Abc_1- 2");
    EXPECT_EQ(nome->maxLength(), 100);
    nome->setText(QString(150, 'x'));
    EXPECT_EQ(nome->text().size(), 100) << "a paste is cut to the column";
    // Set as a whole, the text skips the filter on typing, so the save has to clean it: the full
    // stop, the exclamation mark and the outer blanks go, leaving "Fiscal2024".
    nome->setText("  Fiscal.2024!  ");  // pasted
    W<QComboBox>(*editor, "ComboBoxTarefaDetalheStatus")->setCurrentIndex(1);
    IncluiOrigemEDestino(*editor, "/d", QString::fromStdString(DestinoExistente()));
    Ok(*editor);
    ASSERT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(Gravada(editor->IdTarefa()).tarefa.nome, "Fiscal2024");
}

TEST_F(EditorTeste, TipoCompletoMarcaEDesabilitaDeletarCiclos) {
    DadosTarefa d = TarefaValida();
    // Type 1 with "N" opens with the box enabled and clear, so the change to "Completo" shows both
    // effects of the rule.
    d.tarefa.tipo_backup = 1;
    d.tarefa.incremental_ciclo_remover = "N";
    auto editor = Abre(2, Semeia(d));
    auto* remover = W<QCheckBox>(*editor, "CheckBoxTarefaDetalheRemoverCiclo");
    EXPECT_TRUE(remover->isEnabled());
    EXPECT_FALSE(remover->isChecked());
    Tipo(*editor, 0);
    EXPECT_TRUE(remover->isChecked());
    EXPECT_FALSE(remover->isEnabled());
    // Leaving "Completo" unlocks the box again; whether the tick stays is not checked here.
    Tipo(*editor, 2);
    EXPECT_TRUE(remover->isEnabled());
}

TEST_F(EditorTeste, AvisoDoServicoConformeSeuEstado) {
    struct Caso {
        // What the service double reports when the editor asks for its state.
        int estado;
        std::string aviso;
    };
    for (const Caso& c : {Caso{kServicoNaoInstalado, "Atenção: Serviço não instalado! Os backups agendados não serão "
                                                     "executados automaticamente."},
                          Caso{kServicoParado, "Atenção: Serviço parado! Os backups agendados não serão executados "
                                               "automaticamente."},
                          Caso{kServicoExecutando, ""}}) {
        SCOPED_TRACE(c.estado);
        // Set before the editor opens, so that the new window finds this state.
        servico_.Define(c.estado);
        auto editor = Abre(1);
        auto* aviso = W<QLabel>(*editor, "LabelServico");
        // The notice may arrive after the window is shown, so the test polls for it. For the
        // running service the expected text is empty.
        EXPECT_TRUE(EsperaAte([&] { return aviso->text().toStdString() == c.aviso; })) << aviso->text().toStdString();
        // The notice concerns scheduled runs, so making the task inactive clears it at once,
        // without waiting and whatever the service's state.
        W<QComboBox>(*editor, "ComboBoxTarefaDetalheStatus")->setCurrentIndex(1);
        EXPECT_TRUE(aviso->text().isEmpty());
    }
}

TEST_F(EditorTeste, RemoverOrigemApagaSeuIndiceDepoisDeGravar) {
    DadosTarefa d = TarefaValida();
    // The FTP source remains after the file source is removed, so OK still finds a source, and its
    // index file must be left alone.
    d.origensFtp = {NovaOrigemFtp("ftp.local", 21, "/pub/")};
    const int id = Semeia(d);
    const DadosTarefa antes = Gravada(id);
    const std::string arquivos =
        ArquivoIndiceOrigem(inst_.Pasta(), InstalacaoTeste::kId, id, antes.origensArquivos[0].id_tarefa_origem);
    const std::string ftp =
        ArquivoIndiceOrigemFtp(inst_.Pasta(), InstalacaoTeste::kId, id, antes.origensFtp[0].id_tarefa_origem_ftp);
    EscreveArquivo(arquivos, "x");
    // The journal that SQLite keeps beside a database has to go with the index it belongs to.
    EscreveArquivo(arquivos + "-journal", "x");
    EscreveArquivo(ftp, "x");
    auto editor = Abre(2, id);
    Seleciona(*editor, "ListBoxTarefaSelecionarOrigem", 0);
    // One answer for each of the two clicks: the first No keeps the source, the Yes removes it.
    dialogos_.respostas = {false, true};
    Clica(*editor, "SpeedButtonOrigensArquivosExcluir");
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaSelecionarOrigem").size(), 1u) << "No keeps it";
    Clica(*editor, "SpeedButtonOrigensArquivosExcluir");
    EXPECT_TRUE(Linhas(*editor, "ListBoxTarefaSelecionarOrigem").empty());
    // Until OK the removal exists only in the window; deleting the index earlier would harm a task
    // whose edit is then cancelled.
    EXPECT_TRUE(ArquivoExiste(arquivos)) << "nothing happens before OK";
    Ok(*editor);
    ASSERT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_FALSE(ArquivoExiste(arquivos));
    EXPECT_FALSE(ArquivoExiste(arquivos + "-journal"));
    EXPECT_TRUE(ArquivoExiste(ftp));
}

}  // namespace
}  // namespace zel::teste
