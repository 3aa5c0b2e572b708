// The cloud account windows offscreen: the three site-linked ones against the vendor's account lists served by the
// cloud peer (which also answers the Dropbox token checks), and the Amazon S3 one with a scripted bucket listing.
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <map>

#include <nlohmann/json.hpp>

#include "apoio_config.h"
#include "config_app/form_amazon_contas.h"
#include "config_app/form_contas_nuvem.h"
#include "config_app/form_principal_config.h"
#include "config_app/form_seleciona_conta.h"
#include "config_app/lista_contas.h"
#include "shared/contas_nuvem.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/navegador.h"
#include "support/cloud_peers.h"
#include "support/keyboard_check.h"
#include "support/ports.h"
#include "support/qt_wait.h"
#include "ui_form_amazon_contas.h"
#include "ui_form_contas_nuvem.h"
#include "ui_form_principal_config.h"
#include "ui_form_seleciona_conta.h"

namespace zel::teste {
namespace {

// Ends in a slash: the windows are expected to open addresses such as this one followed directly
// by `dropboxoauth2`.
constexpr const char* kSite = "https://www.exemplo.com.br/";

// Builds the reply the site gives for an account check, from pairs of account and token. An empty
// argument still yields a `contas` array with nothing in it, which means "no accounts" and differs
// from a reply that lacks the array. Note that `success` is the text "true", not a boolean.
std::string Lista(const std::vector<std::pair<std::string, std::string>>& contas) {
    nlohmann::json lista = nlohmann::json::array();
    for (const auto& [conta, token] : contas) lista.push_back({{"conta", conta}, {"token", token}});
    return nlohmann::json{{"success", "true"}, {"error", nullptr}, {"info", {{"contas", lista}}}}.dump();
}

// The last branch takes every other value, so this helper and the two below are right only for the
// three site-linked clouds. Amazon S3 must not be passed to them.
const char* Provedor(Nuvem nuvem) {
    return nuvem == Nuvem::Dropbox ? "dropbox" : nuvem == Nuvem::GoogleDrive ? "gdrive" : "onedrive";
}
const char* Tabela(Nuvem nuvem) {
    return nuvem == Nuvem::Dropbox ? "tb_dropbox_contas" : nuvem == Nuvem::GoogleDrive ? "tb_google_contas"
                                                                                       : "tb_onedrive_contas";
}
// The column of `tb_tarefas_destinos_nuvem` that points at an account of this cloud.
const char* Coluna(Nuvem nuvem) {
    return nuvem == Nuvem::Dropbox ? "id_dropbox_conta" : nuvem == Nuvem::GoogleDrive ? "id_google_conta"
                                                                                      : "id_onedrive_conta";
}

// The texts of the list's entries.
QStringList Itens(const QListWidget* lista) {
    QStringList textos;
    // The text of an entry can hold two lines, the account and its state, joined by a newline. The
    // expected values in the tests therefore contain "\n".
    for (int i = 0; i < lista->count(); ++i) textos << lista->item(i)->text();
    return textos;
}

// Every test starts with a fresh installation, empty dialog records and an empty list of opened
// addresses. The peer server is shared between tests, so SetUp has to reset what it answers.
class ContasTest : public ::testing::Test {
protected:
    // Created on first use and kept until the program ends, which spares each test a server start.
    // Requests recorded by earlier tests stay in it, so a test that counts them must compare with
    // a count taken beforehand.
    static PeerNuvem& Peer() {
        static PeerNuvem peer;
        return peer;
    }
    void SetUp() override {
        AplicacaoTeste();
        // Addresses that would go to the browser are collected here instead. The function captures
        // `this`, which is why TearDown takes it out again.
        DefineNavegador([this](const std::string& url) { enderecos_.push_back(url); });
        inst_.InsereOpcoes();
        // The customer's e-mail and key. A sync sends them to the site as `email` and `chave`,
        // which the timer test checks.
        inst_.Principal().Executa("update tb_opcoes set app_versao_email = 'cliente@exemplo.com.br', "
                                  "app_versao_senha = 'chave-do-cliente'");
        // Resets the shared peer to "no accounts" for all three providers, undoing what an earlier
        // test may have left there.
        for (const char* p : {"dropbox", "gdrive", "onedrive"}) Peer().DefineRespostaCheck(p, Lista({}));
        Peer().DefineTokensDropbox({"dbx-ana", "dbx-bia"});
    }
    void TearDown() override {
        // Background jobs of the windows have to end before the fixture's members are destroyed.
        // The browser function goes after them, so that a late job does not meet a missing one.
        EsperaTrabalhosDasJanelas();
        DefineNavegador({});
    }

    // Points a copy of the installation's settings at the peer: the site's API, the certificate
    // authority that vouches for it, and the Dropbox API. Tests can change the copy further
    // without affecting others.
    AjustesInstalacao Ajustes() const {
        AjustesInstalacao a = inst_.Ajustes();
        a.urlsApi = {Peer().Url()};
        a.caCertificados = Certificados().ca;
        a.siteFornecedor = kSite;
        std::string url = Peer().Url();
        // The Dropbox base address is the peer's address without its last character.
        url.pop_back();
        a.nuvem.dropboxApi = url;
        return a;
    }
    // "conta|token" of the kind's rows, in key order.
    std::vector<std::string> Contas(Nuvem nuvem) {
        // The Dropbox table names its columns differently from the other two.
        const std::string conta = nuvem == Nuvem::Dropbox ? "dropbox_conta" : "conta";
        const std::string token = nuvem == Nuvem::Dropbox ? "dropbox_token" : "token";
        std::vector<std::string> linhas;
        // `order by 1` sorts by the first selected column, the account, so expected lists are
        // alphabetical: "livre" comes before "usada" although it was inserted later.
        for (const auto& l : inst_.Principal()
                                 .Consulta("select " + conta + ", " + token + " from " + Tabela(nuvem) +
                                           " order by 1")
                                 .linhas)
            linhas.push_back(l[0].AsString() + "|" + l[1].AsString());
        return linhas;
    }
    // Stores an account as if an earlier sync had brought it and returns its key, for use in a
    // destination. The Dropbox row needs different columns and an extra `dropbox_app` value.
    int InsereConta(Nuvem nuvem, const std::string& conta, const std::string& token) {
        if (nuvem == Nuvem::Dropbox)
            inst_.Principal().Executa("insert into tb_dropbox_contas (id_computador, dropbox_token, dropbox_conta, "
                                      "dropbox_app) values (?, ?, ?, 3)",
                                      {InstalacaoTeste::kId, token, conta});
        else
            inst_.Principal().Executa(std::string("insert into ") + Tabela(nuvem) +
                                          " (id_computador, conta, token) values (?, ?, ?)",
                                      {InstalacaoTeste::kId, conta, token});
        // Must directly follow the insert: another insert on this connection would change the last
        // id.
        return static_cast<int>(inst_.Principal().UltimoId());
    }
    // Creates a task with one cloud destination that refers to the account. This reference is what
    // must keep the account from being deleted by a sync.
    void UsaEmDestino(Nuvem nuvem, int id_conta) {
        const int tarefa = inst_.InsereTarefa("Tarefa " + std::to_string(id_conta));
        inst_.Principal().Executa(std::string("insert into tb_tarefas_destinos_nuvem (id_tarefa, id_nuvem, destino, ") +
                                      Coluna(nuvem) + ") values (?, ?, '/x/', ?)",
                                  {tarefa, static_cast<int>(nuvem), id_conta});
    }
    // Calls the sync directly, without a window or a background job, and returns its result text.
    // The test can then read the table at once.
    std::string Sincroniza(Nuvem nuvem) {
        SemEsperaReal espera;
        return SincronizaContas(nuvem, Ajustes(), espera, inst_.Principal(), InstalacaoTeste::kId);
    }
    // Makes the pauses the sync asks for take no time, so tests do not wait for them.
    struct SemEsperaReal : Espera {
        void Dorme(std::chrono::milliseconds) override {}
    };

    InstalacaoTeste inst_;
    // Scripted dialogs: `respostas` supplies the answers to questions in order, while `mensagens`,
    // `perguntas` and `erros` collect what was shown.
    DialogosRoteiro dialogos_;
    std::vector<std::string> enderecos_;
};

// Each window's caption, the page the site links accounts on and the provider's withdrawal page.
TEST_F(ContasTest, IncluirEExcluirAbremAsPaginasNoNavegadorELigamOTimer) {
    struct Caso {
        Nuvem nuvem;
        const char* objeto;
        const char* titulo;
        const char* nome;
        const char* inclusao;
        const char* retirada;
    };
    const Caso casos[] = {
        {Nuvem::Dropbox, "TFormDropboxContas", "Dropbox - Gerenciar Contas", "Dropbox",
         "https://www.exemplo.com.br/dropboxoauth2", "https://www.dropbox.com/account/connected_apps"},
        {Nuvem::GoogleDrive, "TFormGoogleContas", "Google Drive - Gerenciar Contas", "Google",
         "https://www.exemplo.com.br/gdriveoauth2", "https://myaccount.google.com/security-checkup/3"},
        {Nuvem::OneDrive, "TFormOneDriveContas", "OneDrive - Gerenciar Contas", "OneDrive",
         "https://www.exemplo.com.br/onedriveoauth", "https://account.live.com/consent/Manage"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.objeto);
        // Stored before the window is built, so the list has one linked account when it first
        // shows.
        InsereConta(c.nuvem, std::string("ana@") + Provedor(c.nuvem) + ".com", "t");
        TFormContasNuvem janela(inst_.Modulo(), Ajustes(), c.nuvem);
        janela.show();
        EXPECT_EQ(janela.objectName(), c.objeto);
        EXPECT_EQ(janela.windowTitle(), c.titulo);
        EXPECT_EQ(Itens(janela.ui()->ListBox),
                  QStringList{QString("ana@") + Provedor(c.nuvem) + ".com\nVinculada"});
        // Opening the window alone must not start the periodic sync. Only a visit to the browser
        // gives a reason to look for changes.
        EXPECT_FALSE(janela.TimerSincroniza->isActive());
        EXPECT_EQ(FaltasDeTeclado(&janela), std::vector<std::string>{});
        // The dialog records and addresses belong to the fixture and not to the window, so they
        // are emptied for each provider.
        dialogos_.mensagens.clear();
        enderecos_.clear();

        janela.ui()->SpeedButtonIncluir->click();
        EXPECT_TRUE(janela.TimerSincroniza->isActive());
        // 60000 ms, one tick a minute.
        EXPECT_EQ(janela.TimerSincroniza->interval(), 60000);
        // Stopped by hand so that the checks below show what the removal button does to the timer,
        // not what the link button left running.
        janela.TimerSincroniza->stop();

        // Removal asks first; No does nothing, Yes opens the withdrawal page and deletes nothing here.
        dialogos_.respostas = {false, true};
        janela.ui()->SpeedButtonExcluir->click();
        EXPECT_FALSE(janela.TimerSincroniza->isActive());
        janela.ui()->SpeedButtonExcluir->click();
        EXPECT_TRUE(janela.TimerSincroniza->isActive());
        // Two addresses for three clicks: the removal answered with No opened nothing.
        EXPECT_EQ(enderecos_, (std::vector<std::string>{c.inclusao, c.retirada}));
        EXPECT_EQ(dialogos_.perguntas, std::vector<std::string>(2, "Confirma Exclusão?"));
        const std::string site = std::string("Você será redirecionado para o site de autenticação do ") + c.nome +
                                 " em seu navegador de internet.\n\n";
        EXPECT_EQ(dialogos_.mensagens,
                  (std::vector<std::string>{site + "Após autorizar o aplicativo, a nova conta irá aparecer "
                                                   "automaticamente em alguns instantes.",
                                            site + "Após remover o aplicativo, a conta irá desaparecer "
                                                   "automaticamente em alguns instantes."}));
        // The row is still there. It goes when a later sync finds that the site no longer lists
        // the account.
        EXPECT_EQ(Contas(c.nuvem).size(), 1u);
        dialogos_.perguntas.clear();
        inst_.Principal().Executa(std::string("delete from ") + Tabela(c.nuvem));
    }
}

TEST_F(ContasTest, ExcluirSemContaPedeUmaConta) {
    TFormContasNuvem janela(inst_.Modulo(), Ajustes(), Nuvem::GoogleDrive);
    janela.show();
    // The placeholder is an ordinary entry of the list, so it can be selected like an account.
    EXPECT_EQ(Itens(janela.ui()->ListBox), QStringList{"Sem contas cadastradas"});
    // Selecting the placeholder must not count as choosing an account. The window has to look
    // behind the row and not just at whether one is current.
    janela.ui()->ListBox->setCurrentRow(0);
    janela.ui()->SpeedButtonExcluir->click();
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Selecione uma conta!"});
    // The selection is checked before the confirmation is asked, so there is no question about an
    // account that does not exist.
    EXPECT_TRUE(dialogos_.perguntas.empty());
    EXPECT_TRUE(enderecos_.empty());
}

// An account linked in the browser appears at the next tick of the minute timer, with no message; the refresh
// button stops the timer and shows the result.
TEST_F(ContasTest, ContaVinculadaApareceNoProximoTiqueEAtualizarDesligaOTimer) {
    TFormContasNuvem janela(inst_.Modulo(), Ajustes(), Nuvem::OneDrive);
    janela.show();
    janela.ui()->SpeedButtonIncluir->click();
    // Drops the message shown by the link button, so that the empty list checked later proves the
    // tick itself showed none.
    dialogos_.mensagens.clear();
    Peer().DefineRespostaCheck("onedrive", Lista({{"ana.one@exemplo.com.br", "od-ana"}}));

    // The peer keeps the requests of earlier tests, so the number is taken now and compared
    // afterwards.
    const size_t checks = Peer().Checks("onedrive").size();
    // Calls the timer's handler directly instead of waiting a minute.
    janela.TimerSincronizaTimer();
    ASSERT_TRUE(EsperaAte([&] { return !janela.Sincronizando(); }));
    EXPECT_EQ(Itens(janela.ui()->ListBox), QStringList{"ana.one@exemplo.com.br\nVinculada"});
    EXPECT_EQ(janela.ui()->LabelInfo->text(), "1 contas sincronizadas.");
    EXPECT_TRUE(dialogos_.mensagens.empty());
    // A successful tick does not stop the timer, because another account may still be linked in
    // the browser.
    EXPECT_TRUE(janela.TimerSincroniza->isActive());
    // One tick sends one request, which must identify this computer and the customer.
    ASSERT_EQ(Peer().Checks("onedrive").size(), checks + 1);
    EXPECT_EQ(Peer().Checks("onedrive").back().at("computador"), InstalacaoTeste::kId);
    EXPECT_EQ(Peer().Checks("onedrive").back().at("email"), "cliente@exemplo.com.br");
    EXPECT_EQ(Peer().Checks("onedrive").back().at("chave"), "chave-do-cliente");
    EXPECT_EQ(Contas(Nuvem::OneDrive), std::vector<std::string>{"ana.one@exemplo.com.br|od-ana"});

    Peer().DefineRespostaCheck("onedrive", Lista({}));
    janela.ui()->SpeedButtonRefresh->click();
    // Checked before waiting for the sync: the button stops the timer at the click, not when the
    // result arrives.
    EXPECT_FALSE(janela.TimerSincroniza->isActive());
    ASSERT_TRUE(EsperaAte([&] { return !janela.Sincronizando(); }));
    // Unlike the tick, a sync asked for with the button reports its result in a message.
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Nenhuma conta encontrada..."});
    EXPECT_EQ(Itens(janela.ui()->ListBox), QStringList{"Sem contas cadastradas"});
}

// The Dropbox window keeps only accounts whose token the Dropbox API accepts.
TEST_F(ContasTest, DropboxConfereOsTokensAntesDeGuardar) {
    Peer().DefineRespostaCheck("dropbox", Lista({{"ana@exemplo.com.br", "dbx-ana"}, {"eva@exemplo.com.br", "vencido"}}));
    TFormContasNuvem janela(inst_.Modulo(), Ajustes(), Nuvem::Dropbox);
    janela.show();
    janela.ui()->SpeedButtonRefresh->click();
    ASSERT_TRUE(EsperaAte([&] { return !janela.Sincronizando(); }));
    EXPECT_EQ(Contas(Nuvem::Dropbox), std::vector<std::string>{"ana@exemplo.com.br|dbx-ana"});
    EXPECT_EQ(Itens(janela.ui()->ListBox), QStringList{"ana@exemplo.com.br\nVinculada"});
    // The message counts what the site listed, two, and not the one account that was kept.
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"2 contas sincronizadas."});
}

// An account a destination uses stays (unlinked) when the site stops listing it, also on an empty list; unused
// accounts go; a reply without the list changes nothing.
TEST_F(ContasTest, SincronizacaoGuardaContasUsadasPorDestinos) {
    for (const Nuvem nuvem : {Nuvem::Dropbox, Nuvem::GoogleDrive, Nuvem::OneDrive}) {
        SCOPED_TRACE(Provedor(nuvem));
        // Two accounts that differ in one thing: a destination uses the first and nothing uses the
        // second.
        const int usada = InsereConta(nuvem, "usada@exemplo.com.br", "t-usada");
        InsereConta(nuvem, "livre@exemplo.com.br", "t-livre");
        UsaEmDestino(nuvem, usada);

        // A successful reply without the `contas` list. Treating it as an empty list would delete
        // or unlink accounts over a malformed answer, so the table must stay as it is.
        Peer().DefineRespostaCheck(Provedor(nuvem), R"({"success":"true","error":null})");
        EXPECT_EQ(Sincroniza(nuvem), kRespostaSemListaDeContas);
        EXPECT_EQ(Contas(nuvem), (std::vector<std::string>{"livre@exemplo.com.br|t-livre", "usada@exemplo.com.br|t-usada"}));

        // The site now lists just a new account. The token `dbx-ana` is used for all three clouds
        // because the Dropbox pass of the loop needs one its API accepts.
        Peer().DefineRespostaCheck(Provedor(nuvem), Lista({{"ana@exemplo.com.br", "dbx-ana"}}));
        EXPECT_EQ(Sincroniza(nuvem), "1 contas sincronizadas.");
        // The unused account is gone. The used one stays with an empty token, so the destination's
        // reference still leads to a row.
        EXPECT_EQ(Contas(nuvem), (std::vector<std::string>{"ana@exemplo.com.br|dbx-ana", "usada@exemplo.com.br|"}));

        // Listed again: linked again with the site's token.
        Peer().DefineRespostaCheck(Provedor(nuvem),
                                   Lista({{"ana@exemplo.com.br", "dbx-ana"}, {"usada@exemplo.com.br", "dbx-bia"}}));
        EXPECT_EQ(Sincroniza(nuvem), "2 contas sincronizadas.");
        EXPECT_EQ(Contas(nuvem), (std::vector<std::string>{"ana@exemplo.com.br|dbx-ana", "usada@exemplo.com.br|dbx-bia"}));

        Peer().DefineRespostaCheck(Provedor(nuvem), Lista({}));
        EXPECT_EQ(Sincroniza(nuvem), "Nenhuma conta encontrada...");
        // An empty list is a valid answer, so the used account loses its token again and the
        // unused one is deleted.
        EXPECT_EQ(Contas(nuvem), std::vector<std::string>{"usada@exemplo.com.br|"});

        // The window shows it as no longer linked.
        TFormContasNuvem janela(inst_.Modulo(), Ajustes(), nuvem);
        janela.show();
        EXPECT_EQ(Itens(janela.ui()->ListBox),
                  QStringList{QString("usada@exemplo.com.br\n") + kContaDesvinculada});
    }
}

// The site out of reach (nothing listens) or answering an error status: Atualizar shows HttpPost's failure text in
// the message box and on the status line, and the accounts stay as they were.
TEST_F(ContasTest, SiteForaDeAlcanceMostraOMotivoNaMensagemENoStatus) {
    struct Falha {
        const char* nome;
        // Chooses between two failures at different levels: no connection at all, or a connection
        // that gets an HTTP error.
        bool portaFechada;  // else the site answers 404
        std::string inicio;
    };
    const Falha falhas[] = {
        {"porta fechada", true, "Erro de conexão: "},
        {"erro HTTP", false, "Erro de protocolo: HTTP/1.1 404 Not Found"},
    };
    for (const Nuvem nuvem : {Nuvem::Dropbox, Nuvem::GoogleDrive, Nuvem::OneDrive}) {
        InsereConta(nuvem, "ana@exemplo.com.br", "t-ana");
        for (const Falha& f : falhas) {
            SCOPED_TRACE(std::string(Provedor(nuvem)) + " " + f.nome);
            // A new copy for each case, so the closed port of the first case does not carry over
            // to the second.
            AjustesInstalacao ajustes = Ajustes();
            // The second case sets an empty reply for the provider, which the peer serves as the
            // 404 status expected above.
            if (f.portaFechada)
                ajustes.urlsApi = {"https://127.0.0.1:" + std::to_string(PortaFechada()) + "/"};
            else
                Peer().DefineRespostaCheck(Provedor(nuvem), "");
            TFormContasNuvem janela(inst_.Modulo(), ajustes, nuvem);
            janela.show();
            dialogos_.mensagens.clear();
            janela.ui()->SpeedButtonRefresh->click();
            ASSERT_TRUE(EsperaAte([&] { return !janela.Sincronizando(); }));
            ASSERT_EQ(dialogos_.mensagens.size(), 1u);
            const std::string& texto = dialogos_.mensagens[0];
            // `rfind` with position 0 can match only at the start, so this checks that the message
            // begins with the expected text.
            EXPECT_EQ(texto.rfind(f.inicio, 0), 0u) << texto;
            // Longer than the bare prefix, so the box gives a reason after "Erro de conexão: ".
            // The wording of that reason comes from the system and is not compared.
            EXPECT_GT(texto.size(), std::string("Erro de conexão: ").size()) << "the reason follows: " << texto;
            // The status line must carry the same text as the box, so the reason can still be read
            // after the box is closed.
            EXPECT_EQ(janela.ui()->LabelInfo->text().toStdString(), texto);
            // A failed sync is not an empty one: the account keeps its token and is not removed.
            EXPECT_EQ(Contas(nuvem), std::vector<std::string>{"ana@exemplo.com.br|t-ana"});
            EXPECT_EQ(Itens(janela.ui()->ListBox), QStringList{"ana@exemplo.com.br\nVinculada"});
        }
    }
}

// While a sync waits on a site that does not answer (one asked for by "Atualizar", or the minute timer's), neither
// "Atualizar" nor the timer starts a second one: the panel shows and that one sync's result is shown once.
TEST_F(ContasTest, AtualizarDuranteASincronizacaoNaoComecaOutra) {
    using namespace std::chrono_literals;
    // The sync under way can have two origins, and the rule that no second one starts must hold
    // for both.
    for (const bool peloTimer : {false, true}) {
        SCOPED_TRACE(peloTimer ? "started by the timer" : "started by Atualizar");
        dialogos_.mensagens.clear();
        // A port that takes the connection but does not reply, so the sync stays pending until the
        // test closes it.
        PortaEscuta mudo;
        AjustesInstalacao ajustes = Ajustes();
        ajustes.urlsApi = {"https://127.0.0.1:" + std::to_string(mudo.Porta()) + "/"};
        TFormContasNuvem janela(inst_.Modulo(), ajustes, Nuvem::GoogleDrive);
        janela.show();
        if (peloTimer)
            janela.TimerSincronizaTimer();
        else
            janela.ui()->SpeedButtonRefresh->click();
        // Waits until the connection has really arrived. Clicking earlier would not prove that the
        // sync was already waiting on the site.
        ASSERT_TRUE(EsperaAte([&] { return mudo.RecebeuConexao(); }));
        ASSERT_TRUE(janela.Sincronizando());
        // Mixes the two ways of starting a sync while one is pending. If one of them were let
        // through, or queued for later, a second message would turn up below.
        janela.ui()->SpeedButtonRefresh->click();
        janela.TimerSincronizaTimer();
        janela.ui()->SpeedButtonRefresh->click();
        // The cover is looked up by its object name, so renaming it in the window breaks this
        // test.
        QWidget* aguarde = janela.findChild<QWidget*>("CoberturaAguarde");
        ASSERT_TRUE(aguarde);
        EXPECT_TRUE(aguarde->isVisible());
        // Closing the port breaks the pending connection, which ends the sync with a connection
        // error.
        mudo.Fecha();
        ASSERT_TRUE(EsperaAte([&] { return !janela.Sincronizando(); }));
        // Waits for all background jobs and then lets the event loop run a little longer, so that
        // the message of a second sync would have time to appear before the messages are counted.
        ASSERT_TRUE(EsperaTodosOsTrabalhos(10s));
        QTest::qWait(100);
        // Also holds for the sync the timer started. A tick shows no message by itself, but here
        // the button was clicked while it ran, so its result must be shown, once.
        ASSERT_EQ(dialogos_.mensagens.size(), 1u) << "one sync, one result";
        EXPECT_EQ(dialogos_.mensagens[0].rfind("Erro de conexão: ", 0), 0u) << dialogos_.mensagens[0];
        EXPECT_FALSE(aguarde->isVisible());
    }
}

// ---- Amazon S3 ----

class AmazonContasTest : public ContasTest {
protected:
    // Opens the window with a bucket listing that makes no network call: it notes the three values
    // it was given and returns `resposta_`. That text has to be set before the search starts.
    std::unique_ptr<TFormAmazonContas> Abre() {
        auto janela = std::make_unique<TFormAmazonContas>(
            inst_.Modulo(), nullptr, [this](const std::string& c, const std::string& s, const std::string& r) {
                pedidos_.push_back(c + "|" + s + "|" + r);
                return resposta_;
            });
        janela->show();
        return janela;
    }
    // Clicks the search button and waits until the window is no longer busy, so the caller can
    // read the combo box and `pedidos_` right away. The assertion in here ends this helper but not
    // the calling test.
    void Busca(TFormAmazonContas& janela) {
        janela.ui()->SpeedButtonDestinoAmazonBuscar->click();
        ASSERT_TRUE(EsperaAte([&] { return !janela.Ocupado(); }));
    }
    static QStringList Buckets(TFormAmazonContas& janela) {
        QStringList nomes;
        for (int i = 0; i < janela.ui()->ComboBoxBucket->count(); ++i) nomes << janela.ui()->ComboBoxBucket->itemText(i);
        return nomes;
    }
    // Every column that matters, one text per row, in the order the rows were inserted. A wrong
    // key or region shows up as readably as a wrong bucket.
    std::vector<std::string> ContasS3() {
        std::vector<std::string> linhas;
        for (const auto& l : inst_.Principal()
                                 .Consulta("select id_computador, region, accesskeyid, secretaccesskey, bucket from "
                                           "tb_amazons3_contas order by id_amazons3_conta")
                                 .linhas)
            linhas.push_back(l[0].AsString() + "|" + l[1].AsString() + "|" + l[2].AsString() + "|" +
                             l[3].AsString() + "|" + l[4].AsString());
        return linhas;
    }
    // Adds an account without the window, for tests about listing and removal. The region is
    // fixed, which is why those tests expect "Região: sa-east-1".
    int InsereContaS3(const std::string& bucket) {
        inst_.Principal().Executa("insert into tb_amazons3_contas (id_computador, region, accesskeyid, "
                                  "secretaccesskey, bucket) values (?, 'sa-east-1', 'AKIA', 'segredo', ?)",
                                  {InstalacaoTeste::kId, bucket});
        return static_cast<int>(inst_.Principal().UltimoId());
    }

    // What the listing returns: bucket names separated by commas, or an error text.
    std::string resposta_;
    // One "id|key|region" text for each search that really reached the listing function.
    std::vector<std::string> pedidos_;
};

TEST_F(AmazonContasTest, IncluiComBucketDaListaEApagaAsChavesDosCampos) {
    auto janela = Abre();
    EXPECT_EQ(janela->windowTitle(), "Amazon S3 - Gerenciar Contas");
    EXPECT_EQ(Itens(janela->ui()->ListBox), QStringList{"Sem contas cadastradas"});
    // The entry panel is hidden until the add button is clicked, and so is its save button.
    EXPECT_FALSE(janela->ui()->PanelConta->isVisible());
    EXPECT_FALSE(janela->ui()->SpeedButtonGravar->isVisible());
    // The number of regions offered and the one preselected, so a change to the list has to be
    // made here as well.
    EXPECT_EQ(janela->ui()->ComboBoxRegion->count(), 11);
    EXPECT_EQ(janela->ui()->ComboBoxRegion->currentText(), "sa-east-1");

    janela->ui()->SpeedButtonIncluir->click();
    EXPECT_TRUE(janela->ui()->PanelConta->isVisible());
    // The panel takes the place of the list, and the add button goes too, so a second entry cannot
    // be opened over the first.
    EXPECT_FALSE(janela->ui()->ListBox->isVisible());
    EXPECT_FALSE(janela->ui()->SpeedButtonIncluir->isVisible());
    EXPECT_EQ(FaltasDeTeclado(janela.get()), std::vector<std::string>{});
    // The checks in their order; saving without a search has no bucket.
    janela->ui()->SpeedButtonGravar->click();
    // The search checks the same fields as saving does, which explains the second "Informe o ID"
    // in the expected messages.
    janela->ui()->SpeedButtonDestinoAmazonBuscar->click();
    janela->ui()->Editaccesskeyid->setText("AKIAEXEMPLO");
    janela->ui()->SpeedButtonGravar->click();
    janela->ui()->Editsecretaccesskey->setText("segredo/Teste+1");
    janela->ui()->SpeedButtonGravar->click();
    // In order: save with nothing filled in, search with nothing filled in, save with the ID
    // alone, save with both keys but no bucket.
    EXPECT_EQ(dialogos_.mensagens,
              (std::vector<std::string>{"Informe o ID", "Informe o ID", "Informe a Chave", "Informe o Bucket"}));
    EXPECT_TRUE(ContasS3().empty());
    // A search with missing keys stops before the listing is called.
    EXPECT_TRUE(pedidos_.empty());

    // Differs from the preselected region, so the request and the saved row prove that the choice
    // is used and not the default.
    janela->ui()->ComboBoxRegion->setCurrentText("us-west-2");
    // Two names separated by a comma. The dot in the second is part of the name and must not split
    // it.
    resposta_ = "backup-escritorio,fotos.2024";
    Busca(*janela);
    EXPECT_EQ(pedidos_, std::vector<std::string>{"AKIAEXEMPLO|segredo/Teste+1|us-west-2"});
    EXPECT_EQ(Buckets(*janela), (QStringList{"backup-escritorio", "fotos.2024"}));
    // Takes the second name, since the first could also be saved if the choice were ignored.
    janela->ui()->ComboBoxBucket->setCurrentIndex(1);
    janela->ui()->SpeedButtonGravar->click();
    EXPECT_EQ(ContasS3(), std::vector<std::string>{std::string(InstalacaoTeste::kId) +
                                                   "|us-west-2|AKIAEXEMPLO|segredo/Teste+1|fotos.2024"});
    EXPECT_FALSE(janela->ui()->PanelConta->isVisible());
    // Both key fields must be empty after saving, so the secret does not linger in the hidden
    // panel or show up in the next entry.
    EXPECT_TRUE(janela->ui()->Editsecretaccesskey->text().isEmpty());
    EXPECT_TRUE(janela->ui()->Editaccesskeyid->text().isEmpty());
    EXPECT_EQ(Itens(janela->ui()->ListBox), QStringList{"fotos.2024\nRegião: us-west-2"});
    // The saved account becomes the current one, so it can be acted on without another click.
    EXPECT_NE(janela->ContaSelecionadaId(), 0);
}

// An error of the listing is shown as such, never offered as bucket names.
TEST_F(AmazonContasTest, ErroDaListagemEMostradoENaoViraBucket) {
    auto janela = Abre();
    janela->ui()->SpeedButtonIncluir->click();
    janela->ui()->Editaccesskeyid->setText("AKIA");
    janela->ui()->Editsecretaccesskey->setText("errado");
    // The first error contains a comma, which a split made without a check would turn into two
    // false bucket names.
    const std::string erros[] = {
        "Erro ao listar os buckets: SignatureDoesNotMatch, The request signature we calculated does not match",
        "Erro ao listar os buckets: Could not resolve host",
    };
    for (const std::string& erro : erros) {
        SCOPED_TRACE(erro);
        dialogos_.mensagens.clear();
        resposta_ = erro;
        Busca(*janela);
        EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{erro});
        // The box must be empty after each error, as a leftover entry could be saved as a bucket.
        EXPECT_EQ(janela->ui()->ComboBoxBucket->count(), 0);
    }
    // After a failed search, saving has to stop at the missing bucket although both keys are
    // filled in.
    janela->ui()->SpeedButtonGravar->click();
    EXPECT_EQ(dialogos_.mensagens.back(), "Informe o Bucket");
    EXPECT_TRUE(ContasS3().empty());
}

// A bucket search that does not answer: the entry's "Cancelar" (reached by Tab, clicked where it shows), Escape and
// the close box close the entry at once, as they do when no search runs; what the search brings afterwards is
// dropped (no bucket, no message) and the next entry starts empty.
TEST_F(AmazonContasTest, BuscaSemRespostaNaoSeguraOCancelar) {
    using namespace std::chrono_literals;
    // The ways of leaving the entry, each tried with a new window and a search still pending.
    enum class Como { Cancelar, Escape, Fechar };
    for (const Como como : {Como::Cancelar, Como::Escape, Como::Fechar}) {
        SCOPED_TRACE(como == Como::Cancelar ? "Cancelar" : como == Como::Escape ? "Escape" : "close box");
        dialogos_.mensagens.clear();
        // Holds the search back until the test fulfils it, so the entry is closed while the
        // listing has certainly not answered.
        std::promise<void> solta;
        std::shared_future<void> soltou = solta.get_future().share();
        // Shared with the listing function, which may still be running on another thread after the
        // test has moved on. It is atomic because both threads use it.
        auto comecou = std::make_shared<std::atomic<bool>>(false);
        TFormAmazonContas janela(inst_.Modulo(), nullptr,
                                 [soltou, comecou](const std::string&, const std::string&, const std::string&) {
                                     *comecou = true;
                                     // The limit keeps a failing test from hanging for good, and
                                     // it is well above the one second allowed for closing.
                                     soltou.wait_for(5s);
                                     return std::string("backup-escritorio");
                                 });
        janela.show();
        // Key presses and Tab go to the widget with the focus, so the window has to be active
        // first.
        QApplication::setActiveWindow(&janela);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
        auto* ui = janela.ui();
        ui->SpeedButtonIncluir->click();
        ui->Editaccesskeyid->setText("AKIA");
        ui->Editsecretaccesskey->setText("segredo");
        ui->SpeedButtonDestinoAmazonBuscar->click();
        // Waits for the listing function to be entered. Busy alone could also mean that the job is
        // still queued.
        ASSERT_TRUE(EsperaAte([&] { return comecou->load(); }));
        ASSERT_TRUE(janela.Ocupado());
        // Started just before the way out is used, so the time needed to open the window and start
        // the search is not counted.
        QElapsedTimer relogio;
        relogio.start();
        if (como == Como::Cancelar)
            TabEClicaCancelar(janela, ui->PanelConta, ui->SpeedButtonCancelar);
        else if (como == Como::Escape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            janela.close();
        EXPECT_FALSE(ui->PanelConta->isVisible());
        EXPECT_TRUE(ui->ListBox->isVisible());
        EXPECT_TRUE(janela.isVisible()) << "only the entry closes";
        // The window is free again although the listing is still blocked: closing the entry gives
        // up the search instead of waiting for it.
        EXPECT_FALSE(janela.Ocupado());
        // The listing can hold out for 5 seconds, so finishing within 1 second shows that the
        // window did not wait for it.
        EXPECT_TRUE(RespondeAntesDe(relogio, std::chrono::seconds(1)));
        // Only now does the search return its bucket, to an entry that no longer exists. The waits
        // below give that late result the chance to do harm.
        solta.set_value();
        ASSERT_TRUE(EsperaTodosOsTrabalhos(10s));
        QTest::qWait(100);
        EXPECT_TRUE(dialogos_.mensagens.empty()) << dialogos_.mensagens.front();
        // Opens a new entry, where a late result would be visible as a bucket the user never
        // searched for.
        ui->SpeedButtonIncluir->click();
        EXPECT_EQ(ui->ComboBoxBucket->count(), 0) << "the dropped search fills nothing";
        EXPECT_TRUE(ContasS3().empty());
    }
}

// A database error while saving is shown and the entry stays open with what was typed.
TEST_F(AmazonContasTest, ErroDoBancoAoGravarEMostradoEOPainelFica) {
    // A SQLite trigger that makes each insert into this table fail with a known text, so the error
    // comes from the database itself.
    inst_.Principal().Executa("create trigger sem_espaco before insert on tb_amazons3_contas begin "
                              "select raise(abort, 'disco cheio'); end");
    auto janela = Abre();
    janela->ui()->SpeedButtonIncluir->click();
    janela->ui()->Editaccesskeyid->setText("AKIA");
    janela->ui()->Editsecretaccesskey->setText("segredo");
    resposta_ = "meu-bucket";
    Busca(*janela);
    janela->ui()->SpeedButtonGravar->click();
    // Goes to the error dialog and not to the ordinary messages that the field checks use.
    ASSERT_EQ(dialogos_.erros.size(), 1u);
    EXPECT_NE(dialogos_.erros[0].find("disco cheio"), std::string::npos);
    // The secret key was part of the failed insert, so this checks that the error text does not
    // reveal it.
    EXPECT_EQ(dialogos_.erros[0].find("segredo"), std::string::npos);
    // The panel stays open with its content, so the user can try again without typing the keys
    // anew.
    EXPECT_TRUE(janela->ui()->PanelConta->isVisible());
    EXPECT_EQ(janela->ui()->Editaccesskeyid->text(), "AKIA");
    EXPECT_TRUE(ContasS3().empty());
}

TEST_F(AmazonContasTest, ContaUsadaPorDestinosNaoERemovida) {
    const int usada = InsereContaS3("usada");
    const int livre = InsereContaS3("livre");
    // Two tasks use the account, which gives the "2 tarefas" in the message below.
    for (int i = 0; i < 2; ++i) {
        const int tarefa = inst_.InsereTarefa("S3 " + std::to_string(i));
        inst_.Principal().Executa("insert into tb_tarefas_destinos_nuvem (id_tarefa, id_nuvem, destino, "
                                  "id_amazons3_conta) values (?, 2, '/', ?)",
                                  {tarefa, usada});
    }
    auto janela = Abre();
    EXPECT_EQ(Itens(janela->ui()->ListBox), (QStringList{"usada\nRegião: sa-east-1", "livre\nRegião: sa-east-1"}));
    // The first account is selected when the window opens, so the first click on remove acts on
    // the one in use.
    EXPECT_EQ(janela->ContaSelecionadaId(), usada);
    // One answer for each of the three removals: Yes for the account in use, then No and Yes for
    // the free one.
    dialogos_.respostas = {true, false, true};
    janela->ui()->SpeedButtonExcluir->click();
    // The user confirmed, and the removal is refused all the same. The check on the tasks does not
    // depend on the answer.
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"A conta não pode ser removida!\nA conta está vinculada a "
                                                            "2 tarefas.\nRemova a conta das tarefas antes de prosseguir."});
    EXPECT_EQ(ContasS3().size(), 2u);

    janela->ui()->ListBox->setCurrentRow(1);
    EXPECT_EQ(janela->ContaSelecionadaId(), livre);
    janela->ui()->SpeedButtonExcluir->click();  // No
    EXPECT_EQ(ContasS3().size(), 2u);
    janela->ui()->SpeedButtonExcluir->click();  // Yes
    // The question was asked all three times, also for the account in use, so the confirmation
    // comes before the check on the tasks.
    EXPECT_EQ(dialogos_.perguntas, std::vector<std::string>(3, "Remover conta?"));
    EXPECT_EQ(Itens(janela->ui()->ListBox), QStringList{"usada\nRegião: sa-east-1"});
    EXPECT_EQ(ContasS3().size(), 1u);
}

TEST_F(AmazonContasTest, RemoverSemContaPedeUmaConta) {
    auto janela = Abre();
    // The list holds just the placeholder, so the request stops before the confirmation.
    janela->ui()->SpeedButtonExcluir->click();
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Selecione uma conta na lista!"});
    EXPECT_TRUE(dialogos_.perguntas.empty());
}

TEST_F(AmazonContasTest, LinksAbremNoNavegador) {
    auto janela = Abre();
    janela->ui()->SpeedButtonIncluir->click();
    // Emits the label's signal in place of a click on the link, whose position in the text the
    // test would otherwise have to find.
    emit janela->ui()->LabelUrlChaveAcesso->linkActivated("https://docs.aws.amazon.com/IAM/chaves");
    EXPECT_EQ(enderecos_, std::vector<std::string>{"https://docs.aws.amazon.com/IAM/chaves"});
    EXPECT_TRUE(janela->ui()->LabelUrlBucket->text().contains("https://"));
}

// ---- account pickers ----

// Each picker lists its cloud's accounts sorted by name, none selected; a click gives that account's own key.
TEST_F(ContasTest, SeletorDeContaDevolveAContaClicada) {
    struct Caso {
        Nuvem nuvem;
        const char* objeto;
        const char* titulo;
    };
    const Caso casos[] = {
        {Nuvem::Dropbox, "TForm_TarefaSelecionaDestinoDropbox", "Dropbox - Selecionar Conta"},
        {Nuvem::GoogleDrive, "TForm_TarefaSelecionaDestinogDrive", "Google Drive - Selecionar Conta"},
        {Nuvem::OneDrive, "TForm_TarefaSelecionaDestinoOneDrive", "OneDrive - Selecionar Conta"},
        {Nuvem::AmazonS3, "TForm_TarefaSelecionaDestinoAmazon", "Amazon - Selecionar Bucket"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.objeto);
        // Keys by name, because the order of insertion and the order in the list differ.
        std::map<std::string, int> ids;
        // Inserted out of alphabetical order on purpose, so a picker that lists by key would fail:
        // it would show "zeca" first.
        for (const char* nome : {"zeca@exemplo.com.br", "ana@exemplo.com.br", "marta@exemplo.com.br"}) {
            // S3 accounts have their own columns and show the bucket as their name, so they do not
            // go through InsereConta.
            if (c.nuvem == Nuvem::AmazonS3) {
                inst_.Principal().Executa("insert into tb_amazons3_contas (id_computador, region, accesskeyid, "
                                          "secretaccesskey, bucket) values (?, 'sa-east-1', 'k', 's', ?)",
                                          {InstalacaoTeste::kId, nome});
                ids[nome] = static_cast<int>(inst_.Principal().UltimoId());
            } else {
                ids[nome] = InsereConta(c.nuvem, nome, "t");
            }
        }
        TForm_TarefaSelecionaConta seletor(inst_.Modulo(), Ajustes(), c.nuvem);
        seletor.show();
        EXPECT_EQ(seletor.objectName(), c.objeto);
        EXPECT_EQ(seletor.windowTitle(), c.titulo);
        QListWidget* lista = seletor.ui()->ListBoxListaBancos;
        ASSERT_EQ(lista->count(), 3);
        // Compares just the first line of the entry, as the text below the name depends on the
        // cloud.
        EXPECT_EQ(lista->item(0)->text().section('\n', 0, 0), "ana@exemplo.com.br");
        EXPECT_EQ(lista->item(2)->text().section('\n', 0, 0), "zeca@exemplo.com.br");
        EXPECT_EQ(lista->selectedItems().size(), 0);
        EXPECT_EQ(FaltasDeTeclado(&seletor), std::vector<std::string>{});

        dialogos_.mensagens.clear();
        // Confirming without a choice must ask for one and leave the picker open. With nothing
        // preselected, an account cannot be taken by accident.
        seletor.ui()->SpeedButtonOk->click();
        EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Selecione uma conta!"});
        EXPECT_TRUE(seletor.isVisible());

        emit lista->itemClicked(lista->item(2));
        // The clicked entry is the third in the list, but its account was inserted first. A key
        // worked out from the row number would be wrong here.
        EXPECT_EQ(seletor.id_conta, ids["zeca@exemplo.com.br"]);
        EXPECT_EQ(seletor.conta, "zeca@exemplo.com.br");
        seletor.ui()->SpeedButtonOk->click();
        EXPECT_EQ(seletor.result(), QDialog::Accepted);
        EXPECT_FALSE(seletor.isVisible());
        // Empties the table again, so no rows of this case remain in the installation that the
        // cases share.
        inst_.Principal().Executa(std::string("delete from ") +
                                  (c.nuvem == Nuvem::AmazonS3 ? "tb_amazons3_contas" : Tabela(c.nuvem)));
    }
}

TEST_F(ContasTest, SeletorCanceladoOuPorGerenciarContasSemCliqueDevolveVazio) {
    const int id = InsereConta(Nuvem::GoogleDrive, "ana@exemplo.com.br", "t");
    {
        TForm_TarefaSelecionaConta seletor(inst_.Modulo(), Ajustes(), Nuvem::GoogleDrive);
        seletor.show();
        // Makes a choice first, so the checks after cancelling prove that it is cleared and was
        // not just empty all along.
        emit seletor.ui()->ListBoxListaBancos->itemClicked(seletor.ui()->ListBoxListaBancos->item(0));
        EXPECT_EQ(seletor.id_conta, id);
        seletor.ui()->SpeedButtonCancelar->click();
        // The caller reads these fields after the picker closes, so a cancelled picker must not
        // leave the clicked account in them.
        EXPECT_EQ(seletor.id_conta, 0);
        EXPECT_EQ(seletor.conta, "");
        EXPECT_EQ(seletor.result(), QDialog::Rejected);
    }
    {
        TForm_TarefaSelecionaConta seletor(inst_.Modulo(), Ajustes(), Nuvem::GoogleDrive);
        int aberturas = 0;
        // Takes the place of opening the account window, so the test can count the request without
        // a second window.
        seletor.abreContas = [&] { ++aberturas; };
        seletor.show();
        seletor.ui()->SpeedButtonGerenciarContas->click();
        EXPECT_EQ(aberturas, 1);
        // Going to the account window closes the picker, since the list it shows may be out of
        // date afterwards. It gives back no account.
        EXPECT_FALSE(seletor.isVisible());
        EXPECT_EQ(seletor.id_conta, 0);
    }
}

// The main window's buttons and menu items open the account window of their cloud.
TEST_F(ContasTest, JanelaPrincipalAbreAsJanelasDeContas) {
    ServicoFalso servico;
    TForm_ZelBackupPrincipal janela(inst_.Modulo(), servico, inst_.Pasta(), inst_.Ajustes());
    std::vector<Nuvem> abertas;
    // Replaces the opening of the windows with a record of the cloud asked for, in order.
    janela.abreContas = [&](Nuvem nuvem) { abertas.push_back(nuvem); };
    auto* ui = janela.ui();
    for (QToolButton* b : {ui->SpeedButtonDropbox, ui->SpeedButtonGoogle, ui->SpeedButtonOnedrive, ui->SpeedButtonAmazon}) {
        EXPECT_TRUE(b->isEnabled());
        b->click();
    }
    for (QAction* a : {ui->MenuItemDropbox, ui->MenuItemGoogle, ui->MenuItemOnedrive, ui->MenuItemAmazon}) {
        EXPECT_TRUE(a->isEnabled());
        a->trigger();
    }
    const std::vector<Nuvem> esperadas{Nuvem::Dropbox, Nuvem::GoogleDrive, Nuvem::OneDrive, Nuvem::AmazonS3};
    // The buttons and then the menu items are used in the same order of clouds, so eight entries
    // are expected: the four clouds twice. Comparing the whole list also catches a control wired
    // to the wrong cloud or opening its window twice.
    std::vector<Nuvem> duas = esperadas;
    duas.insert(duas.end(), esperadas.begin(), esperadas.end());
    EXPECT_EQ(abertas, duas);
}

}  // namespace
}  // namespace zel::teste
