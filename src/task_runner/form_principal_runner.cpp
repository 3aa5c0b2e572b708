/*
 * Runs the backup tasks named on the command line on a worker thread while the window stays
 * responsive. FormShow checks that a run is possible and starts the worker; ExecutaTarefas calls
 * the executor there, and what it reports through painel_ reaches the widgets as queued signals.
 * Each way out of FormShow leads to FimExecucao, which waits for the worker, frees the button and
 * closes the window or starts the countdown. emExecucao_ guards the shared state: while it is set,
 * a close request is postponed and the temporary files are left alone.
 */
#include "task_runner/form_principal_runner.h"

#include <QCloseEvent>
#include <QFile>
#include <QScrollBar>
#include <chrono>
#include <exception>
#include <limits>

#include "shared/data_module.h"
#include "shared/program_replacement.h"
#include "shared/settings.h"
#include "shared/text.h"
#include "shared/web_api.h"
#include "shared_qt/qt_text.h"
#include "shared_qt/window_placement.h"
#include "ui_form_principal_runner.h"

namespace zel {
namespace {

// The counter reaches 0 on the 30th tick and the window closes on the 31st, so the default wait is
// about 31 seconds.
constexpr int kPassosEncerrar = 30;
constexpr int kIntervaloEncerrarMs = 1000;

// A bar of the run shown on a widget (whose range is int).
void MostraBarra(const BarraProgresso& barra, QProgressBar* widget, QLabel* rotulo) {
    int64_t maximo = barra.maximo;
    int64_t posicao = barra.posicao;
    constexpr int64_t kLimite = std::numeric_limits<int>::max();
    // A maximum too large for int is brought down to 2147483647 and the position shrinks in the
    // same ratio: half of 8589934588 becomes 1073741823. Double arithmetic avoids an int64_t
    // overflow in the product.
    if (maximo > kLimite) {
        posicao = static_cast<int64_t>(static_cast<double>(posicao) * kLimite / static_cast<double>(maximo));
        maximo = kLimite;
    }
    // Order matters: a negative maximum first pulls the position below zero, and the next line
    // lifts it back to 0.
    if (posicao > maximo) posicao = maximo;
    if (posicao < 0) posicao = 0;
    // QProgressBar rejects a value outside its range, so the new maximum has to be in place first.
    widget->setMaximum(static_cast<int>(maximo < 0 ? 0 : maximo));
    widget->setValue(static_cast<int>(posicao));
    rotulo->setText(ParaQString(barra.rotulo));
}

}  // namespace

TForm_Principal::TForm_Principal(AplicacaoQt& aplicacao, const std::vector<std::string>& argumentos,
                                 std::string pastaPrograma, ExecutorTarefas executor)
    : QWidget(nullptr),
      ui_(std::make_unique<Ui::TForm_Principal>()),
      argumentos_(argumentos),
      pastaPrograma_(std::move(pastaPrograma)),
      executor_(std::move(executor)),
      painel_(&relogio_) {
    ui_->setupUi(this);
    // These pointers are shortcuts to widgets that setupUi has just created, so they can't be
    // taken any earlier. The window owns the widgets; nothing here deletes them.
    LabelTarefa = ui_->LabelTarefa;
    EditTarefa = ui_->EditTarefa;
    LabelLog = ui_->LabelLog;
    MemoLog = ui_->MemoLog;
    ProgressBarItem = ui_->ProgressBarItem;
    LabelProgressBarItem = ui_->LabelProgressBarItem;
    ProgressBarGeral = ui_->ProgressBarGeral;
    LabelProgressbarGeral = ui_->LabelProgressbarGeral;
    SpeedButtonFechar = ui_->SpeedButtonFechar;
    connect(SpeedButtonFechar, &QPushButton::clicked, this, &TForm_Principal::SpeedButtonFecharClick);

    TimerEncerrar = new QTimer(this);
    TimerEncerrar->setObjectName("TimerEncerrar");
    TimerEncerrar->setInterval(kIntervaloEncerrarMs);
    connect(TimerEncerrar, &QTimer::timeout, this, &TForm_Principal::TimerEncerrarTimer);

    // The panel is written on the worker: every change crosses to this thread as a queued signal.
    connect(&painel_, &PainelJanela::linhasAdicionadas, this, &TForm_Principal::AdicionaLinhasMemo,
            Qt::QueuedConnection);
    // Clearing travels through the same event queue as the added lines, so lines written before a
    // clear can't reappear after it.
    connect(&painel_, &PainelJanela::logLimpo, MemoLog, &QPlainTextEdit::clear, Qt::QueuedConnection);
    connect(&painel_, &PainelJanela::tituloMudou, this, &QWidget::setWindowTitle, Qt::QueuedConnection);
    // A queued signal carries copies of its arguments, so the slot draws a snapshot and does not
    // read bars the worker is still changing.
    connect(&painel_, &PainelJanela::barrasMudaram, this, &TForm_Principal::MostraBarras, Qt::QueuedConnection);
    connect(&painel_, &PainelJanela::rolagemPedida, this, &TForm_Principal::RolaParaFim, Qt::QueuedConnection);
    connect(&painel_, &PainelJanela::tarefaMostrada, EditTarefa, &QLineEdit::setText, Qt::QueuedConnection);

    // Read directly from the panel, which is fine here because no worker exists yet.
    MostraBarras(painel_.BarraItem, painel_.BarraGeral);
    CabeNaTela(this);
    CentraNaTela(this);
    FormCreate(aplicacao);
}

// The order is essential: the worker uses members of this object, so it must end first; the flag
// is cleared next because DeletaTudo does nothing while it is set, and FimExecucao may not have
// run.
TForm_Principal::~TForm_Principal() {
    if (trabalhador_) trabalhador_->wait();
    emExecucao_ = false;
    DeletaTudo();
}

void TForm_Principal::FormCreate(AplicacaoQt& aplicacao) {
    // The callback keeps a pointer to this window and must not be used after the window is gone.
    aplicacao.aoExcecao = [this](const std::string& mensagem) { OnException(mensagem); };

    AplicaVersaoPendente(argumentos_);

    DefineFormatoBrasileiro();
    ArquivoLogTexto = pastaPrograma_ + kPastaLogs + "/" + CarimboTempo(std::chrono::system_clock::now()) + ".txt";
    // The panel gets the same path that the window keeps for deleting the file once the run is
    // over.
    painel_.DefineArquivoLogTexto(ArquivoLogTexto);

    // The installation settings, read once: the run gets them through its context.
    try {
        const Configuracao configuracao = Configuracao::Carrega(pastaPrograma_);
        senhaBanco_ = configuracao.SenhaBanco();
        // Both keys are derived while the window comes up and the run starts: the main database's is needed
        // first, the log's when each task ends.
        PreparaChaves({pastaPrograma_ + kArquivoBancoPrincipal, pastaPrograma_ + kArquivoBancoLog}, senhaBanco_);
        ajustes_ = configuracao.Ajustes();
        DefineAcessoExcecoes(AcessoApiDe(ajustes_));
        DefineDMConexao(std::make_unique<TDMConexao>(pastaPrograma_, senhaBanco_));
    } catch (const std::exception& e) {
        // The error is remembered for FormShow, which shows it and starts no worker. Settings
        // assigned before the failure are discarded.
        erroConfiguracao_ = TrocaQuebrasPorEspaco(e.what());
        ajustes_ = {};
    }
    escalaEsperas_ = ajustes_.escalaEsperas;
    // Scales the length of a tick and leaves the number of ticks alone: a scale of 0.1 gives 100
    // ms.
    TimerEncerrar->setInterval(static_cast<int>(kIntervaloEncerrarMs * escalaEsperas_));
}

std::string TForm_Principal::Argumento(size_t posicao) const {
    return posicao < argumentos_.size() ? argumentos_[posicao] : "";
}

void TForm_Principal::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // A window can be shown more than once, but the run must start a single time.
    if (mostrado_) return;
    mostrado_ = true;
    // Runs once the window is on screen.
    QTimer::singleShot(0, this, &TForm_Principal::FormShow);
}

void TForm_Principal::FormShow() {
    try {
        // The exit code for every path that stops before the executor returns its own.
        codigoSaida_ = kSaidaNaoIniciou;
        if (!QFile::exists(ParaQString(pastaPrograma_ + kArquivoBancoPrincipal))) {
            FalhaInicio("Banco de dados não encontrado: " + pastaPrograma_ + kArquivoBancoPrincipal);
            return FimExecucao();
        }
        setWindowTitle(ParaQString("Zel Backup Pró - Executar Backup"));
        SpeedButtonFechar->setEnabled(false);
        if (Argumento(1).empty()) {
            EditTarefa->setText(ParaQString("Nenhuma tarefa informada."));
            EscreveErroPadrao("Nenhuma tarefa informada.");
            return FimExecucao();
        }
        if (!erroConfiguracao_.empty()) {
            const std::string linha = "Erro ao ler as configurações da instalação (" +
                                      std::string(Configuracao::kNomeArquivo) + "): " + erroConfiguracao_;
            painel_.AdicionaLinha(linha);
            FalhaInicio(linha);
            encerraSemContagem_ = true;  // nothing to read on a window that cannot run anything
            return FimExecucao();
        }
        // Set before the thread starts, so that a close request is refused from the worker's first
        // moment. FimExecucao clears it, also when creating the thread throws.
        emExecucao_ = true;
        trabalhador_ = QThread::create([this] { ExecutaTarefas(); });
        trabalhador_->setParent(this);
        // Connected before start(), or a very short run could end unnoticed and the window would
        // wait for good.
        connect(trabalhador_, &QThread::finished, this, &TForm_Principal::FimExecucao, Qt::QueuedConnection);
        trabalhador_->start();
    } catch (const std::exception& e) {
        codigoSaida_ = kSaidaNaoIniciou;
        FalhaInicio(e.what());
        FimExecucao();
    }
}

// Runs on the worker thread, so it must not touch a widget; even the task name goes through
// painel_. Both catch blocks are needed because an exception leaving a thread ends the program.
void TForm_Principal::ExecutaTarefas() {
    try {
        ArgumentosExecucao argumentos{Argumento(1), Argumento(2), Argumento(3), Argumento(4)};
        EsperaReal espera(escalaEsperas_);
        ContextoExecucao contexto{painel_, DMConexao(), espera, relogio_, pastaPrograma_, senhaBanco_, argumentos,
                                  ajustes_};
        // The context borrows this member, which outlives the call; DeletaTudo waits on it before
        // deleting the temporary files.
        contexto.remocao = &remocao_;
        codigoSaida_ = executor_(contexto, ListaArquivosTemp_,
                                 [this](const std::string& nome) { painel_.MostraTarefa(nome); });
    } catch (const std::exception& e) {
        codigoSaida_ = kSaidaNaoIniciou;
        FalhaInicio(e.what());
    } catch (...) {
        codigoSaida_ = kSaidaNaoIniciou;
        FalhaInicio("Exceção desconhecida.");
    }
}

void TForm_Principal::FimExecucao() {
    // There is no thread when FormShow stopped early. Otherwise wait() makes sure the worker is
    // done with codigoSaida_ and the temporary list before they are used here.
    if (trabalhador_) trabalhador_->wait();
    // Must come before any call to Encerra, since closeEvent refuses to close while the flag is
    // set.
    emExecucao_ = false;
    try {
        SpeedButtonFechar->setEnabled(true);
        RolaParaFim();
        MemoLog->setFocus();
    } catch (...) {
    }

    QFile::remove(ParaQString(ArquivoLogTexto));
    if (encerraSemContagem_) {
        QTimer::singleShot(0, this, &TForm_Principal::Encerra);
        return;
    }
    if (fecharAoTerminar_) {
        // Closed during the run: the window goes now, without the countdown.
        Encerra();
        return;
    }
    ContadorEncerrar = kPassosEncerrar;
    TimerEncerrar->start();
}

void TForm_Principal::TimerEncerrarTimer() {
    if (ContadorEncerrar != 0) {
        --ContadorEncerrar;
        // The ampersand keeps the button's keyboard shortcut while its text changes.
        SpeedButtonFechar->setText(ParaQString("&Fechar (" + std::to_string(ContadorEncerrar) + ")"));
        return;
    }
    TimerEncerrar->stop();
    Encerra();
}

void TForm_Principal::SpeedButtonFecharClick() { Encerra(); }

void TForm_Principal::Encerra() {
    // close() returns false when closeEvent ignores the request, so a click during a run can't
    // stop the event loop.
    if (close()) QCoreApplication::quit();
}

void TForm_Principal::closeEvent(QCloseEvent* evento) {
    // The request is remembered instead of carried out; FimExecucao acts on it when the worker
    // ends.
    if (emExecucao_) {
        fecharAoTerminar_ = true;
        evento->ignore();
        return;
    }
    // A tick still to come would otherwise call Encerra again on a closed window.
    TimerEncerrar->stop();
    FormClose();
    evento->accept();
}

void TForm_Principal::FormClose() {
    try {
        DeletaTudo();
        QFile::remove(ParaQString(ArquivoLogTexto));
    } catch (...) {
    }
}

void TForm_Principal::DeletaTudo() {
    // Only once no run is going: the list belongs to the worker while it runs.
    if (emExecucao_) return;
    try {
        // Waits for removals handed over through the context, so that they and the deletion below
        // don't work at the same time.
        remocao_.Aguarda();
        DeletaArquivosTemp(ListaArquivosTemp_);
    } catch (const std::exception& e) {
        FuncaoOnException(e, "DeletaTudo");
    }
}

// Called on the window's thread and on the worker's, so it must stay free of widget access.
void TForm_Principal::FalhaInicio(const std::string& motivo) {
    EscreveErroPadrao(motivo);
    OnException(motivo);
}

void TForm_Principal::OnException(const std::string& mensagem) {
    try {
        RegistraExcecaoPrograma(mensagem);
    } catch (...) {
    }
}

void TForm_Principal::AdicionaLinhasMemo(const QStringList& linhas) {
    for (const QString& linha : linhas) MemoLog->appendPlainText(linha);
}

void TForm_Principal::MostraBarras(const BarraProgresso& item, const BarraProgresso& geral) {
    MostraBarra(item, ProgressBarItem, LabelProgressBarItem);
    MostraBarra(geral, ProgressBarGeral, LabelProgressbarGeral);
}

void TForm_Principal::RolaParaFim() {
    MemoLog->verticalScrollBar()->setValue(MemoLog->verticalScrollBar()->maximum());
}

}  // namespace zel
