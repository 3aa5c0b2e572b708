/*
 * Runs one job from a small log window and then ends the program. The constructor builds the
 * widgets and calls FormCreate, which hooks exception logging and reads the settings; the first
 * showEvent queues FormShow, which does the work and arms TimerTerminate to quit. "Y" as the first
 * argument migrates the databases, and any other argument is refused. The result goes to the log
 * with a timestamp and to stdout without one, where a calling updater can read it.
 */
#include "updater/form_atualizar.h"

#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <exception>

#include "platform/acesso_grupo.h"
#include "platform/seams.h"
#include "platform/system.h"
#include "shared/formats.h"
#include "shared/program_replacement.h"
#include "shared/settings.h"
#include "shared/web_api.h"
#include "shared_qt/qt_text.h"
#include "shared_qt/window_placement.h"
#include "updater/atualiza_banco.h"

namespace zel {
namespace {

constexpr int kTempoEncerramentoMs = 10000;
constexpr const char* kParametrosInvalidos = "Parâmetros inválidos, atualização abortada.";
// AtualizaBanco in procurar_atualizacoes.cpp compares the trimmed stdout with its own copy of this
// text; changing one side alone makes a good migration count as failed and reverts the update.
constexpr const char* kSucesso = "Banco atualizado com sucesso.";

}  // namespace

TFormAtualizar::TFormAtualizar(AplicacaoQt& aplicacao, const std::vector<std::string>& argumentos)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      argumentos_(argumentos) {
    setObjectName("FormAtualizar");
    setWindowTitle(QString::fromUtf8("ZelBackup - Atualização"));
    setFixedSize(610, 290);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName("Memo");
    Memo->setReadOnly(true);
    Memo->setAccessibleName("Log");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(Memo);

    TimerTerminate = new QTimer(this);
    TimerTerminate->setObjectName("TimerTerminate");
    TimerTerminate->setSingleShot(true);
    TimerTerminate->setInterval(kTempoEncerramentoMs);
    connect(TimerTerminate, &QTimer::timeout, this, &TFormAtualizar::TimerTerminateTimer);
    CentraNaTela(this);

    FormCreate(aplicacao);
}

void TFormAtualizar::FormCreate(AplicacaoQt& aplicacao) {
    AplicaVersaoPendente(argumentos_);

    // The hook captures this, so it may be called only while the window exists.
    aplicacao.aoExcecao = [this](const std::string& mensagem) { OnException(mensagem); };
    DefineFormatoBrasileiro();
    Memo->clear();
    legenda_ = windowTitle();
    // The settings are read once here; "Y" creates the file when it is missing.
    try {
        LeConfiguracao(false);
    } catch (const std::exception&) {
    }
}

// configuracaoLida_ is set last: a read that throws leaves it false, and FormShow then tries again
// with cria set.
void TFormAtualizar::LeConfiguracao(bool cria) {
    const Configuracao configuracao =
        cria ? Configuracao::CarregaOuCria(PastaPrograma()) : Configuracao::Carrega(PastaPrograma());
    senhaBanco_ = configuracao.SenhaBanco();
    ajustes_ = configuracao.Ajustes();
    DefineAcessoExcecoes(AcessoApiDe(ajustes_));
    configuracaoLida_ = true;
}

void TFormAtualizar::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // A window can be shown more than once; the work must run only the first time.
    if (mostrado_) return;
    mostrado_ = true;
    // Runs after the window has been painted.
    QTimer::singleShot(0, this, &TFormAtualizar::FormShow);
}

void TFormAtualizar::FormShow() {
    try {
        const std::string modo = argumentos_.size() > 1 ? argumentos_[1] : "";
        if (modo == "Y") {
            std::string texto;
            try {
                if (!configuracaoLida_) LeConfiguracao(true);
                EsperaReal espera(ajustes_.escalaEsperas);
                std::string Msg;
                AtualizaBancoDados(PastaPrograma(), senhaBanco_, espera, Msg);
                // The folder and what the programs share in it: root and the system's group only.
                AplicaAcessoInstalacao(PastaPrograma());
                texto = Msg.empty() ? kSucesso : Msg;
                // The default temporary root of new installations, writable only by root and the system group.
                std::string erroPasta;
                if (!CriaPastaTemporaria(PastaPrograma(), erroPasta)) {
                    AdicionaLinha(erroPasta);
                    // Kept off stdout, which must carry nothing but the result text.
                    std::fprintf(stderr, "%s\n", erroPasta.c_str());
                }
            } catch (const ErroConfiguracao& e) {
                texto = e.what();
            }
            // An exception other than ErroConfiguracao skips this call, so stdout stays empty and
            // AtualizaBanco reports an unknown error.
            Publica(texto);
        } else {
            // The program update (X) is not part of this build yet: refused like any other argument.
            Publica(kParametrosInvalidos);
        }
    } catch (...) {
    }
    QCoreApplication::processEvents();
    // Reached after failures too, so the program still ends. The scale shortens the wait: 0.1
    // gives 1000 ms instead of 10000.
    TimerTerminate->setInterval(static_cast<int>(kTempoEncerramentoMs * ajustes_.escalaEsperas));
    TimerTerminate->start();
}

void TFormAtualizar::TimerTerminateTimer() {
    try {
        QCoreApplication::quit();
    } catch (...) {
    }
}

void TFormAtualizar::AdicionaLinha(const std::string& texto) {
    Memo->appendPlainText(
        QString::fromStdString(FormataDataHora(std::chrono::system_clock::now()) + " " + texto));
    Memo->ensureCursorVisible();
}

void TFormAtualizar::Publica(const std::string& texto) {
    AdicionaLinha(texto);
    std::fwrite(texto.data(), 1, texto.size(), stdout);
    // Flushed now because the program stays open until the timer fires.
    std::fflush(stdout);
}

void TFormAtualizar::OnException(const std::string& mensagem) {
    try {
        RegistraExcecaoPrograma(mensagem);
    } catch (...) {
    }
}

}  // namespace zel
