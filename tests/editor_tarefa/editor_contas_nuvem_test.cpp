// The editor's Dropbox, Google Drive and OneDrive tabs: the account through the account picker, the folder through
// the folder picker (both replaced here), the rows and folder forms the runner reads, and failures while choosing.
#include <QLineEdit>
#include <QTabWidget>

#include "apoio_editor.h"
#include "config_app/pagina_destinos_conta.h"
#include "shared/database.h"
#include "shared_qt/painel_aguarde.h"
#include "config_app/lista_contas.h"
#include "support/cloud_peers.h"
#include "support/linhas_tarefa.h"
#include "support/provedor_roteiro.h"
#include "support/vendor_server.h"

namespace zel::teste {
namespace {

// The names of one tab's widgets and its account table.
struct Aba {
    // Its integer value is what the saved row carries in id_nuvem. Dropbox is also the value the
    // tests branch on for the extra account column, the trailing slash and the account check.
    Nuvem nuvem;
    const char* aba;
    const char* pagina;
    const char* lista;
    const char* prefixo;  // of Incluir, Editar, Excluir, Gravar, Cancelar
    const char* conta;
    const char* botaoConta;
    const char* pasta;
    const char* botaoPasta;
    const char* tabela;  // the account table and its name column
    const char* colunaNome;
    const char* colunaToken;
    const char* colunaId;  // in tb_tarefas_destinos_nuvem
    // Pointer to the account member of LinhaDestinoNuvem, so one test body can seed a row for
    // whichever cloud it is given. It has to refer to the same account as colunaId, because the
    // row is seeded through one and read back through the other.
    int LinhaDestinoNuvem::*id;
};

// The fields are filled by position and nearly all are plain strings, so two swapped names would
// still compile. Dropbox differs from the other two in its account table, where the name and token
// columns carry a dropbox_ prefix.
const Aba kDropbox{Nuvem::Dropbox, "TabItemDestinosDropbox", "PaginaDestinosDropbox", "ListBoxTarefaDestinoNuvem",
                   "SpeedButtonDestinosNuvem", "EditDropboxContaEmail", "SpeedButtonSelecionarDestinoConta",
                   "EditDestinosNuvemDiretorio", "SpeedButtonDestinosNuvemProcurar", "tb_dropbox_contas",
                   "dropbox_conta", "dropbox_token", "id_dropbox_conta", &LinhaDestinoNuvem::id_dropbox_conta};
const Aba kGDrive{Nuvem::GoogleDrive, "TabItemDestinosGDrive", "PaginaDestinosGDrive", "ListBoxTarefaDestinoGDrive",
                  "SpeedButtonDestinosGDrive", "EditGDriveContaEmail", "SpeedButtonDestinoGDriveConta",
                  "EditDestinosGDriveDiretorio", "SpeedButtonDestinoGDriveDiretorio", "tb_google_contas", "conta",
                  "token", "id_google_conta", &LinhaDestinoNuvem::id_google_conta};
const Aba kOneDrive{Nuvem::OneDrive, "TabItemDestinosOneDrive", "PaginaDestinosOneDrive",
                    "ListBoxTarefaDestinoOneDrive", "SpeedButtonDestinosOneDrive", "EditOneDriveContaEmail",
                    "SpeedButtonDestinoOneDriveConta", "EditDestinosOneDriveDiretorio",
                    "SpeedButtonDestinoOneDriveDiretorio", "tb_onedrive_contas", "conta", "token", "id_onedrive_conta",
                    &LinhaDestinoNuvem::id_onedrive_conta};

// Joins the tab's prefix and the action: kGDrive with "Incluir" gives
// "SpeedButtonDestinosGDriveIncluir". The result is a temporary, so callers use its c_str() inside
// the same call expression and do not keep the pointer.
std::string Botao(const Aba& a, const char* acao) { return std::string(a.prefixo) + acao; }

class EditorContasNuvemTeste : public EditorTeste {
protected:
    // Writes an account straight into the tab's table and returns the new row's key. Table and
    // column names are concatenated because SQL placeholders cannot stand for identifiers; the
    // computer id and the account name are bound. The Dropbox column and its value are added by
    // two separate conditions that must stay in step, or the column and value counts would differ.
    // For kGDrive the text becomes "insert into tb_google_contas (id_computador, conta, token)
    // values (?, ?, 'token-guardado')".
    int Conta(const Aba& a, const std::string& nome) {
        return static_cast<int>(Insere(inst_.Principal(),
                                       std::string("insert into ") + a.tabela + " (id_computador, " + a.colunaNome +
                                           ", " + a.colunaToken + (a.nuvem == Nuvem::Dropbox ? ", dropbox_app" : "") +
                                           ") values (?, ?, 'token-guardado'" +
                                           (a.nuvem == Nuvem::Dropbox ? ", 1" : "") + ")",
                                       {InstalacaoTeste::kId, nome}));
    }
    // The tab shown, its pickers replaced: the account picker gives `conta`, the folder picker `pasta`.
    PaginaDestinosConta* Pagina(TForm_Tarefa& editor, const Aba& a) {
        // Qt hides the pages of tabs that are not current, so without this the later check that
        // Gravar is visible could not hold.
        W<QTabWidget>(editor, "TabControlDestinos")->setCurrentWidget(W<QWidget>(editor, a.aba));
        auto* pagina = dynamic_cast<PaginaDestinosConta*>(editor.findChild<QWidget*>(a.pagina));
        EXPECT_TRUE(pagina) << a.pagina;
        // Both replacements read the fixture's members when they are called, not when they are
        // installed. A test can therefore change conta_ or pasta_ between two clicks without
        // installing them again.
        pagina->escolheConta = [this] { return conta_; };
        pagina->escolhePasta = [this](int id, const std::string& nome) {
            // Keeps the account each request came with; an empty list proves that the folder
            // picker was never opened.
            pedidosPasta_.emplace_back(id, nome);
            return pasta_;
        };
        // The Dropbox account is checked through this provider before its folder picker opens.
        pagina->fabricaNuvem = &fabrica_;
        return pagina;
    }
    // The folder button, waited for (the Dropbox one checks the account on a worker first).
    void ProcuraPasta(TForm_Tarefa& editor, const Aba& a) {
        Clica(editor, a.botaoPasta);
        auto* aguarde = dynamic_cast<PainelAguarde*>(editor.findChild<QWidget*>("CoberturaAguarde"));
        // A fatal assertion returns from the enclosing function, which is why gtest accepts it
        // only in functions returning void. It ends this helper, not the test that called it.
        ASSERT_TRUE(aguarde);
        // The end of the work is recognised by the overlay no longer showing. When a tab does its
        // work without the overlay, the condition already holds and the wait ends at once.
        EXPECT_TRUE(EsperaAte([&] { return !aguarde->Mostrando(); }));
    }
    // The account button, waited for (the Dropbox one first brings in the site's accounts on a worker).
    void EscolheConta(TForm_Tarefa& editor, const Aba& a) {
        Clica(editor, a.botaoConta);
        auto* aguarde = dynamic_cast<PainelAguarde*>(editor.findChild<QWidget*>("CoberturaAguarde"));
        ASSERT_TRUE(aguarde);
        // The same wait as for the folder button: the account field is read only after this
        // returns, so it already has the picker's answer.
        EXPECT_TRUE(EsperaAte([&] { return !aguarde->Mostrando(); }));
    }
    QString Campo(TForm_Tarefa& editor, const char* nome) { return W<QLineEdit>(editor, nome)->text(); }

    // Reads the task's stored rows that have an account of this tab's cloud. The tests index the
    // columns by position: 0 is the kind, 1 the folder, 2 the account key and 3 the Google folder
    // id. The "is not null" condition leaves out rows of the other clouds, including an own-cloud
    // row in the same task.
    ResultadoConsulta Gravadas(int id, const Aba& a) {
        return inst_.Principal().Consulta(std::string("select id_nuvem, destino, ") + a.colunaId +
                                              ", google_folder_id from tb_tarefas_destinos_nuvem where id_tarefa = ? "
                                              "and " + a.colunaId + " is not null order by id_tarefa_destino_nuvem",
                                          {id});
    }

    // What the account picker answers; a default value stands for a cancelled picker.
    ContaEscolhida conta_;
    // What the folder picker answers; it stays empty until a test sets a folder.
    std::optional<PastaEscolhida> pasta_;
    std::vector<std::pair<int, std::string>> pedidosPasta_;
    // The scripted provider's state; its verificacoes counter shows how many account checks were
    // made.
    RoteiroNuvem roteiro_;
    std::vector<std::string> contasProvedor_;
    // Members are initialised in declaration order, so roteiro_ and contasProvedor_ have to stay
    // declared above this one. The pages receive its address, so it must also outlive every editor
    // a test opens; the editors are locals of the test bodies, which end before the fixture does.
    FabricaNuvem fabrica_ = FabricaRoteiro(roteiro_, contasProvedor_);
};

// Checks the folder form for each cloud without opening an editor. Dropbox folders get a slash at
// both ends and lose their accents, while Google Drive and OneDrive folders lose the trailing
// slash, and OneDrive keeps the accents.
TEST(PastaDestinoNuvem, FormasQueOExecutorLe) {
    struct Caso {
        Nuvem nuvem;
        const char* pasta;
        const char* gravada;
    };
    // The "/" cases guard the edges of both rules: adding slashes must not turn the root into
    // "//", and trimming the trailing one must not leave an empty path.
    const Caso casos[] = {
        {Nuvem::Dropbox, "/Relatórios Mês", "/Relatorios Mes/"},
        {Nuvem::Dropbox, "backup", "/backup/"},
        {Nuvem::Dropbox, "/backup/", "/backup/"},
        {Nuvem::Dropbox, "/", "/"},
        {Nuvem::GoogleDrive, "/backup/", "/backup"},
        {Nuvem::GoogleDrive, "/", "/"},
        {Nuvem::OneDrive, "/docs/2024/", "/docs/2024"},
        {Nuvem::OneDrive, "/Fotos Família", "/Fotos Família"},
    };
    for (const Caso& c : casos) EXPECT_EQ(PastaDestinoNuvem(c.nuvem, c.pasta), c.gravada) << c.pasta;
}

// A destination of each tab made through its account and folder pickers and saved with the task: the list shows
// the account's e-mail before the folder, and the stored row has the kind, the account and the folder form the
// runner reads (Google Drive also the folder id; its root is the empty id).
TEST_F(EditorContasNuvemTeste, DestinoIncluidoPelosSeletoresEGravadoNaFormaDoExecutor) {
    struct Caso {
        const Aba* aba;
        // The folder picker's answer: the path, then the folder id that is checked for Google
        // Drive.
        PastaEscolhida escolhida;
        const char* digitada;  // typed over the chosen folder (Dropbox only), or nullptr
        const char* linha;
        const char* gravada;
        // nullptr skips the check, while "" is a value to be checked: a root picked in the folder
        // picker has to be stored as an empty id, not as null.
        const char* idPasta;  // Google Drive
    };
    // In the first case the typed text wins over the picked "/relatorios/": "/Relatórios Mês"
    // becomes "/Relatorios Mes/", and the list puts the e-mail directly before it. The second case
    // keeps the picked folder, so both ways of filling the field are covered.
    const Caso casos[] = {
        {&kDropbox, {"/relatorios/", ""}, "/Relatórios Mês", "ana@exemplo.com.br/Relatorios Mes/", "/Relatorios Mes/",
         nullptr},
        {&kDropbox, {"/relatorios/", ""}, nullptr, "ana@exemplo.com.br/relatorios/", "/relatorios/", nullptr},
        {&kGDrive, {"/backup/mensal/", "id-mensal"}, nullptr, "ana@exemplo.com.br/backup/mensal", "/backup/mensal",
         "id-mensal"},
        {&kGDrive, {"/", ""}, nullptr, "ana@exemplo.com.br/", "/", ""},
        {&kOneDrive, {"/docs/2024/", ""}, nullptr, "ana@exemplo.com.br/docs/2024", "/docs/2024", nullptr},
    };
    for (const Caso& c : casos) {
        const Aba& a = *c.aba;
        SCOPED_TRACE(a.pagina + std::string(" ") + c.escolhida.caminho);
        // All cases run in one fixture, so messages and folder requests from the previous case
        // must go before the exact comparisons below.
        dialogos_.mensagens.clear();
        pedidosPasta_.clear();
        const int conta = Conta(a, "ana@exemplo.com.br");
        const int id = Semeia(TarefaValida("Nuvem"));
        // Mode 2 goes with the id of a task already stored; a new task is opened with mode 1 and
        // id 0.
        auto editor = Abre(2, id);
        Pagina(*editor, a);

        Clica(*editor, Botao(a, "Incluir").c_str());
        // A new destination starts at the root, before any folder has been picked.
        EXPECT_EQ(Campo(*editor, a.pasta), "/");
        Clica(*editor, Botao(a, "Gravar").c_str());
        Clica(*editor, a.botaoPasta);
        // One message comes from Gravar and one from the folder button, since both refuse to go on
        // while the account is empty. conta_ may still hold the previous case's account, but it
        // has no effect until the account button is clicked.
        EXPECT_EQ(dialogos_.mensagens, (std::vector<std::string>{"Selecione a conta!", "Selecione a conta!"}));
        EXPECT_TRUE(pedidosPasta_.empty()) << "no folder picker without an account";

        conta_ = {conta, "ana@exemplo.com.br"};
        EscolheConta(*editor, a);
        EXPECT_EQ(Campo(*editor, a.conta), "ana@exemplo.com.br");
        pasta_ = c.escolhida;
        // Reset after the account was chosen, so that only checks caused by the folder button are
        // counted.
        roteiro_.verificacoes = 0;
        ProcuraPasta(*editor, a);
        EXPECT_EQ(roteiro_.verificacoes, a.nuvem == Nuvem::Dropbox ? 1 : 0) << "only Dropbox checks the account";
        // Exactly one request, carrying the key and name the account picker gave, which shows that
        // the page hands the chosen account on to the folder picker.
        EXPECT_EQ(pedidosPasta_, (std::vector<std::pair<int, std::string>>{{conta, "ana@exemplo.com.br"}}));
        // The field shows the path just as it was picked. The stored form appears at Gravar:
        // "/backup/mensal/" stands here, and the list then shows "/backup/mensal".
        EXPECT_EQ(Campo(*editor, a.pasta), QString::fromStdString(c.escolhida.caminho));
        if (c.digitada) W<QLineEdit>(*editor, a.pasta)->setText(QString::fromUtf8(c.digitada));
        Clica(*editor, Botao(a, "Gravar").c_str());
        // Still the two refusals from before, so the successful Gravar showed no message of its
        // own.
        EXPECT_EQ(dialogos_.mensagens.size(), 2u) << dialogos_.mensagens.back();
        EXPECT_EQ(Linhas(*editor, a.lista), std::vector<std::string>{c.linha});

        Ok(*editor);
        // Fatal, because the database checks that follow mean nothing if the dialog did not accept
        // the task.
        ASSERT_EQ(editor->result(), QDialog::Accepted) << dialogos_.mensagens.back();
        const ResultadoConsulta linhas = Gravadas(id, a);
        ASSERT_EQ(linhas.linhas.size(), 1u);
        EXPECT_EQ(linhas.linhas[0][0].AsInteger(), static_cast<int>(a.nuvem));
        EXPECT_EQ(linhas.linhas[0][1].AsString(), c.gravada);
        EXPECT_EQ(linhas.linhas[0][2].AsInteger(), conta);
        if (c.idPasta) {
            // Tested apart from the text because the expected id can be empty, and comparing text
            // alone might not tell an empty id from a null one.
            EXPECT_FALSE(linhas.linhas[0][3].Nulo());
            EXPECT_EQ(linhas.linhas[0][3].AsString(), c.idPasta);
        }
        // Read back as the runner reads it.
        const DadosTarefa gravada = Gravada(id);
        ASSERT_EQ(gravada.destinosNuvem.size(), 1u);
        EXPECT_TRUE(DestinoNuvemUtilizavel(gravada.destinosNuvem[0]));
    }
}

// A Google Drive destination whose folder was never chosen goes to the drive's root.
TEST_F(EditorContasNuvemTeste, DriveSemPastaEscolhidaVaiParaARaiz) {
    const int conta = Conta(kGDrive, "ana@exemplo.com.br");
    const int id = Semeia(TarefaValida("Drive"));
    auto editor = Abre(2, id);
    Pagina(*editor, kGDrive);
    Clica(*editor, "SpeedButtonDestinosGDriveIncluir");
    conta_ = {conta, "ana@exemplo.com.br"};
    EscolheConta(*editor, kGDrive);
    // The folder button was never clicked, so the path is still the initial "/" and no folder id
    // came from a picker.
    Clica(*editor, "SpeedButtonDestinosGDriveGravar");
    Ok(*editor);
    const ResultadoConsulta linhas = Gravadas(id, kGDrive);
    ASSERT_EQ(linhas.linhas.size(), 1u);
    EXPECT_EQ(linhas.linhas[0][1].AsString(), "/");
    // A folder never chosen is stored with the id "root", whereas the root chosen in the folder
    // picker is stored with an empty id. The path is "/" in both cases, so only this column tells
    // them apart.
    EXPECT_EQ(linhas.linhas[0][3].AsString(), "root");
}

// Alterar fills the panel from the row and changes that row only; a cancelled account picker leaves no account, so
// Gravar asks for one; Excluir removes the tab's row and leaves the other clouds' rows.
TEST_F(EditorContasNuvemTeste, AlteraEExcluiSoALinhaDaAba) {
    for (const Aba* a : {&kDropbox, &kGDrive, &kOneDrive}) {
        SCOPED_TRACE(a->pagina);
        dialogos_.mensagens.clear();
        // Two accounts, so that the edit changes the account key as well as the folder and the
        // saved row shows which one it ended with.
        const int ana = Conta(*a, "ana@exemplo.com.br"), bia = Conta(*a, "bia@exemplo.com.br");
        DadosTarefa d = TarefaValida("Duas");
        // Seeded in the form the tab itself would store, hence the Dropbox trailing slash. The
        // member pointer puts the first account's key in the right field for the cloud.
        LinhaDestinoNuvem velha = NovoDestinoNuvem(static_cast<int>(a->nuvem), a->nuvem == Nuvem::Dropbox ? "/velha/" : "/velha", a->id, ana);
        if (a->nuvem == Nuvem::GoogleDrive) velha.google_folder_id = "id-velha";
        // The own-cloud row comes first on purpose for the check: the tab's list shows its row at
        // index 0, but in the task that row is at index 1. Using the list index directly on the
        // task's rows would edit or delete the wrong one.
        d.destinosNuvem = {NovoDestinoNuvem(static_cast<int>(Nuvem::ZelBackupCloud), "/", nullptr, 0), velha};
        const int id = Semeia(d);
        auto editor = Abre(2, id);
        Pagina(*editor, *a);
        Seleciona(*editor, a->lista, 0);
        Clica(*editor, Botao(*a, "Editar").c_str());
        EXPECT_EQ(Campo(*editor, a->conta), "ana@exemplo.com.br");
        EXPECT_EQ(Campo(*editor, a->pasta), "/velha" + QString(a->nuvem == Nuvem::Dropbox ? "/" : ""));

        conta_ = {};  // cancelled
        EscolheConta(*editor, *a);
        // On these tabs a cancelled picker clears the account already shown; the Amazon tab keeps
        // it.
        EXPECT_EQ(Campo(*editor, a->conta), "");
        Clica(*editor, Botao(*a, "Gravar").c_str());
        EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Selecione a conta!"});
        conta_ = {bia, "bia@exemplo.com.br"};
        EscolheConta(*editor, *a);
        // One answer serves the three tabs: "/nova/" stays as it is for Dropbox and becomes
        // "/nova" for the other two. The id is checked only for Google Drive.
        pasta_ = PastaEscolhida{"/nova/", "id-nova"};
        ProcuraPasta(*editor, *a);
        Clica(*editor, Botao(*a, "Gravar").c_str());
        const std::string nova = a->nuvem == Nuvem::Dropbox ? "/nova/" : "/nova";
        EXPECT_EQ(Linhas(*editor, a->lista), std::vector<std::string>{"bia@exemplo.com.br" + nova});
        Ok(*editor);
        ResultadoConsulta linhas = Gravadas(id, *a);
        // One row means that the edit replaced the old destination and did not add a second one.
        ASSERT_EQ(linhas.linhas.size(), 1u);
        EXPECT_EQ(linhas.linhas[0][1].AsString(), nova);
        EXPECT_EQ(linhas.linhas[0][2].AsInteger(), bia);
        if (a->nuvem == Nuvem::GoogleDrive) {
            EXPECT_EQ(linhas.linhas[0][3].AsString(), "id-nova");
        }

        // A second editor loads the task again from the database, so the deletion starts from what
        // the first one saved.
        auto segundo = Abre(2, id);
        Pagina(*segundo, *a);
        Seleciona(*segundo, a->lista, 0);
        // Puts a yes in the dialog script before Excluir is clicked.
        dialogos_.respostas = {true};
        Clica(*segundo, Botao(*a, "Excluir").c_str());
        EXPECT_TRUE(Linhas(*segundo, a->lista).empty());
        Ok(*segundo);
        EXPECT_TRUE(Gravadas(id, *a).linhas.empty());
        // Gravadas cannot show the own-cloud row, which has no account of this tab, so the whole
        // task is read to see what is left.
        const DadosTarefa resto = Gravada(id);
        ASSERT_EQ(resto.destinosNuvem.size(), 1u) << "the own-cloud row stays";
        EXPECT_EQ(resto.destinosNuvem[0].id_nuvem, static_cast<int>(Nuvem::ZelBackupCloud));
    }
}

// A failure while choosing the account is shown and the editor stays open with the task's edits.
TEST_F(EditorContasNuvemTeste, FalhaAoEscolherContaNaoFechaOEditor) {
    for (const Aba* a : {&kDropbox, &kGDrive, &kOneDrive}) {
        SCOPED_TRACE(a->pagina);
        dialogos_.mensagens.clear();
        auto editor = Abre(2, Semeia(TarefaValida("Nuvem")));
        // Replaces the picker that Pagina has just installed. The return type is written out
        // because a lambda that only throws would be deduced as returning void, which does not fit
        // a picker that returns an account.
        Pagina(*editor, *a)->escolheConta = []() -> ContaEscolhida { throw ErroBanco("database is locked"); };
        // Changed before the failure and never saved, so finding it afterwards shows that the
        // editor kept its edits.
        W<QLineEdit>(*editor, "EditTarefaDetalheNome")->setText("Nome mudado");
        Clica(*editor, Botao(*a, "Incluir").c_str());
        EscolheConta(*editor, *a);
        EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{kFalhaAoObterConta});
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(W<QWidget>(*editor, Botao(*a, "Gravar").c_str())->isVisible()) << "the panel stays open";
        EXPECT_EQ(W<QLineEdit>(*editor, "EditTarefaDetalheNome")->text(), "Nome mudado");
    }
}

// The Dropbox account button first brings in the accounts linked on the site, so the picker lists a new one.
TEST_F(EditorContasNuvemTeste, ContaDropboxVinculadaNoSiteChegaAoSeletor) {
    PeerNuvem peer;
    peer.DefineTokensDropbox({"dbx-nova"});
    // The answer links one account, with the same token that was registered with the peer just
    // above.
    peer.DefineRespostaCheckDropbox(
        R"({"success":"true","error":null,"info":{"contas":[{"conta":"nova@exemplo.com.br","token":"dbx-nova"}]}})");
    inst_.Principal().Executa("update tb_opcoes set app_versao_email = 'cliente@exemplo.com.br', "
                              "app_versao_senha = 'chave-do-cliente'");
    AjustesInstalacao ajustes = inst_.Ajustes();
    ajustes.urlsApi = {peer.Url()};
    ajustes.caCertificados = Certificados().ca;
    // Both settings lead to the same peer but take its address in different forms: urlsApi as
    // given, dropboxApi without its last character.
    ajustes.nuvem.dropboxApi = peer.Url().substr(0, peer.Url().size() - 1);
    // Constructed here and not through Abre, because the changed settings are passed to the
    // constructor.
    auto editor = std::make_unique<TForm_Tarefa>(inst_.Modulo(), servico_, inst_.Pasta(), 2,
                                                 Semeia(TarefaValida("Dropbox")), nullptr, ajustes);
    editor->show();
    // The editor is not ready as soon as it is shown, so its widgets are left alone until Pronto()
    // holds.
    ASSERT_TRUE(EsperaAte([&] { return editor->Pronto(); }));
    PaginaDestinosConta* pagina = Pagina(*editor, kDropbox);
    std::vector<std::string> listadas;
    // Reads the stored accounts at the moment the picker is called. The new account is found only
    // if it was saved before the picker opened, which is the order under test. The empty answer
    // then acts as a cancelled picker.
    pagina->escolheConta = [&] {
        for (const ContaLocal& c : ContasGravadas(inst_.Modulo(), Nuvem::Dropbox)) listadas.push_back(c.nome);
        return ContaEscolhida{};
    };
    Clica(*editor, "SpeedButtonDestinosNuvemIncluir");
    EscolheConta(*editor, kDropbox);
    EXPECT_EQ(listadas, std::vector<std::string>{"nova@exemplo.com.br"});
    // One click makes exactly one request to the site.
    EXPECT_EQ(peer.ChecksDropbox().size(), 1u);
}

}  // namespace
}  // namespace zel::teste
