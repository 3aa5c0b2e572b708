/*
 * Runs the tray side of the backup program from a hidden widget: an icon with its menu, and three
 * timers that poll the run log, look for updates and send exception logs. The constructor wires
 * everything but starts no timer; FormCreate reads the options and starts the timers in a required
 * order. Menu handlers reach the options database, the process launcher and the configuration
 * program through d_. Network work runs on a worker and reports back through a callback and a
 * signal. The sound mode in observador_, the update mode and the last offer are shared state.
 */
#include "tray/form_zelbackup_tray.h"

#include <QAction>
#include <algorithm>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

#include "platform/process.h"
#include "platform/seams.h"
#include "platform/system.h"
#include "shared/data_module.h"
#include "shared/execucao_manual.h"
#include "shared/files.h"
#include "shared/limpa_memoria.h"
#include "shared/sobras_execucao.h"
#include "shared/web_api.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/modelo_tarefas.h"
#include "shared_qt/qt_text.h"
#include "shared_qt/window_placement.h"
#include "tray/envio_excecoes.h"
#include "tray/icones_bandeja.h"

namespace zel {

TForm_ZelBackupTray::TForm_ZelBackupTray(DependenciasBandeja dependencias, QWidget* pai)
    : QWidget(pai), d_(std::move(dependencias)), observador_(d_.pastaPrograma, d_.notificador, d_.tocador) {
    setObjectName("Form_ZelBackupTray");
    setWindowTitle(kTituloBandeja);
    // Dependencies left unset get their real versions here, before a handler can call them.
    // enviaConfiguracao and postaExcecoes get no default; their callers test them for empty first.
    if (!d_.processoExiste) d_.processoExiste = [](const std::string& programa) { return ProcessExists(programa); };
    if (!d_.encerra) d_.encerra = [] { QCoreApplication::quit(); };
    if (!d_.abreEndereco) d_.abreEndereco = [](const QUrl& endereco) { QDesktopServices::openUrl(endereco); };
    if (d_.versaoPropria.empty()) d_.versaoPropria = VersaoCompilada();
    if (!d_.uacAtivo) d_.uacAtivo = [] { return ::geteuid() != 0; };
    // The notifier is held by reference and keeps this callback with a raw this, so it must not
    // call it once the window is gone.
    d_.notificador.abreAtualizacao = [this](const std::string& url) { AbreAtualizacao(url); };

    Tarefas = new ModeloTarefas({}, this);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    ExecutarTarefa = PopupMenu1->addMenu("&Executar Tarefa");
    ExecutarTarefa->setObjectName("ExecutarTarefa");
    MenuAudio = PopupMenu1->addMenu("&Alerta Sonoro");
    MenuAudio->setObjectName("MenuAudio");
    MenuAudioTodas = MenuAudio->addAction("&Para todas as notificações");
    MenuAudioTodas->setObjectName("MenuAudioTodas");
    MenuAudioSomenteErros = MenuAudio->addAction("&Somente para notificações de erros");
    MenuAudioSomenteErros->setObjectName("MenuAudioSomenteErros");
    MenuAudioDesativado = MenuAudio->addAction("&Desativado");
    MenuAudioDesativado->setObjectName("MenuAudioDesativado");
    // The three items are not an exclusive group: Qt flips the clicked one by itself, and
    // MarcaAudio then sets all three from the mode in force.
    for (QAction* item : {MenuAudioTodas, MenuAudioSomenteErros, MenuAudioDesativado}) item->setCheckable(true);
    Abrir = PopupMenu1->addAction("A&brir");
    Abrir->setObjectName("Abrir");
    ZelBackupCloud1 = PopupMenu1->addAction("&Zel Backup Cloud");
    ZelBackupCloud1->setObjectName("ZelBackupCloud1");
    Sair = PopupMenu1->addAction("&Sair");
    Sair->setObjectName("Sair");

    connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm_ZelBackupTray::PopupMenu1Popup);
    connect(MenuAudioTodas, &QAction::triggered, this, [this] { AjustaAudio("S"); });
    connect(MenuAudioSomenteErros, &QAction::triggered, this, [this] { AjustaAudio("E"); });
    connect(MenuAudioDesativado, &QAction::triggered, this, [this] { AjustaAudio("N"); });
    connect(Abrir, &QAction::triggered, this, &TForm_ZelBackupTray::AbrirClick);
    connect(ZelBackupCloud1, &QAction::triggered, this, &TForm_ZelBackupTray::ZelBackupCloud1Click);
    connect(Sair, &QAction::triggered, this, &TForm_ZelBackupTray::SairClick);

    TrayIcon1 = new QSystemTrayIcon(IconeBandeja(), this);
    TrayIcon1->setObjectName("TrayIcon1");
    TrayIcon1->setToolTip(kTituloBandeja);
    TrayIcon1->setContextMenu(PopupMenu1);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason motivo) {
        if (motivo == QSystemTrayIcon::Trigger || motivo == QSystemTrayIcon::DoubleClick) AbrirClick();
    });

    TimerLogs = new QTimer(this);
    TimerLogs->setObjectName("TimerLogs");
    TimerLogs->setInterval(kTimerLogs);
    connect(TimerLogs, &QTimer::timeout, this, &TForm_ZelBackupTray::TimerLogsTimer);
    TimerAtualizar = new QTimer(this);
    TimerAtualizar->setObjectName("TimerAtualizar");
    TimerAtualizar->setInterval(kTimerAtualizar);
    connect(TimerAtualizar, &QTimer::timeout, this, &TForm_ZelBackupTray::TimerAtualizarTimer);
    TimerExceptions = new QTimer(this);
    TimerExceptions->setObjectName("TimerExceptions");
    TimerExceptions->setInterval(kTimerExceptions);
    TimerExceptions->setSingleShot(true);
    connect(TimerExceptions, &QTimer::timeout, this, &TForm_ZelBackupTray::TimerExceptionsTimer);
}

TForm_ZelBackupTray::~TForm_ZelBackupTray() = default;

// Order matters here. The log is emptied before ObtemLog first reads it, LeOpcoes comes before the
// update check and the clean-up, which depend on modoAtualizacao_ and dirTemp_, and TimerLogs
// starts once the first read is done.
void TForm_ZelBackupTray::FormCreate() {
    TimerExceptions->start();
    // Lines of runs before this start are not announced.
    AdLinhaTxt(d_.pastaPrograma + kArquivoLogLog, "", true);
    ApagaInstaladoresAnteriores();
    TimerLogs->stop();
    observador_.ObtemLog();
    LeOpcoes();
    VerificaAtualizacaoTray();
    TimerLogs->start();
    DeletaTempFolder();
    // Mode "S" repeats the check every 18000000 ms, that is 5 hours; with another value, "X"
    // included, the check above is the only one started from here.
    if (modoAtualizacao_ == "S") TimerAtualizar->start();
    MostraIconeQuandoPossivel();
}

void TForm_ZelBackupTray::LeOpcoes() {
    ConexaoBanco& banco = d_.modulo.FDConnection;
    try {
        banco.Open();
        const ResultadoConsulta r = banco.Consulta(
            "select verificarversaoauto, audio, dirtemp from tb_opcoes where id_computador = ?",
            {Valor(d_.modulo.IdComputador())});
        if (!r.linhas.empty()) {
            modoAtualizacao_ = r.linhas[0][0].AsString();
            observador_.modoSom = r.linhas[0][1].AsString();
            dirTemp_ = r.linhas[0][2].AsString();
        }
    } catch (const std::exception&) {
        // No database or no options row: no sounds, no clean-up; notifications still work.
    }
    try {
        banco.Close();
    } catch (...) {
    }
}

void TForm_ZelBackupTray::DeletaTempFolder() {
    try {
        std::string motivo;
        PreparaRaizTrabalho(dirTemp_, RunnerRodando(), motivo);
    } catch (...) {
        // Errors are ignored without a report.
    }
}

bool TForm_ZelBackupTray::IconeVisivel() const { return TrayIcon1->isVisible(); }

// Called at start and on the TimerLogs ticks, so an icon that had no host at login shows up within
// about 9 seconds of one appearing.
void TForm_ZelBackupTray::MostraIconeQuandoPossivel() {
    // Without a tray host the watcher still notifies; the icon comes once a host appears.
    if (!TrayIcon1->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) TrayIcon1->show();
}

// Checks at most one item: "E" marks the errors item and clears the other two, while an empty or
// unknown mode clears all three.
void TForm_ZelBackupTray::MarcaAudio(const std::string& modo) {
    MenuAudioTodas->setChecked(modo == "S");
    MenuAudioSomenteErros->setChecked(modo == "E");
    MenuAudioDesativado->setChecked(modo == "N");
}

void TForm_ZelBackupTray::PopupMenu1Popup() {
    // clear() also deletes the actions the submenu owns, and their connections with them, so old
    // entries do not pile up.
    ExecutarTarefa->clear();
    ConexaoBanco& banco = d_.modulo.FDConnection;
    try {
        banco.Open();
        const ResultadoConsulta r = banco.Consulta("select usuario, audio from tb_opcoes where id_computador = ?",
                                                   {Valor(d_.modulo.IdComputador())});
        if (!r.linhas.empty()) {
            // The sound alerts are the user's to set only while no login protects the settings.
            MenuAudio->menuAction()->setVisible(r.linhas[0][0].Nulo());
            observador_.modoSom = r.linhas[0][1].AsString();
        }
        MarcaAudio(observador_.modoSom);
        Tarefas->Recarrega(d_.modulo);  // a database error lists no task
        for (int linha = 0; linha < Tarefas->rowCount(); ++linha) {
            const QModelIndex indice = Tarefas->index(linha);
            const int id = indice.data(ModeloTarefas::PapelId).toInt();
            QAction* item = ExecutarTarefa->addAction(IconeTarefa(indice.data(ModeloTarefas::PapelAtiva).toBool()),
                                                      // A "&" of the name is shown, not taken as an access key.
                                                      indice.data(ModeloTarefas::PapelNome).toString().replace("&", "&&"));
            item->setData(id);
            // The id is captured by value, as the model is reloaded at the next opening and its
            // rows may then stand for other tasks.
            connect(item, &QAction::triggered, this, [this, id] { Executar_Tarefa_Tray(id); });
        }
        if (Tarefas->rowCount() > 0) {
            ExecutarTarefa->addSeparator();
            QAction* todas = ExecutarTarefa->addAction("Executar &Todas *");
            todas->setObjectName("ExecutarTodas");
            connect(todas, &QAction::triggered, this, &TForm_ZelBackupTray::ExecutarTodas);
        }
    } catch (const std::exception&) {
        // The menu keeps what was added.
    }
    // An empty submenu is never popped up: shown once at 0 x 0, its window would stay unmapped for good, even
    // after tasks are listed in it.
    ExecutarTarefa->menuAction()->setEnabled(!ExecutarTarefa->isEmpty());
    try {
        banco.Close();
    } catch (...) {
    }
}

bool TForm_ZelBackupTray::Pergunta(const std::string& texto) { return DialogosAtuais().Pergunta(nullptr, texto); }

bool TForm_ZelBackupTray::RunnerRodando() const { return d_.processoExiste(kProgramaTarefa); }

void TForm_ZelBackupTray::Executar_Tarefa_Tray(int id_tarefa) {
    hide();
    const bool marcada = TarefaMarcadaEmExecucao(d_.modulo, id_tarefa);
    // Both signs are needed to ask: a mark without a runner process may be left over from a run
    // that was cut short, and a runner without the mark may be busy with another task.
    if (marcada && RunnerRodando() && !Pergunta(kPerguntaTarefaEmExecucao)) return;
    if (!VersaoRunnerConfere(d_.pastaPrograma, VersaoCompilada())) {
        DialogosAtuais().Mensagem(nullptr, kMensagemVersaoDiferente, TipoDialogo::Alerta);
        return;
    }
    IniciaExecucaoManual(d_.lancador, d_.pastaPrograma, {id_tarefa});
    hide();
}

// Starts the listed tasks in a single manual run. The warning about running tasks comes before the
// general confirmation, and a no to either ends the command.
void TForm_ZelBackupTray::ExecutarTodas() {
    std::vector<ItemTarefa> itens;
    try {
        itens = ListaTarefas(d_.modulo);
    } catch (const std::exception&) {
        // Counts as nothing running.
    }
    const bool algumaMarcada = std::any_of(itens.begin(), itens.end(), [](const ItemTarefa& t) { return t.marcada; });
    if (algumaMarcada && RunnerRodando() && !Pergunta(kPerguntaTarefasEmExecucao)) return;
    if (!VersaoRunnerConfere(d_.pastaPrograma, VersaoCompilada())) {
        DialogosAtuais().Mensagem(nullptr, kMensagemVersaoDiferente, TipoDialogo::Alerta);
        return;
    }
    if (!Pergunta(kPerguntaExecutarTodas)) return;
    try {
        // Read again after the questions, which may have stayed open for long: tasks added or
        // removed meanwhile count. This time an error ends the command, since there is no list to
        // run.
        itens = ListaTarefas(d_.modulo);
    } catch (const std::exception&) {
        return;
    }
    std::vector<int> ids;
    for (const ItemTarefa& t : itens) ids.push_back(t.id_tarefa);
    IniciaExecucaoManual(d_.lancador, d_.pastaPrograma, ids);
}

void TForm_ZelBackupTray::AbrirClick() {
    // A running configuration program takes "show"; a missing callback or a false answer leads to
    // starting the program instead.
    if (d_.enviaConfiguracao && d_.enviaConfiguracao("show")) return;
    try {
        d_.lancador.Inicia({d_.pastaPrograma + NomeArquivoPrograma("ZelBackup.exe")});
    } catch (const std::exception&) {
    }
}

void TForm_ZelBackupTray::SairClick() {
    // The configuration program closes as a user's close would: it may still ask about unsaved work.
    if (d_.enviaConfiguracao) d_.enviaConfiguracao("close");
    d_.encerra();
}

void TForm_ZelBackupTray::ZelBackupCloud1Click() {
    d_.abreEndereco(QUrl(ParaQString(d_.siteFornecedor + "/cloud")));
}

// Saves the sound mode, "S", "E" or "N", and applies it to the watcher. Choosing "E" while "S" is
// in force updates the row, then modoSom, then the marks; if the update fails, modoSom is still
// "S" and the marks go back to it.
void TForm_ZelBackupTray::AjustaAudio(const std::string& valor) {
    ConexaoBanco& banco = d_.modulo.FDConnection;
    try {
        banco.Open();
        const Valor id(d_.modulo.IdComputador());
        // Counted first because an update that matches no row raises no error: without a row
        // nothing is stored, so the mode must not change either.
        if (banco.Escalar("select count(*) from tb_opcoes where id_computador = ?", {id}).AsInteger() > 0) {
            banco.Executa("update tb_opcoes set audio = ? where id_computador = ?", {Valor(valor), id});
            observador_.modoSom = valor;
        }
        MarcaAudio(observador_.modoSom);
        banco.Close();
    } catch (const std::exception& e) {
        try {
            banco.Close();
        } catch (...) {
        }
        MarcaAudio(observador_.modoSom);
        FuncaoOnException(e, "AjustaAudio");
        DialogosAtuais().Mensagem(nullptr, "Houve um erro ao gravar as cofigurações, tente novamente!",
                                  TipoDialogo::Erro);
    }
}

// An exception ends the current tick alone; the timer keeps running and the next tick tries again.
// Exceptions must not leave a slot, as Qt's event loop does not support them passing through.
void TForm_ZelBackupTray::TimerLogsTimer() {
    try {
        observador_.ObtemLog();
        LimpaMemoria();
        MostraIconeQuandoPossivel();
    } catch (...) {
    }
}

void TForm_ZelBackupTray::TimerExceptionsTimer() {
    TimerExceptions->stop();
    // The upload waits for the service's answers: off the window's thread.
    EmSegundoPlano<int>(this, [pasta = d_.pastaPrograma, posta = d_.postaExcecoes] {
        try {
            // A missing callback and a failed upload both give 0, so excecoesEnviadas(0) does not
            // tell them from having nothing to send.
            return posta ? EnviaExcecoes(pasta, posta) : 0;
        } catch (...) {
            return 0;
        }
    }, [this](int enviados) { emit excecoesEnviadas(enviados); });
}

void TForm_ZelBackupTray::TimerAtualizarTimer() {
    try {
        VerificaAtualizacaoTray();
    } catch (...) {
    }
}

// Starts a check on a worker with copied settings; the second lambda takes the result and hands it
// to OfereceAtualizacao. verificando_ stays set all the way, so a timer tick during a slow check
// is dropped, not queued.
void TForm_ZelBackupTray::VerificaAtualizacaoTray() {
    // One check at a time; the answer may take the service's retries.
    if (verificando_) return;
    verificando_ = true;
    EmSegundoPlano<VerificacaoAtualizacao>(this, [api = AcessoApiDe(d_.ajustes), chaves = d_.ajustes.editorChavePublica,
                                                  versao = d_.versaoPropria, escala = d_.ajustes.escalaEsperas] {
        try {
            EsperaReal espera(escala);
            // The tray offers a version newer in its first three numbers only.
            return VerificaAtualizacaoDisponivel(api, chaves, versao, espera, RegraVersao::TresNumeros);
        } catch (...) {
            return VerificacaoAtualizacao{};  // every error ends the check silently
        }
    }, [this](VerificacaoAtualizacao v) {
        // Released before the offer is handled, so an exception there cannot block later checks.
        verificando_ = false;
        try {
            OfereceAtualizacao(v);
        } catch (...) {
        }
        emit atualizacaoVerificada();
    }, AoSair::Abandona);
}

// Acts on a positive check according to the mode: "X" without UAC opens the automatic download at
// once, "S" shows a notification and waits for the click. In "X" with UAC, or another mode, the
// address is kept and nothing is shown.
void TForm_ZelBackupTray::OfereceAtualizacao(const VerificacaoAtualizacao& v) {
    // Only a strictly newer, signed installer over https comes back as available; the rest is silent here.
    if (v.resultado != VerificacaoAtualizacao::Resultado::Disponivel) return;
    urlAtualizacao_ = v.oferta.instalador.url;
    if (modoAtualizacao_ == "X" && !UACEnabled()) {
        hide();
        MostraJanelaAtualizacao(v.oferta, true);
        urlAtualizacao_.clear();
    } else if (modoAtualizacao_ == "S") {
        // Stored before the notification goes out, because AbreAtualizacao compares the clicked
        // address with this offer. Version 3.1.0 would give the title "Zel Backup 3 - Versão 3.1.0
        // Disponível!".
        ofertaNotificada_ = v.oferta;
        d_.notificador.MostrabaloonHint(kAtualizacao, "Zel Backup 3 - Versão " + v.oferta.versao + " Disponível!",
                                        "Clique aqui para atualizar.", urlAtualizacao_, kDuracaoNotificacaoMs);
    }
}

// Handles the click on a notification. An older one, whose address differs from the latest
// offer's, opens nothing; the empty test matters because before the first offer the stored address
// may be empty too and would match.
void TForm_ZelBackupTray::AbreAtualizacao(const std::string& url) {
    // The notification carries the address only; the signature and size come from the offer it was made for.
    if (url.empty() || url != ofertaNotificada_.instalador.url) return;
    MostraJanelaAtualizacao(ofertaNotificada_, false);
}

void TForm_ZelBackupTray::MostraJanelaAtualizacao(const OfertaAtualizacao& oferta, bool automatico) {
    // The QPointer turns null by itself when the window is deleted, so a window that is gone does
    // not prevent a new one.
    if (janelaAtualizacao_) {
        // One download at a time: the open window comes to the front.
        janelaAtualizacao_->raise();
        janelaAtualizacao_->activateWindow();
        return;
    }
    auto* janela = new TFormAtualizarTray(oferta, d_.ajustes, d_.lancador, d_.processoExiste, automatico);
    janela->encerraAplicacao = d_.encerra;
    janelaAtualizacao_ = janela;
    CabeNaTela(janela);
    CentraNaTela(janela);
    janela->show();
}

void TForm_ZelBackupTray::OnException(const std::string& mensagem) {
    DialogosAtuais().Erro(nullptr, ParaString(QCoreApplication::applicationName()), kTituloErroInesperado, mensagem,
                          true);
    hide();
}

}  // namespace zel
