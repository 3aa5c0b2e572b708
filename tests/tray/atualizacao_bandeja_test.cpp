// The tray's update check and its download window: the version answer from a local HTTPS peer, the offer made as
// the update mode says (a notification, the automatic download, nothing), the installer downloaded and checked
// with a key made at test time, and started (recorded) only while its signature holds.
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "apoio_bandeja.h"
#include "apoio_config.h"
#include "shared/assinatura.h"
#include "support/peer_https.h"
#include "support/test_doubles.h"
#include "support/test_files.h"
#include "support/versao_teste.h"
#include "tray/form_atualizar_tray.h"
#include "tray/form_zelbackup_tray.h"
#include "ui_form_atualizar_tray.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLocal = "3.10.2.0";

// Public: the table of checks prepares the fixture from outside.
class AtualizacaoBandejaTest : public ::testing::Test {
public:
    void SetUp() override {
        AplicacaoTeste();
        ChaveEditor();  // made once per process, outside the folder each test removes
        ::setenv("TMPDIR", temporaria_.Caminho().c_str(), 1);
        // Both routes are registered before Inicia lets requests in. Their handlers run on the
        // server's threads, so the strings and the counter they share with the test body are
        // reached under mutex_.
        auto& s = peer_.Servidor();
        s.Post("/apiversao/get", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard trava(mutex_);
            ++consultas_;
            versaoAtualPostada_ = req.get_param_value("versao_atual");
            res.set_content(resposta_, "application/json");
        });
        s.Get("/instalador.deb", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard trava(mutex_);
            // Copied under the lock because the provider below runs after this handler has
            // returned and released it. A later Publica can then replace instalador_ without
            // changing a body already on its way.
            const std::string corpo = instalador_;
            // Sent in chunks, so the response carries no Content-Length; the size is told to the
            // client by tamanhoinstalador in the version answer.
            res.set_chunked_content_provider("application/octet-stream", [this, corpo](size_t posicao, httplib::DataSink& d) {
                if (posicao >= corpo.size()) {
                    d.done();
                    return true;
                }
                // Held half-way while a test looks at the download under way.
                while (segura_ && posicao >= corpo.size() / 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // At most 4096 bytes a call. The 40008-byte body takes ten calls, and with segura_
                // set five of them (20480 bytes) go out before the position passes the half,
                // 20004, and the wait begins.
                return d.write(corpo.data() + posicao, std::min<size_t>(4096, corpo.size() - posicao));
            });
        });
        peer_.Inicia();
        inst_.InsereOpcoes();
    }
    void TearDown() override {
        // Released first: a provider still sleeping in its loop would keep a download from ending,
        // and the next line waits for the windows' background work.
        segura_ = false;
        EsperaTrabalhosDasJanelas();
        ::unsetenv("TMPDIR");
    }

    // The service publishes versao with its signed installer (alterado: one byte changed after signing).
    void Publica(const std::string& versao, bool alterado = false) {
        const std::string arquivo = temporaria_ / "publicado.deb";
        EscreveArquivo(arquivo, "!<arch>\n" + std::string(40000, 'd'));
        const std::string assinatura = AssinaArquivo(ChaveEditor(), versao, arquivo, kTipoInstalador);
        std::string bytes = LeArquivo(arquivo);
        // The file on disk is needed only for the signing. It lies in the folder that Sobras
        // lists, so it and its .sig go at once and a later listing shows nothing but what the
        // downloads left.
        fs::remove(arquivo);
        fs::remove(arquivo + ".sig");
        // Flipping one bit turns a 'd' of the filling into an 'e' and keeps the length, so
        // tamanhoinstalador still matches and the signature is what gives the change away.
        if (alterado) bytes[100] ^= 1;
        std::lock_guard trava(mutex_);
        instalador_ = bytes;
        // urlzip and url differ on purpose: the assertions on UrlInstalador() then show which of
        // the two the offer carries. The size goes as text, like the success flag.
        resposta_ = nlohmann::json{{"success", "true"},
                                   {"error", nullptr},
                                   {"versao", versao},
                                   {"urlzip", "https://exemplo/pacote.zip"},
                                   {"url", UrlInstalador()},
                                   {"tamanhoinstalador", std::to_string(bytes.size())},
                                   {"assinaturainstalador", assinatura}}
                        .dump();
    }
    // Replaces the whole version answer and leaves instalador_ as the last Publica set it.
    void Responde(const std::string& texto) {
        std::lock_guard trava(mutex_);
        resposta_ = texto;
    }
    // The name is joined without a separator, so the peer's address has to end in a slash.
    std::string UrlInstalador() const { return peer_.Url() + "instalador.deb"; }
    // The count runs on through all the trays of one test, so callers take it before an action and
    // compare the difference.
    int Consultas() {
        std::lock_guard trava(mutex_);
        return consultas_;
    }
    void Modo(const std::string& modo) {
        inst_.Principal().Executa("update tb_opcoes set verificarversaoauto = ?", {Valor(modo)});
    }

    // Builds the settings from configuration text: the peer as the API address, its CA so that the
    // HTTPS connection verifies, and the public half of the key Publica signs with. With comChave
    // false the key setting has no value, and the table expects no offer from it.
    AjustesInstalacao Ajustes(bool comChave = true) const {
        return Configuracao::DeTexto("urls_api=" + peer_.Url() + "\nca_certificados=" + Certificados().ca +
                                     "\nescala_esperas=0\neditor_chave_publica=" +
                                     (comChave ? ChaveEditor().Publica() : std::string()) + "\n")
            .Ajustes();
    }
    std::unique_ptr<TForm_ZelBackupTray> Bandeja(bool comChave = true) {
        // Built but not started: the first check comes with FormCreate, which Inicia calls. The
        // lambdas capture the fixture, so the tray has to be gone before it is. uac_ is read when
        // the tray asks, not when it is built.
        return std::make_unique<TForm_ZelBackupTray>(DependenciasBandeja{
            inst_.Modulo(), inst_.Pasta(), "https://www.exemplo.com.br", lancador_, notificador_, tocador_,
            [](const QByteArray&) { return false; }, [](const QUrl&) {},
            [](const std::vector<std::string>&) { return true; }, [this](const std::string& p) { return Roda(p); },
            [this] { ++encerramentos_; }, Ajustes(comChave), kLocal, [this] { return uac_; }});
    }
    // Starts the tray and waits for its check at start.
    std::unique_ptr<TForm_ZelBackupTray> Inicia(bool comChave = true) {
        auto bandeja = Bandeja(comChave);
        // Attached before FormCreate, so the signal is counted however soon the check ends.
        // Exactly one is expected, as a second check at the start would also spoil the request
        // counts.
        QSignalSpy fim(bandeja.get(), &TForm_ZelBackupTray::atualizacaoVerificada);
        bandeja->FormCreate();
        EXPECT_TRUE(EsperaAte([&] { return fim.count() == 1; }));
        return bandeja;
    }
    // A download window made as the tray makes it, for the offer of the last Publica.
    QPointer<TFormAtualizarTray> Janela(bool automatico) {
        SemEspera espera;
        // Runs the check directly, with no tray involved, so Publica has to come first and the
        // peer counts one more request. The next line uses EXPECT because ASSERT cannot stand in a
        // function that returns a value.
        const auto v = VerificaAtualizacaoDisponivel(AcessoApiDe(Ajustes()), ChaveEditor().Publica(), kLocal, espera);
        EXPECT_EQ(v.resultado, VerificacaoAtualizacao::Resultado::Disponivel) << v.mensagem;
        // No owner holds the window: it is expected to delete itself after it closes. The QPointer
        // then turns null, which is what Fechada waits for.
        QPointer<TFormAtualizarTray> janela = new TFormAtualizarTray(
            v.oferta, Ajustes(), lancador_, [this](const std::string& p) { return Roda(p); }, automatico);
        // Set before the caller shows the window. Ending the application is only counted, so the
        // window outlives a started installer and each test closes it itself.
        janela->encerraAplicacao = [this] { ++encerramentos_; };
        return janela;
    }
    // The processes the tray and its windows see: this list only, never the machine's.
    void Rodando(std::vector<std::string> programas) {
        std::lock_guard trava(mutex_);
        // Replaces the whole list, so an empty one means that every program has ended. Roda
        // compares full names: the entry has to be "ZelBackup.exe", although the window shows it
        // as "ZelBackup".
        rodando_ = std::move(programas);
    }
    bool Roda(const std::string& programa) {
        std::lock_guard trava(mutex_);
        return std::find(rodando_.begin(), rodando_.end(), programa) != rodando_.end();
    }
    // What is left of downloads in the temporary folder.
    std::vector<std::string> Sobras() {
        std::vector<std::string> nomes;
        // Folders are listed as well as files, so an empty result means that a folder made for a
        // download is gone too, not just the installer in it.
        for (const auto& e : fs::recursive_directory_iterator(temporaria_.Caminho())) nomes.push_back(e.path().string());
        return nomes;
    }
    static bool Fechada(const QPointer<TFormAtualizarTray>& janela) {
        return EsperaAte([&] {
            // A deferred deletion normally waits until control returns to an event loop. Sending
            // those events on each try lets the wait see the window go.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return janela.isNull();
        });
    }
    // The complete command expected for an installer. It is compared as a whole, so an extra
    // argument or another path fails the test; -y matters because nobody is there to answer
    // apt-get.
    static std::vector<std::string> Instalador(const std::string& arquivo) {
        return {"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y", arquivo};
    }

    PastaTemporaria temporaria_{"zel_tmp_"};
    InstalacaoTeste inst_;
    PeerHttps peer_;
    std::mutex mutex_;
    std::string resposta_;
    std::string instalador_;
    std::string versaoAtualPostada_;
    std::vector<std::string> rodando_;
    int consultas_ = 0;
    // Atomic instead of guarded by mutex_: the provider polls it while it sleeps, and holding the
    // lock there would block Publica, Consultas and the version route.
    std::atomic<bool> segura_{false};
    LancadorGravado lancador_;
    NotificadorGravado notificador_;
    TocadorGravado tocador_;
    DialogosRoteiro dialogos_;
    bool uac_ = true;
    int encerramentos_ = 0;
};

// One row of the table: the mode, the uac answer, what the service publishes and whether a key is
// set, then the outcome. In these rows notifica and baixaSozinho are never both true, and both
// false means that the answer leads to nothing visible.
struct CasoVerificacao {
    const char* nome;
    std::string modo;
    bool uac;
    std::function<void(AtualizacaoBandejaTest&)> publica;
    bool comChave;
    bool notifica;
    bool baixaSozinho;
};

TEST_F(AtualizacaoBandejaTest, OfertaConformeOModoEAVersao) {
    // Gives back a call to make later, not a publication made now. All the rows are built before
    // the loop, so publishing at once would leave each of them with the last row's answer.
    const auto publica = [](const char* versao) { return [versao](AtualizacaoBandejaTest& t) { t.Publica(versao); }; };
    const CasoVerificacao casos[] = {
        {"AvisaVersaoMaisNova", "S", true, publica("3.10.3.0"), true, true, false},
        {"SegundaParteComparadaComoNumero", "S", true, publica("3.9.5.0"), true, false, false},
        {"VersaoIgual", "S", true, publica(kLocal), true, false, false},
        {"QuartaParteNaoConta", "S", true, publica("3.10.2.7"), true, false, false},
        {"QuartaParteNaoContaNoAutomatico", "X", false, publica("3.10.2.7"), true, false, false},
        {"VersaoQueNaoENumero", "S", true,
         [](AtualizacaoBandejaTest& t) {
             // Starts from a complete signed offer and changes only versao, so this row differs
             // from AvisaVersaoMaisNova in that one field.
             t.Publica("3.10.3.0");
             auto resposta = nlohmann::json::parse(t.resposta_);
             resposta["versao"] = "3.10.x.0";
             t.Responde(resposta.dump());
         },
         true, false, false},
        {"SemChaveDoEditorNada", "S", true, publica("3.10.3.0"), false, false, false},
        {"ServicoSemSucesso", "S", true,
         [](AtualizacaoBandejaTest& t) { t.Responde(R"({"success":"false","error":"Em manutenção"})"); }, true, false,
         false},
        {"AutomaticoComUacNada", "X", true, publica("3.10.3.0"), true, false, false},
        {"AutomaticoSemUacBaixa", "X", false, publica("3.10.3.0"), true, false, true},
        {"DesligadoNada", "N", false, publica("3.10.3.0"), true, false, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        notificador_.notificacoes.clear();
        Modo(c.modo);
        uac_ = c.uac;
        c.publica(*this);
        const int antes = Consultas();
        auto bandeja = Inicia(c.comChave);
        // One request in every row, also with the mode off or without a key: those settings decide
        // what is done with the answer, not whether the service is asked.
        EXPECT_EQ(Consultas(), antes + 1);
        EXPECT_EQ(versaoAtualPostada_, kLocal);
        if (c.notifica) {
            ASSERT_EQ(notificador_.notificacoes.size(), 1u);
            const auto& n = notificador_.notificacoes[0];
            EXPECT_EQ(n.tipo, kAtualizacao);
            EXPECT_EQ(n.titulo, "Zel Backup 3 - Versão " + nlohmann::json::parse(resposta_)["versao"].get<std::string>() +
                                    " Disponível!");
            EXPECT_EQ(n.mensagem, "Clique aqui para atualizar.");
            EXPECT_EQ(n.url, UrlInstalador());
            EXPECT_EQ(n.duracaoMs, 10000);
            EXPECT_EQ(bandeja->UrlAtualizacao(), UrlInstalador());
        } else {
            EXPECT_TRUE(notificador_.notificacoes.empty());
        }
        // Held through a QPointer because the window can delete itself while the tray is still
        // alive; Fechada below depends on that.
        QPointer<TFormAtualizarTray> janela = bandeja->JanelaAtualizacao();
        EXPECT_EQ(janela != nullptr, c.baixaSozinho);
        if (janela) {
            EXPECT_TRUE(janela->automatizado);
            // The address is kept for an offer waiting for a click, as in the branch above. A
            // download that began by itself leaves nothing to click on.
            EXPECT_TRUE(bandeja->UrlAtualizacao().empty());
            // No backup runs: the signed installer starts as soon as it is downloaded, and the tray ends.
            ASSERT_TRUE(EsperaAte([&] { return !lancador_.chamadas.empty(); }));
            EXPECT_EQ(lancador_.chamadas.back(), Instalador(janela->Instalador().Arquivo()));
            EXPECT_EQ(encerramentos_, 1);
            janela->close();
            EXPECT_TRUE(Fechada(janela));
            // The recorders belong to the fixture and outlive the row. Emptying them here lets the
            // two checks below hold for every row and keeps this start out of the next one.
            lancador_.chamadas.clear();
            encerramentos_ = 0;
        }
        EXPECT_TRUE(lancador_.chamadas.empty());
        EXPECT_EQ(encerramentos_, 0);
    }
}

TEST_F(AtualizacaoBandejaTest, CincoHorasSoNoModoAvisar) {
    // The installed version itself is published, so every check ends without an offer and no
    // window or notification gets in the way of the counting.
    Publica(kLocal);
    for (const std::string modo : {"S", "X", "N"}) {
        SCOPED_TRACE(modo);
        Modo(modo);
        const int antes = Consultas();
        auto bandeja = Inicia();
        EXPECT_EQ(Consultas(), antes + 1);  // the check at start runs in every mode
        EXPECT_EQ(bandeja->TimerAtualizar->isActive(), modo == "S");
        // 5 h x 3600 s x 1000 = 18000000 ms. The interval is set in every mode; only whether the
        // timer runs depends on the mode.
        EXPECT_EQ(bandeja->TimerAtualizar->interval(), 18000000);
        if (modo != "S") continue;
        // The timer's turn is one more check. One turn only: a second one still in flight when the tray goes would
        // reach the peer during the next mode's count.
        QSignalSpy fim(bandeja.get(), &TForm_ZelBackupTray::atualizacaoVerificada);
        bandeja->TimerAtualizar->setSingleShot(true);
        // Starting with 10 replaces the five hours by 10 ms, so the timer's real connection is
        // exercised without the wait.
        bandeja->TimerAtualizar->start(10);
        ASSERT_TRUE(EsperaAte([&] { return fim.count() >= 1; }));
        // One request from the start and one from the timer's turn.
        EXPECT_EQ(Consultas(), antes + 2);
    }
}

TEST_F(AtualizacaoBandejaTest, CliqueNoAvisoAbreODownloadManual) {
    Modo("S");
    Publica("3.10.3.0");
    auto bandeja = Inicia();
    ASSERT_EQ(notificador_.notificacoes.size(), 1u);
    // An address the tray never offered opens nothing.
    notificador_.abreAtualizacao("https://127.0.0.1:1/outro.deb");
    EXPECT_EQ(bandeja->JanelaAtualizacao(), nullptr);

    notificador_.abreAtualizacao(notificador_.notificacoes[0].url);
    QPointer<TFormAtualizarTray> janela = bandeja->JanelaAtualizacao();
    ASSERT_TRUE(janela);
    EXPECT_FALSE(janela->automatizado);
    EXPECT_EQ(janela->url, UrlInstalador());
    // The manual window downloads at once too. What it leaves to the user is the start of the
    // installer, so the button is checked only after the download has ended.
    ASSERT_TRUE(EsperaAte([&] { return !janela->Baixando(); }));
    auto* ui = janela->ui();
    EXPECT_EQ(ui->lblStatus->text(), "Clique em atualizar.");
    EXPECT_TRUE(ui->BitBtnAtualizar->isVisible());
    EXPECT_TRUE(ui->BitBtnAtualizar->isEnabled());
    EXPECT_FALSE(ui->ListBox->isVisible());
    EXPECT_TRUE(janela->TimerPesquisa->isActive());
    // The window asks the tray's process check, not the machine's list.
    Rodando({"ZelBackup.exe"});
    // Called by hand so that the test need not wait for the timer's next turn; the same slot both
    // fills the list and frees the button again.
    janela->TimerPesquisaTimer();
    EXPECT_EQ(ui->ListBox->count(), 1);
    EXPECT_FALSE(ui->BitBtnAtualizar->isEnabled());
    Rodando({});
    janela->TimerPesquisaTimer();
    EXPECT_TRUE(ui->BitBtnAtualizar->isEnabled());
    const std::string arquivo = janela->Instalador().Arquivo();
    EXPECT_EQ(fs::path(arquivo).filename(), "zelbackup_3.10.3.0.deb");
    EXPECT_EQ(LeArquivo(arquivo), instalador_);
    // A second click on the offer brings the same window forward.
    notificador_.abreAtualizacao(notificador_.notificacoes[0].url);
    // The same pointer, so the second click has made neither another window nor another download.
    EXPECT_EQ(bandeja->JanelaAtualizacao(), janela.data());

    // A refusal must leave the window as it was: the same button is clicked again below, this time
    // with a yes.
    dialogos_.respostas = {false};
    ui->BitBtnAtualizar->click();
    EXPECT_EQ(dialogos_.perguntas, std::vector<std::string>{"Iniciar Atualização?"});
    EXPECT_TRUE(lancador_.chamadas.empty());
    dialogos_.respostas = {true};
    ui->BitBtnAtualizar->click();
    ASSERT_EQ(lancador_.chamadas.size(), 1u);
    EXPECT_EQ(lancador_.chamadas[0], Instalador(arquivo));
    EXPECT_EQ(encerramentos_, 1);
    // apt-get reads the file after the tray has ended: closing the window leaves it.
    janela->close();
    EXPECT_TRUE(Fechada(janela));
    EXPECT_EQ(LeArquivo(arquivo), instalador_);
}

TEST_F(AtualizacaoBandejaTest, AtualizarEsperaOsProgramasTerminarem) {
    Publica("3.10.3.0");
    // Set before the window is made, so the programs are already running when the download ends
    // and the first look at them has to find both.
    Rodando({"ZelBackup.exe", "ZelBackupTask.exe"});
    QPointer<TFormAtualizarTray> janela = Janela(false);
    janela->show();
    ASSERT_TRUE(EsperaAte([&] { return !janela->Baixando(); }));
    auto* ui = janela->ui();
    const auto lista = [&] {
        QStringList nomes;
        for (int i = 0; i < ui->ListBox->count(); ++i) nomes << ui->ListBox->item(i)->text();
        return nomes;
    };
    EXPECT_EQ(lista(), (QStringList{"ZelBackup", "ZelBackupTask"}));
    EXPECT_TRUE(ui->ListBox->isVisible());
    EXPECT_FALSE(ui->BitBtnAtualizar->isEnabled());
    EXPECT_EQ(ui->lblStatus->text(), "Encerre as aplicaões acima antes de prosseguir.");
    // A disabled button emits no click, so the slot is called directly: it has to refuse by
    // itself, before any question is asked.
    janela->BitBtnAtualizarClick();
    EXPECT_TRUE(dialogos_.perguntas.empty());

    Rodando({"ZelBackupTask.exe"});
    janela->TimerPesquisaTimer();
    // One of the two has ended. The button stays disabled until the list is empty, not merely
    // shorter.
    EXPECT_EQ(lista(), QStringList{"ZelBackupTask"});
    EXPECT_FALSE(ui->BitBtnAtualizar->isEnabled());

    Rodando({});
    janela->TimerPesquisaTimer();
    EXPECT_EQ(ui->ListBox->count(), 0);
    EXPECT_FALSE(ui->ListBox->isVisible());
    EXPECT_TRUE(ui->BitBtnAtualizar->isEnabled());
    EXPECT_EQ(ui->lblStatus->text(), "Clique em atualizar.");
    dialogos_.respostas = {true};
    ui->BitBtnAtualizar->click();
    EXPECT_EQ(lancador_.chamadas.size(), 1u);
    janela->close();
    EXPECT_TRUE(Fechada(janela));
}

TEST_F(AtualizacaoBandejaTest, AutomaticoPerguntaQuandoHaBackupEmAndamento) {
    Publica("3.10.3.0");
    Rodando({"ZelBackupTask.exe"});
    // Loaded before the window is shown, because the automatic mode asks by itself as soon as the
    // download is over.
    dialogos_.respostas = {false};
    QPointer<TFormAtualizarTray> janela = Janela(true);
    janela->show();
    ASSERT_TRUE(EsperaAte([&] { return !dialogos_.perguntas.empty(); }));
    EXPECT_EQ(dialogos_.perguntas, std::vector<std::string>{"Existem backups em andamento!!\n\nProsseguir com a atualização?"});
    EXPECT_EQ(janela->ui()->lblStatus->text(), "Instalação cancelada!");
    EXPECT_TRUE(janela->DownloadCancelado);
    EXPECT_FALSE(janela->ui()->BitBtnAtualizar->isVisible());
    EXPECT_FALSE(janela->TimerPesquisa->isActive());
    EXPECT_TRUE(lancador_.chamadas.empty());
    EXPECT_EQ(encerramentos_, 0);
    janela->close();
    EXPECT_TRUE(Fechada(janela));
    // A refused installation keeps nothing: once the window is gone, the downloaded file and its
    // folder are gone as well.
    EXPECT_EQ(Sobras(), std::vector<std::string>{});

    dialogos_.perguntas.clear();
    dialogos_.respostas = {true};
    // The first window's file no longer exists, so this one repeats the check and the download
    // from the same publication. With a yes, the running task no longer holds the installer back.
    janela = Janela(true);
    janela->show();
    ASSERT_TRUE(EsperaAte([&] { return !lancador_.chamadas.empty(); }));
    EXPECT_EQ(dialogos_.perguntas.size(), 1u);
    EXPECT_EQ(lancador_.chamadas[0], Instalador(janela->Instalador().Arquivo()));
    EXPECT_EQ(encerramentos_, 1);
    janela->close();
    EXPECT_TRUE(Fechada(janela));
}

TEST_F(AtualizacaoBandejaTest, InstaladorAlteradoNuncaEIniciado) {
    Publica("3.10.3.0", true);
    // By hand: the error is shown.
    QPointer<TFormAtualizarTray> janela = Janela(false);
    janela->show();
    ASSERT_TRUE(EsperaAte([&] { return !janela->Baixando(); }));
    EXPECT_EQ(janela->ui()->lblStatus->text(), "Erro ao realizar download! A assinatura digital do arquivo não confere.");
    EXPECT_FALSE(janela->ui()->BitBtnAtualizar->isVisible());
    EXPECT_FALSE(janela->Instalador().Baixado());
    // The button is hidden, so the slot is called directly. With no verified file it must stop
    // before the question, not after a yes.
    janela->BitBtnAtualizarClick();
    EXPECT_TRUE(dialogos_.perguntas.empty());
    janela->close();
    EXPECT_TRUE(Fechada(janela));
    // Automatic: the window just closes.
    janela = Janela(true);
    janela->show();
    // No click and no close() here: the wait covers the download, the failed check and the window
    // closing on its own.
    EXPECT_TRUE(Fechada(janela));
    EXPECT_TRUE(lancador_.chamadas.empty());
    EXPECT_EQ(encerramentos_, 0);
    EXPECT_EQ(Sobras(), std::vector<std::string>{});
}

TEST_F(AtualizacaoBandejaTest, ArquivoMudadoDepoisDoDownloadNaoEIniciado) {
    Publica("3.10.3.0");
    QPointer<TFormAtualizarTray> janela = Janela(false);
    janela->show();
    ASSERT_TRUE(EsperaAte([&] { return !janela->Baixando(); }));
    // Changed after the check made at the end of the download has passed, so only a second check
    // at the moment of starting can notice it.
    AlteraUmByte(janela->Instalador().Arquivo(), 50);
    // The answer is yes, so it is the signature and not a refusal that keeps the installer from
    // starting.
    dialogos_.respostas = {true};
    janela->ui()->BitBtnAtualizar->click();
    EXPECT_EQ(janela->ui()->lblStatus->text(),
              "O instalador não foi iniciado: A assinatura digital do arquivo não confere.");
    EXPECT_TRUE(lancador_.chamadas.empty());
    EXPECT_EQ(encerramentos_, 0);
    janela->close();
    EXPECT_TRUE(Fechada(janela));
    // Unlike an installer that was started, whose file stays for apt-get, this one is removed with
    // its window.
    EXPECT_EQ(Sobras(), std::vector<std::string>{});
}

TEST_F(AtualizacaoBandejaTest, FecharCancelaEDepoisFecha) {
    Publica("3.10.3.0");
    // Set before the window exists, so the download cannot slip past the half before the peer
    // looks at the flag.
    segura_ = true;
    QPointer<TFormAtualizarTray> janela = Janela(false);
    janela->show();
    // The peer keeps back the second half, so once the percentage has moved the download is surely
    // under way and cannot finish before the click below, however slowly the test runs.
    ASSERT_TRUE(EsperaAte([&] { return janela->ui()->lblStatus->text() != "Baixando atualização (0%)"; }));
    EXPECT_TRUE(janela->Baixando());
    janela->ui()->ImageFechar->click();
    EXPECT_TRUE(janela->DownloadCancelado);
    // From here the peer would deliver the rest, and the download must still end as cancelled. The
    // first click only cancels: the window stays to show the status, and the second click closes
    // it.
    segura_ = false;
    ASSERT_TRUE(EsperaAte([&] { return !janela->Baixando(); }));
    EXPECT_EQ(janela->ui()->lblStatus->text(), "Download cancelado!");
    EXPECT_FALSE(janela->ui()->BitBtnAtualizar->isVisible());
    EXPECT_TRUE(janela->isVisible());
    EXPECT_EQ(Sobras(), std::vector<std::string>{});
    janela->ui()->ImageFechar->click();
    EXPECT_TRUE(Fechada(janela));
    EXPECT_TRUE(lancador_.chamadas.empty());
}

}  // namespace
}  // namespace zel::teste
