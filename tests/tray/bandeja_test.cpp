// The tray's hidden main window driven offscreen: the start, the task menu built from the shared model, the run
// questions, the sound alerts, "Abrir", "Sair", the cloud page and the exception log upload.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QSet>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "apoio_bandeja.h"
#include "apoio_config.h"
#include "platform/process.h"
#include "platform/system.h"
#include "shared/files.h"
#include "shared_qt/modelo_tarefas.h"
#include "support/test_files.h"
#include "tray/form_zelbackup_tray.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// Keeps each argument list in place of starting a process, so tests can compare whole commands and
// their order while nothing runs.
class LancadorGravado : public LancadorProcessos {
public:
    void Inicia(const std::vector<std::string>& argv) override { chamadas.push_back(argv); }
    std::vector<std::vector<std::string>> chamadas;
};

// A runner stand-in carrying a version marker, so the version check reads it as the runner's.
void EscreveRunner(const std::string& pasta, const std::string& versao) {
    // The name is joined without a separator, so pasta has to end in a slash.
    std::ofstream s(pasta + "ZelBackupTask", std::ios::binary);
    // The '\0' is written as a character of its own, because streaming a literal stops at the
    // first one. It separates the version from the rest of the file.
    s << "#!/bin/sh\nexit 0\n# " << PrefixoMarcaVersao() << versao << '\0' << "\n";
}

// A caption as the user reads it: the access key's "&" left out, a doubled "&" shown once.
QString Legenda(const QAction* a) { return a->text().replace("&&", "\x01").remove('&').replace("\x01", "&"); }

// Gives each test its own installation folder, work root and TMPDIR, and records what the tray
// would do outside itself: processes, messages, addresses, posts and ending. The flags
// configuracaoAberta_ and runner_ are read at each call, so a test can change them while its tray
// is alive.
class BandejaTest : public ::testing::Test {
protected:
    void SetUp() override {
        AplicacaoTeste();
        // The marker equals the compiled version, so the version check passes by default. A test
        // about a mismatch writes the file again before it uses the menu.
        EscreveRunner(inst_.Pasta(), VersaoCompilada());
        // The start clears old installer downloads from the user's temporary folder: this test's own.
        ::setenv("TMPDIR", tmpdir_.Caminho().c_str(), 1);
    }
    void TearDown() override {
        // Background work has to end while TMPDIR still points to this test's folder, which is why
        // the variable is removed afterwards.
        EsperaTrabalhosDasJanelas();
        ::unsetenv("TMPDIR");
    }
    std::unique_ptr<TForm_ZelBackupTray> Cria() {
        // Only builds the window. Tests that need the start, with its log emptying, timers and
        // cleaning, call FormCreate themselves after preparing the files it should find.
        auto janela = std::make_unique<TForm_ZelBackupTray>(DependenciasBandeja{
            inst_.Modulo(),
            inst_.Pasta(),
            "https://www.exemplo.com.br",
            lancador_,
            notificador_,
            tocador_,
            [this](const QByteArray& mensagem) {
                enviadas_.push_back(mensagem.toStdString());
                // The message is recorded either way. The result says whether a configuration
                // program took it, and on false "Abrir" starts the program instead.
                return configuracaoAberta_;
            },
            [this](const QUrl& endereco) { enderecos_.push_back(endereco.toString().toStdString()); },
            [this](const std::vector<std::string>& campos) {
                postados_.push_back(campos);
                // Reports the post as accepted, which is what allows the tray to delete the
                // exception log afterwards.
                return true;
            },
            // The machine's processes are never asked: a runner runs only when the test says so.
            [this](const std::string& programa) { return runner_ && programa == "ZelBackupTask.exe"; },
            [this] { ++encerramentos_; },
            {},
            {},
            {},
        });
        return janela;
    }
    // Opens the menu as a click on the icon does, and gives the captions of "Executar Tarefa".
    QStringList Menu(TForm_ZelBackupTray& janela) {
        janela.PopupMenu1Popup();
        QStringList textos;
        // Separators become "-", so the whole menu, order included, can be compared with one list.
        for (QAction* a : janela.ExecutarTarefa->actions()) textos << (a->isSeparator() ? "-" : Legenda(a));
        return textos;
    }
    // Searches the menu as it is now, so Menu has to be called first; without a matching caption
    // the result is null. Callers look the item up again for each use and keep no pointer, since
    // every opening rebuilds the menu.
    QAction* Item(TForm_ZelBackupTray& janela, const QString& texto) {
        for (QAction* a : janela.ExecutarTarefa->actions())
            if (Legenda(a) == texto) return a;
        return nullptr;
    }
    void Opcoes(const std::string& usuario = "") {
        inst_.InsereOpcoes(InstalacaoTeste::kId, usuario, usuario.empty() ? "" : "x");
        // Points the work root to a folder of this test, so the cleaning done at the start finds
        // only files the test put there.
        inst_.Principal().Executa("update tb_opcoes set dirtemp = ?", {Valor(temporario_.Raiz())});
    }

    InstalacaoTeste inst_;
    PastaTemporaria temporario_{"zel_bandeja_tmp_"};
    PastaTemporaria tmpdir_{"zel_bandeja_tmpdir_"};
    DialogosRoteiro dialogos_;
    LancadorGravado lancador_;
    NotificadorGravado notificador_;
    TocadorGravado tocador_;
    std::vector<std::string> enviadas_, enderecos_;
    std::vector<std::vector<std::string>> postados_;
    bool configuracaoAberta_ = false;
    bool runner_ = false;
    int encerramentos_ = 0;
};

TEST_F(BandejaTest, MenuNaOrdemDaListaComMarcasETodas) {
    Opcoes();
    // Inserted out of order, with mixed case and one task as "I", so that the order expected below
    // can come neither from the insertion nor from a plain byte comparison.
    inst_.InsereTarefa("b");
    inst_.InsereTarefa("c & d", "I");
    inst_.InsereTarefa("A");
    auto janela = Cria();
    EXPECT_EQ(janela->windowTitle(), "Zel Backup 3.0");
    EXPECT_EQ(janela->TrayIcon1->toolTip(), "Zel Backup 3.0");
    QStringList principal;
    for (QAction* a : janela->PopupMenu1->actions()) principal << Legenda(a);
    EXPECT_EQ(principal, (QStringList{"Executar Tarefa", "Alerta Sonoro", "Abrir", "Zel Backup Cloud", "Sair"}));

    EXPECT_EQ(Menu(*janela), (QStringList{"A", "b", "c & d", "-", "Executar Todas *"}));
    // Every item of the menus has an access key, one letter per menu; a task's name is shown as it is.
    for (QMenu* menu : {janela->PopupMenu1, janela->MenuAudio}) {
        QSet<QChar> teclas;
        for (QAction* a : menu->actions()) {
            const QKeySequence tecla = QKeySequence::mnemonic(a->text());
            EXPECT_FALSE(tecla.isEmpty()) << a->text().toStdString();
            // The mnemonic reads like "Alt+E", so its last character is the letter itself. The set
            // catches two items of one menu that share a letter.
            EXPECT_FALSE(teclas.contains(tecla.toString().at(tecla.toString().size() - 1)));
            teclas.insert(tecla.toString().at(tecla.toString().size() - 1));
        }
    }
    // The "&" of the task's name is doubled in the action's text, so Qt shows it and does not turn
    // the following character into an access key.
    EXPECT_TRUE(QKeySequence::mnemonic(Item(*janela, "c & d")->text()).isEmpty());
    // The menu and the configuration program's list are one model.
    ASSERT_EQ(janela->Tarefas->rowCount(), 3);
    // Row 2 is "c & d", the task inserted as "I": inactive tasks are listed after the active ones
    // and can still be run from the menu.
    EXPECT_FALSE(janela->Tarefas->index(2).data(ModeloTarefas::PapelAtiva).toBool());
    EXPECT_TRUE(janela->MenuAudio->menuAction()->isVisible());
    EXPECT_TRUE(janela->MenuAudioTodas->isChecked());
    EXPECT_FALSE(janela->MenuAudioSomenteErros->isChecked());
    // Rebuilt at each opening.
    inst_.InsereTarefa("d");
    // By name "d" would follow "c & d", but it is active and so comes before the inactive task.
    EXPECT_EQ(Menu(*janela), (QStringList{"A", "b", "d", "c & d", "-", "Executar Todas *"}));
}

TEST_F(BandejaTest, SemTarefasNemBancoOMenuFicaVazio) {
    auto semOpcoes = Cria();
    // There is no options row yet: the menu has to come out empty, without even "Executar Todas
    // *", and no sound mode is ticked.
    EXPECT_TRUE(Menu(*semOpcoes).isEmpty());
    // An empty submenu is not offered.
    EXPECT_FALSE(semOpcoes->ExecutarTarefa->menuAction()->isEnabled());
    for (QAction* a : {semOpcoes->MenuAudioTodas, semOpcoes->MenuAudioSomenteErros, semOpcoes->MenuAudioDesativado})
        EXPECT_FALSE(a->isChecked());
    Opcoes();
    inst_.InsereTarefa("Fiscal");
    // The same window finds the new options and the task at its next opening, with no restart.
    EXPECT_EQ(Menu(*semOpcoes), (QStringList{"Fiscal", "-", "Executar Todas *"}));
    EXPECT_TRUE(semOpcoes->ExecutarTarefa->menuAction()->isEnabled());
    ::unlink((inst_.Pasta() + "zelbackup.db3").c_str());
    // With the database file deleted, the entries of the previous opening must go too, or the menu
    // would offer tasks that can no longer be looked up.
    EXPECT_TRUE(Menu(*semOpcoes).isEmpty());
    EXPECT_FALSE(semOpcoes->ExecutarTarefa->menuAction()->isEnabled());
}

TEST_F(BandejaTest, LoginCadastradoEscondeOAlertaSonoro) {
    Opcoes("admin");
    auto janela = Cria();
    Menu(*janela);
    EXPECT_FALSE(janela->MenuAudio->menuAction()->isVisible());
}

TEST_F(BandejaTest, AlertaSonoroGravaNaLinhaDeOpcoes) {
    Opcoes();
    auto janela = Cria();
    Menu(*janela);
    janela->MenuAudioSomenteErros->trigger();
    // Read back from the database, which shows that the choice was stored and not only ticked in
    // the menu.
    EXPECT_EQ(inst_.Principal().Escalar("select audio from tb_opcoes").AsString(), "E");
    EXPECT_EQ(janela->ModoSom(), "E");
    EXPECT_TRUE(janela->MenuAudioSomenteErros->isChecked());
    EXPECT_FALSE(janela->MenuAudioTodas->isChecked());
    janela->MenuAudioDesativado->trigger();
    EXPECT_EQ(inst_.Principal().Escalar("select audio from tb_opcoes").AsString(), "N");
    EXPECT_TRUE(dialogos_.mensagens.empty());
    // A database that cannot be written: the message, and the ticks stay on the mode in use.
    ::unlink((inst_.Pasta() + "zelbackup.db3").c_str());
    janela->MenuAudioTodas->trigger();
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Houve um erro ao gravar as cofigurações, tente novamente!"});
    // A checkable action changes its own tick when it is triggered, before the save is tried.
    // After a failure the ticks therefore have to be set again from the mode in use, here "N".
    EXPECT_TRUE(janela->MenuAudioDesativado->isChecked());
    EXPECT_FALSE(janela->MenuAudioTodas->isChecked());
}

TEST_F(BandejaTest, ExecutarTarefaPerguntaSoQuandoMarcadaComRunner) {
    Opcoes();
    const int id = inst_.InsereTarefa("Fiscal");
    auto janela = Cria();
    Menu(*janela);
    // The whole command expected: the runner's path, the task's id as text, then "M".
    const std::vector<std::string> comando{inst_.Pasta() + "ZelBackupTask", std::to_string(id), "M"};

    struct Caso {
        bool marcada, runner, resposta;
        std::vector<std::string> perguntas;
        bool inicia;
    };
    // Only the mark and a live runner together lead to the question. A mark alone may have been
    // left by a run that ended without clearing it, so it must not hold the task back.
    const Caso casos[] = {
        {false, true, false, {}, true},
        {true, false, false, {}, true},  // marked, but no runner: no question
        {true, true, false, {"A tarefa já está em execução! Continuar?"}, false},
        {true, true, true, {"A tarefa já está em execução! Continuar?"}, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.marcada) + std::to_string(c.runner) + std::to_string(c.resposta));
        // Written straight to the database after the menu was built, so the click has to read the
        // mark afresh and cannot rely on what was loaded at the opening.
        inst_.Principal().Executa("update tb_tarefas set executando_tarefa = ?", {Valor(c.marcada ? "S" : "N")});
        runner_ = c.runner;
        dialogos_.perguntas.clear();
        // An answer is loaded even where no question is expected; the recorded questions then show
        // whether it was asked for.
        dialogos_.respostas = {c.resposta};
        lancador_.chamadas.clear();
        Item(*janela, "Fiscal")->trigger();
        EXPECT_EQ(dialogos_.perguntas, c.perguntas);
        EXPECT_EQ(lancador_.chamadas, c.inicia ? std::vector<std::vector<std::string>>{comando}
                                               : std::vector<std::vector<std::string>>{});
    }
}

TEST_F(BandejaTest, VersaoDiferenteDoRunnerNaoInicia) {
    Opcoes();
    inst_.InsereTarefa("Fiscal");
    // Written over the matching runner from SetUp, so the two versions differ when the items are
    // clicked.
    EscreveRunner(inst_.Pasta(), "9.9.9.9");
    auto janela = Cria();
    Menu(*janela);
    Item(*janela, "Fiscal")->trigger();
    Item(*janela, "Executar Todas *")->trigger();
    // Two equal messages, one for each click: the single task and "Executar Todas *" both compare
    // versions before they start anything.
    EXPECT_EQ(dialogos_.mensagens,
              std::vector<std::string>(2, "Existem uma diferença de versão entre os executáveis!\nReinstale a "
                                          "aplicação para resolver o problema."));
    EXPECT_TRUE(lancador_.chamadas.empty());
}

TEST_F(BandejaTest, ExecutarTodasUmRunnerComOsIdsNaOrdemDoMenu) {
    Opcoes();
    const int b = inst_.InsereTarefa("b");
    const int c = inst_.InsereTarefa("c", "I");
    const int a = inst_.InsereTarefa("A");
    auto janela = Cria();
    Menu(*janela);
    // A no to the only question of this first pass: no task is marked, so the one about running
    // tasks does not come up.
    dialogos_.respostas = {false};
    Item(*janela, "Executar Todas *")->trigger();
    EXPECT_EQ(dialogos_.perguntas, std::vector<std::string>{"Este processo pode demorar vários minutos. Executar todas as tarefas?"});
    EXPECT_TRUE(lancador_.chamadas.empty());

    // One task marked and a runner alive: asked first.
    inst_.Principal().Executa("update tb_tarefas set executando_tarefa = 'S' where id_tarefa = ?", {Valor(c)});
    runner_ = true;
    dialogos_.perguntas.clear();
    // Two answers, used in the order of the questions: first the one about running tasks, then the
    // one about the long duration.
    dialogos_.respostas = {true, true};
    Item(*janela, "Executar Todas *")->trigger();
    EXPECT_EQ(dialogos_.perguntas,
              (std::vector<std::string>{"Existem tarefas em execução! Continuar?",
                                        "Este processo pode demorar vários minutos. Executar todas as tarefas?"}));
    ASSERT_EQ(lancador_.chamadas.size(), 1u);
    // Created as b, c, A but expected as A, b, c, the menu's order, in a single argument joined by
    // commas. The inactive task c is included.
    const std::string ids = std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
    EXPECT_EQ(lancador_.chamadas[0], (std::vector<std::string>{inst_.Pasta() + "ZelBackupTask", ids, "M"}));
}

TEST_F(BandejaTest, AbrirMostraOuIniciaOProgramaDeConfiguracao) {
    auto janela = Cria();
    configuracaoAberta_ = true;
    janela->Abrir->trigger();
    EXPECT_EQ(enviadas_, std::vector<std::string>{"show"});
    EXPECT_TRUE(lancador_.chamadas.empty());
    configuracaoAberta_ = false;
    // The signal is emitted by hand, because the offscreen platform shows no icon that could be
    // double-clicked.
    janela->TrayIcon1->activated(QSystemTrayIcon::DoubleClick);
    ASSERT_EQ(lancador_.chamadas.size(), 1u);
    EXPECT_EQ(lancador_.chamadas[0], std::vector<std::string>{inst_.Pasta() + "ZelBackup"});
}

TEST_F(BandejaTest, SairFechaAConfiguracaoEEncerra) {
    auto janela = Cria();
    configuracaoAberta_ = true;
    janela->Sair->trigger();
    // The configuration program is told to close before the tray ends. Ending is only counted
    // here, so the window is still valid afterwards.
    EXPECT_EQ(enviadas_, std::vector<std::string>{"close"});
    EXPECT_EQ(encerramentos_, 1);
}

TEST_F(BandejaTest, ZelBackupCloudAbreAPaginaDoFornecedor) {
    auto janela = Cria();
    janela->ZelBackupCloud1->trigger();
    // The page is the address given in Cria with "/cloud" added.
    EXPECT_EQ(enderecos_, std::vector<std::string>{"https://www.exemplo.com.br/cloud"});
}

TEST_F(BandejaTest, InicioEsvaziaOLogLeOpcoesArmaTimersELimpaARaizDeTrabalho) {
    Opcoes();
    inst_.Principal().Executa("update tb_opcoes set verificarversaoauto = 'S', audio = 'E'");
    // A line from before the start. It must be emptied away and never announced, which the two
    // checks after FormCreate show.
    AdLinhaTxt(inst_.Pasta() + "log.log", "05/03/2024 14:07:09 - Tarefa Fiscal iniciada", false);
    // What an ended run left in the work root goes; other files stay.
    EscreveArquivo(temporario_ / "ZelBackup/Fiscal_05032024140709/arquivos/a.txt", "a");
    EscreveArquivo(temporario_ / "ZelBackup/Fiscal_05032024140709.rar", "r");
    // Lies beside the leftovers but lacks their name pattern: "Fiscal_05032024140709" is the
    // task's name followed by the date and time 05/03/2024 14:07:09.
    EscreveArquivo(temporario_ / "ZelBackup/meu_arquivo.txt", "fica");
    fs::permissions(temporario_ / "ZelBackup", fs::perms::owner_all, fs::perm_options::replace);

    auto janela = Cria();
    janela->FormCreate();
    EXPECT_EQ(LeArquivo(inst_.Pasta() + "log.log"), "");
    EXPECT_TRUE(notificador_.notificacoes.empty());
    EXPECT_EQ(janela->ModoSom(), "E");
    EXPECT_EQ(janela->ModoAtualizacao(), "S");
    EXPECT_EQ(janela->DirTemp(), temporario_.Raiz());
    EXPECT_TRUE(janela->TimerLogs->isActive());
    // 9000 ms is 9 s between looks at the log, 18000000 ms is 5 h between update checks, and 30000
    // ms is the 30 s before the exception log is sent.
    EXPECT_EQ(janela->TimerLogs->interval(), 9000);
    EXPECT_TRUE(janela->TimerAtualizar->isActive());
    EXPECT_EQ(janela->TimerAtualizar->interval(), 18000000);
    EXPECT_TRUE(janela->TimerExceptions->isActive());
    EXPECT_EQ(janela->TimerExceptions->interval(), 30000);
    EXPECT_FALSE(fs::exists(temporario_ / "ZelBackup/Fiscal_05032024140709"));
    EXPECT_FALSE(fs::exists(temporario_ / "ZelBackup/Fiscal_05032024140709.rar"));
    EXPECT_TRUE(fs::exists(temporario_ / "ZelBackup/meu_arquivo.txt"));

    // The watcher: a new line at the next tick.
    AdLinhaTxt(inst_.Pasta() + "log.log", "05/03/2024 14:09:12 - Tarefa Fiscal encerrada [2]", false);
    // Called by hand, so the test does not wait 9 s. Only the line added after the start is
    // announced, and its "[2]" makes it an error.
    janela->TimerLogsTimer();
    ASSERT_EQ(notificador_.notificacoes.size(), 1u);
    EXPECT_EQ(notificador_.notificacoes[0].tipo, kErro);
}

TEST_F(BandejaTest, LogQueEUmPipeNaoPrendeABandeja) {
    Opcoes();
    // A pipe in place of log.log: neither emptying it at start nor reading it may wait for the other end (the pipe
    // frees a waiting open after 3 s, and the test fails).
    PipeComLimite pipe(inst_.Pasta() + "log.log", std::chrono::seconds(3));
    auto janela = Cria();
    janela->FormCreate();
    janela->TimerLogsTimer();
    EXPECT_FALSE(pipe.Esgotou()) << "a bandeja esperou pelo pipe";
    EXPECT_TRUE(janela->TimerLogs->isActive());
    EXPECT_TRUE(notificador_.notificacoes.empty());
}

TEST_F(BandejaTest, ModoDeAtualizacaoForaDeNotificarNaoArmaAVerificacao) {
    Opcoes();  // 'X'
    auto janela = Cria();
    janela->FormCreate();
    EXPECT_FALSE(janela->TimerAtualizar->isActive());
}

TEST_F(BandejaTest, RaizDeTrabalhoEmUsoNaoEApagada) {
    Opcoes();
    EscreveArquivo(temporario_ / "ZelBackup/Fiscal_05032024140709.rar", "r");
    fs::permissions(temporario_ / "ZelBackup", fs::perms::owner_all, fs::perm_options::replace);
    // The same kind of leftover that the start removes elsewhere, but with a runner alive it may
    // belong to that run. The flag is set before FormCreate, where the cleaning happens.
    runner_ = true;
    auto janela = Cria();
    janela->FormCreate();
    EXPECT_TRUE(fs::exists(temporario_ / "ZelBackup/Fiscal_05032024140709.rar"));
}

TEST_F(BandejaTest, SemAreaDeNotificacaoOObservadorAvisaAssimMesmo) {
    Opcoes();
    auto janela = Cria();
    janela->FormCreate();
    // The offscreen platform has no tray host.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_FALSE(janela->IconeVisivel());
    // Written after FormCreate, since the start empties the log and the line would be lost.
    AdLinhaTxt(inst_.Pasta() + "log.log", "05/03/2024 14:07:09 - Tarefa Fiscal iniciada", false);
    janela->TimerLogsTimer();
    EXPECT_EQ(notificador_.notificacoes.size(), 1u);
}

TEST_F(BandejaTest, ExcecoesEnviadasUmaVezTrintaSegundosDepois) {
    fs::create_directories(inst_.Pasta() + "logs");
    AdLinhaTxt(inst_.Pasta() + "logs/Exception.log", "Data: 05/03/2024 14:07:09", false);
    auto janela = Cria();
    janela->FormCreate();
    EXPECT_TRUE(janela->TimerExceptions->isSingleShot());
    // Attached before the slot runs, because the upload ends in the background and its signal is
    // waited for.
    QSignalSpy fim(janela.get(), &TForm_ZelBackupTray::excecoesEnviadas);
    janela->TimerExceptionsTimer();
    // The slot is called here while the timer still runs, so it has to stop it; otherwise the
    // timer's own turn would send a second time.
    EXPECT_FALSE(janela->TimerExceptions->isActive());
    ASSERT_TRUE(EsperaAte([&] { return fim.count() == 1; }));
    EXPECT_EQ(fim[0][0].toInt(), 1);
    EXPECT_EQ(postados_.size(), 1u);
    // Deleted once the post was accepted, so the same exceptions are not sent again at the next
    // start.
    EXPECT_FALSE(fs::exists(inst_.Pasta() + "logs/Exception.log"));
}

}  // namespace
}  // namespace zel::teste
