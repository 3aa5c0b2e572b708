/*
 * Runs the backup tasks named on the command line inside a window, on the window's own thread. The
 * constructor builds the widgets and loads the settings; the first show event queues FormShow,
 * which checks that a run is possible, hands this window to ExecutaTarefasListadas as its panel
 * and then starts the closing countdown. While tasks run, the panel hooks copy new log lines to
 * the memo and a live text file, and ProcessaMensagens redraws the bars and lets Qt handle events.
 * Closing deletes the listed temporary files and the live log.
 */
#include "task_runner/form_principal.h"

#include <QCloseEvent>
#include <QFile>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <exception>
#include <limits>

#include "platform/system.h"
#include "shared/data_module.h"
#include "shared/formats.h"
#include "shared/program_replacement.h"
#include "shared/settings.h"
#include "shared/text.h"
#include "shared/web_api.h"

namespace zel {
namespace {

// Closing takes one tick more than this: 30 ticks bring the counter from 30 to 0 and the next one
// closes the window, about 31 seconds at a wait scale of 1.
constexpr int kPassosEncerrar = 30;
constexpr int kIntervaloEncerrarMs = 1000;

// fromStdString reads the bytes as UTF-8, so text has to stay in UTF-8 until it gets here.
QString Q(const std::string& texto) { return QString::fromStdString(texto); }

// A bar of the run shown on a widget (whose range is int).
void MostraBarra(const BarraProgresso& barra, QProgressBar* widget, QLabel* rotulo) {
    int64_t maximo = barra.maximo;
    int64_t posicao = barra.posicao;
    constexpr int64_t kLimite = std::numeric_limits<int>::max();
    // Counts beyond the int range are scaled in proportion: position 4294967294 of 8589934588
    // becomes 1073741823 of 2147483647. The product is taken in double because in int64_t it could
    // overflow.
    if (maximo > kLimite) {
        posicao = static_cast<int64_t>(static_cast<double>(posicao) * kLimite / static_cast<double>(maximo));
        maximo = kLimite;
    }
    // The upper limit goes first, so that a negative maximum, which drags the position below zero,
    // is still corrected to 0 by the next test.
    if (posicao > maximo) posicao = maximo;
    if (posicao < 0) posicao = 0;
    // The maximum is set before the value because QProgressBar ignores a value outside its current
    // range.
    widget->setMaximum(static_cast<int>(maximo < 0 ? 0 : maximo));
    widget->setValue(static_cast<int>(posicao));
    rotulo->setText(Q(barra.rotulo));
}

}  // namespace

void GravaArquivoLogTexto(const std::string& arquivo, const std::string& texto) {
    try {
        if (arquivo.empty()) return;
        // Binary mode writes the line ends just as the text holds them, and "w" drops the earlier
        // content, so each call must bring the whole text.
        std::FILE* f = std::fopen(arquivo.c_str(), "wb");
        if (!f) return;
        const std::string bytes = Utf8ParaWin1252(texto);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    } catch (...) {
    }
}

TForm_Principal::TForm_Principal(AplicacaoQt& aplicacao, const std::vector<std::string>& argumentos)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      argumentos_(argumentos) {
    setObjectName("Form_Principal");
    setWindowTitle(QString::fromUtf8("Zel backup - Executar Tarefa"));
    setFixedSize(800, 503);

    LabelTarefa = new QLabel(QString::fromUtf8("Tarefa"), this);
    LabelTarefa->setObjectName("LabelTarefa");
    LabelTarefa->setGeometry(8, 6, 200, 16);
    EditTarefa = new QLineEdit(this);
    EditTarefa->setObjectName("EditTarefa");
    EditTarefa->setReadOnly(true);
    EditTarefa->setGeometry(8, 24, 784, 24);

    LabelLog = new QLabel(QString::fromUtf8("Log"), this);
    LabelLog->setObjectName("LabelLog");
    LabelLog->setGeometry(8, 54, 200, 16);
    MemoLog = new QPlainTextEdit(this);
    MemoLog->setObjectName("MemoLog");
    MemoLog->setReadOnly(true);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLog->setGeometry(8, 72, 784, 322);

    ProgressBarItem = new QProgressBar(this);
    ProgressBarItem->setObjectName("ProgressBarItem");
    ProgressBarItem->setTextVisible(false);
    ProgressBarItem->setGeometry(8, 402, 784, 22);
    // The label is a child of the bar and covers all of it, so the run's own caption is drawn over
    // the bar, whose built-in text is off.
    LabelProgressBarItem = new QLabel("0%", ProgressBarItem);
    LabelProgressBarItem->setObjectName("LabelProgressBarItem");
    LabelProgressBarItem->setAlignment(Qt::AlignCenter);
    LabelProgressBarItem->setGeometry(0, 0, 784, 22);

    ProgressBarGeral = new QProgressBar(this);
    ProgressBarGeral->setObjectName("ProgressBarGeral");
    ProgressBarGeral->setTextVisible(false);
    ProgressBarGeral->setGeometry(8, 430, 784, 22);
    LabelProgressbarGeral = new QLabel("0%", ProgressBarGeral);
    LabelProgressbarGeral->setObjectName("LabelProgressbarGeral");
    LabelProgressbarGeral->setAlignment(Qt::AlignCenter);
    LabelProgressbarGeral->setGeometry(0, 0, 784, 22);

    SpeedButtonFechar = new QPushButton(QString::fromUtf8("Fechar"), this);
    SpeedButtonFechar->setObjectName("SpeedButtonFechar");
    SpeedButtonFechar->setGeometry(672, 462, 120, 32);
    connect(SpeedButtonFechar, &QPushButton::clicked, this, &TForm_Principal::SpeedButtonFecharClick);

    TimerEncerrar = new QTimer(this);
    TimerEncerrar->setObjectName("TimerEncerrar");
    TimerEncerrar->setInterval(kIntervaloEncerrarMs);
    connect(TimerEncerrar, &QTimer::timeout, this, &TForm_Principal::TimerEncerrarTimer);

    MostraBarras();
    // Comes last because FormCreate changes the interval of TimerEncerrar, which must exist by
    // then.
    FormCreate(aplicacao);
}

// Covers a window destroyed without a close event; after a normal close this is a second pass over
// the same list.
TForm_Principal::~TForm_Principal() { DeletaTudo(); }

void TForm_Principal::FormCreate(AplicacaoQt& aplicacao) {
    // The callback holds this window's address, so it must not be called once the window is
    // destroyed.
    aplicacao.aoExcecao = [this](const std::string& mensagem) { OnException(mensagem); };

    AplicaVersaoPendente(argumentos_);

    DefineFormatoBrasileiro();
    ArquivoLogTexto = PastaPrograma() + kPastaLogs + "/" + CarimboTempo(std::chrono::system_clock::now()) + ".txt";

    // The installation settings, read once: the run gets them through its context.
    try {
        const Configuracao configuracao = Configuracao::Carrega(PastaPrograma());
        senhaBanco_ = configuracao.SenhaBanco();
        ajustes_ = configuracao.Ajustes();
        DefineAcessoExcecoes(AcessoApiDe(ajustes_));
        DefineDMConexao(std::make_unique<TDMConexao>(PastaPrograma(), senhaBanco_));
    } catch (const std::exception& e) {
        // A failure is kept rather than thrown: FormShow finds the text non-empty and refuses to
        // run. Line breaks become spaces so the message fits one log line, and the settings go
        // back to their defaults in case the failure came after they were assigned.
        erroConfiguracao_ = TrocaQuebrasPorEspaco(e.what());
        ajustes_ = {};
    }
    escalaEsperas_ = ajustes_.escalaEsperas;
    // The scale shortens or stretches the tick, not the count shown: at 0.5 a tick lasts 500 ms
    // and the button still counts from 30.
    TimerEncerrar->setInterval(static_cast<int>(kIntervaloEncerrarMs * escalaEsperas_));
}

// A missing argument reads as empty text, so callers need no check on how many were given.
std::string TForm_Principal::Argumento(size_t posicao) const {
    return posicao < argumentos_.size() ? argumentos_[posicao] : "";
}

void TForm_Principal::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // Qt sends further show events when a window is hidden and shown again; without this flag the
    // run would start a second time.
    if (mostrado_) return;
    mostrado_ = true;
    // Runs once the window is on screen.
    QTimer::singleShot(0, this, &TForm_Principal::FormShow);
}

void TForm_Principal::FormShow() {
    const std::string pasta = PastaPrograma();
    // The countdown below must start whatever happens here, or the program would never end.
    const auto trabalho = [&] {
        // Set before the checks so that each early return below leaves this code; a completed call
        // to ExecutaTarefasListadas replaces it.
        codigoSaida_ = kSaidaNaoIniciou;
        if (!QFile::exists(Q(pasta + kArquivoBancoPrincipal))) {
            FalhaInicio("Banco de dados não encontrado: " + pasta + kArquivoBancoPrincipal);
            return;
        }
        DefineTitulo("Zel Backup Pró - Executar Backup");
        SpeedButtonFechar->setEnabled(false);
        ArgumentosExecucao argumentos{Argumento(1), Argumento(2), Argumento(3), Argumento(4)};
        if (argumentos.ids.empty()) {
            EditTarefa->setText(QString::fromUtf8("Nenhuma tarefa informada."));
            EscreveErroPadrao("Nenhuma tarefa informada.");
            return;
        }
        if (!erroConfiguracao_.empty()) {
            const std::string linha = "Erro ao ler as configurações da instalação (" +
                                      std::string(Configuracao::kNomeArquivo) + "): " + erroConfiguracao_;
            AdicionaLinha(linha);
            FalhaInicio(linha);
            encerraSemContagem_ = true;  // nothing to read on a window that cannot run anything
            return;
        }
        EsperaReal espera(escalaEsperas_);
        // The window itself is the panel, so log lines and bar changes of the run land directly in
        // this object.
        ContextoExecucao contexto{*this, DMConexao(), espera, relogio_, pasta, senhaBanco_, argumentos, ajustes_};
        codigoSaida_ = ExecutaTarefasListadas(contexto, ListaArquivosTemp_,
                                              [this](const std::string& nome) { EditTarefa->setText(Q(nome)); });
    };
    try {
        trabalho();
    } catch (const std::exception& e) {
        codigoSaida_ = kSaidaNaoIniciou;
        FalhaInicio(e.what());
    } catch (...) {
        codigoSaida_ = kSaidaNaoIniciou;
        FalhaInicio("Exceção desconhecida.");
    }

    // Kept apart from the run's own try block: a failure while restoring the window must not
    // prevent the countdown below.
    try {
        SpeedButtonFechar->setEnabled(true);
        RolaParaFim();
        MemoLog->setFocus();
        ProcessaMensagens();
    } catch (...) {
    }

    // The live log copy is of use only during the run.
    QFile::remove(Q(ArquivoLogTexto));
    if (encerraSemContagem_) {
        QTimer::singleShot(0, this, &TForm_Principal::Encerra);
        return;
    }
    ContadorEncerrar = kPassosEncerrar;
    TimerEncerrar->start();
}

void TForm_Principal::FalhaInicio(const std::string& motivo) {
    EscreveErroPadrao(motivo);
    OnException(motivo);
}

// The test comes before the decrement, so "Fechar (0)" stays visible for one whole tick before the
// window closes.
void TForm_Principal::TimerEncerrarTimer() {
    if (ContadorEncerrar != 0) {
        --ContadorEncerrar;
        SpeedButtonFechar->setText(Q("Fechar (" + std::to_string(ContadorEncerrar) + ")"));
        return;
    }
    TimerEncerrar->stop();
    Encerra();
}

void TForm_Principal::SpeedButtonFecharClick() { Encerra(); }

// close() goes through closeEvent and its clean-up first; quit() then ends the event loop.
void TForm_Principal::Encerra() {
    close();
    QCoreApplication::quit();
}

void TForm_Principal::closeEvent(QCloseEvent* evento) {
    FormClose();
    evento->accept();
}

void TForm_Principal::FormClose() {
    try {
        DeletaTudo();
        QFile::remove(Q(ArquivoLogTexto));
    } catch (...) {
    }
}

// Called from the destructor too, where an escaping exception would end the program, so errors are
// reported here instead.
void TForm_Principal::DeletaTudo() {
    try {
        DeletaArquivosTemp(ListaArquivosTemp_);
    } catch (const std::exception& e) {
        FuncaoOnException(e, "DeletaTudo");
    }
}

// Called from the catch blocks of FormShow: if a failed log write threw from there, the countdown
// would not start.
void TForm_Principal::OnException(const std::string& mensagem) {
    try {
        RegistraExcecaoPrograma(mensagem);
    } catch (...) {
    }
}

void TForm_Principal::AoMudarLog() {
    const auto& linhas = Linhas();
    // Fewer lines than already shown means the log was emptied, so the memo starts again from the
    // first line.
    if (linhas.size() < linhasMostradas_) {
        MemoLog->clear();
        linhasMostradas_ = 0;
    }
    // Appends just the lines not yet shown: with 5 shown and 7 in the log, indexes 5 and 6 are
    // added.
    for (; linhasMostradas_ < linhas.size(); ++linhasMostradas_) MemoLog->appendPlainText(Q(linhas[linhasMostradas_]));
    // MemoLogChange: the live copy of the run log.
    GravaArquivoLogTexto(ArquivoLogTexto, TextoLog());
}

void TForm_Principal::AoMudarTitulo() { setWindowTitle(Q(Titulo())); }

// Called from the constructor and ProcessaMensagens, so a changed bar appears at the next
// ProcessaMensagens.
void TForm_Principal::MostraBarras() {
    MostraBarra(BarraItem, ProgressBarItem, LabelProgressBarItem);
    MostraBarra(BarraGeral, ProgressBarGeral, LabelProgressbarGeral);
}

void TForm_Principal::RolaParaFim() {
    MemoLog->verticalScrollBar()->setValue(MemoLog->verticalScrollBar()->maximum());
}

// The run occupies the window's thread, so pending repaints, clicks and timers are handled inside
// this call.
void TForm_Principal::ProcessaMensagens() {
    MostraBarras();
    QCoreApplication::processEvents();
}

}  // namespace zel
