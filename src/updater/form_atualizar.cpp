#include "updater/form_atualizar.h"

#include <QCloseEvent>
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
#include "platform/controle_servico.h"
#include "updater/atualiza_banco.h"

namespace zel {
namespace {

constexpr int kTempoEncerramentoMs = 10000;
constexpr const char* kParametrosInvalidos = "Parâmetros inválidos, atualização abortada.";
constexpr const char* kSucesso = "Banco atualizado com sucesso.";

// The memo of the worker: every change goes to the window as a queued call carrying a copy.
class MemoJanela : public MemoGravado {
public:
    MemoJanela(QObject* janela, std::function<void(const std::string&)> adiciona,
               std::function<void(const std::string&)> trocaUltima, std::function<void(const std::string&)> titulo)
        : janela_(janela), adiciona_(std::move(adiciona)), trocaUltima_(std::move(trocaUltima)),
          titulo_(std::move(titulo)) {}
    void Adiciona(const std::string& linha) override {
        MemoGravado::Adiciona(linha);
        Envia(adiciona_, linha);
    }
    void TrocaUltima(const std::string& linha) override {
        MemoGravado::TrocaUltima(linha);
        Envia(trocaUltima_, linha);
    }
    void Titulo(const std::string& texto) override {
        MemoGravado::Titulo(texto);
        Envia(titulo_, texto);
    }

private:
    void Envia(const std::function<void(const std::string&)>& destino, const std::string& texto) {
        QMetaObject::invokeMethod(janela_, [destino, texto] { destino(texto); }, Qt::QueuedConnection);
    }
    QObject* janela_;
    std::function<void(const std::string&)> adiciona_, trocaUltima_, titulo_;
};

}  // namespace

TFormAtualizar::TFormAtualizar(AplicacaoQt& aplicacao, const std::vector<std::string>& argumentos,
                               Procedimento procedimento)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      argumentos_(argumentos), procedimento_(std::move(procedimento)) {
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
                    std::fprintf(stderr, "%s\n", erroPasta.c_str());
                }
            } catch (const ErroConfiguracao& e) {
                texto = e.what();
            }
            Publica(texto);
        } else if (modo == "X") {
            IniciaAtualizacao();
            return;
        } else {
            Publica(kParametrosInvalidos);
        }
    } catch (...) {
    }
    EncerraEmDezSegundos();
}

void TFormAtualizar::EncerraEmDezSegundos() {
    QCoreApplication::processEvents();
    TimerTerminate->setInterval(static_cast<int>(kTempoEncerramentoMs * ajustes_.escalaEsperas));
    TimerTerminate->start();
}

void TFormAtualizar::IniciaAtualizacao() {
    auto memo = std::make_shared<MemoJanela>(
        this, [this](const std::string& linha) { Memo->appendPlainText(ParaQString(linha)); Memo->ensureCursorVisible(); },
        [this](const std::string& linha) { TrocaUltimaLinha(linha); },
        [this](const std::string& texto) { MostraTitulo(texto); });
    if (!procedimento_) {
        procedimento_ = [pasta = PastaPrograma(), ajustes = ajustes_](MemoAtualizacao& destino) {
            EsperaReal espera(ajustes.escalaEsperas);
            RelogioSistema relogio;
            DependenciasAtualizacao d{pasta, AcessoApiDe(ajustes), ajustes.editorChavePublica, ControleServico(),
                                      espera, relogio, {}, {}};
            return ProcurarAtualizacoes(d, destino);
        };
    }
    auto falhou = std::make_shared<bool>(false);
    trabalho_ = QThread::create([memo, falhou, procedimento = procedimento_] {
        try {
            *falhou = procedimento(*memo);
        } catch (...) {
            *falhou = true;
        }
    });
    connect(trabalho_, &QThread::finished, this, [this, memo, falhou] {
        trabalho_->wait();
        trabalho_->deleteLater();
        trabalho_ = nullptr;
        FimAtualizacao(*falhou, memo->linhas);
    });
    trabalho_->start();
}

void TFormAtualizar::FimAtualizacao(bool falhou, const std::vector<std::string>& linhas) {
    try {
        if (falhou) GravaLogAtualizacao(PastaPrograma(), linhas, std::chrono::system_clock::now());
    } catch (...) {
    }
    if (fecharAoTerminar_) {
        close();
        return;
    }
    EncerraEmDezSegundos();
}

void TFormAtualizar::TrocaUltimaLinha(const std::string& texto) {
    QTextCursor cursor = Memo->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(ParaQString(texto));
    Memo->ensureCursorVisible();
}

void TFormAtualizar::MostraTitulo(const std::string& texto) { setWindowTitle(legenda_ + " - " + ParaQString(texto)); }

void TFormAtualizar::closeEvent(QCloseEvent* evento) {
    // The update's files are never left half in place: the window closes once the work has ended.
    if (trabalho_) {
        fecharAoTerminar_ = true;
        evento->ignore();
        return;
    }
    QWidget::closeEvent(evento);
}

TFormAtualizar::~TFormAtualizar() {
    if (trabalho_) trabalho_->wait();
}

void TFormAtualizar::TimerTerminateTimer() {
    try {
        QCoreApplication::quit();
    } catch (...) {
    }
}

void TFormAtualizar::AdicionaLinha(const std::string& texto) {
    Memo->appendPlainText(ParaQString(FormataDataHora(std::chrono::system_clock::now()) + " " + texto));
    Memo->ensureCursorVisible();
}

void TFormAtualizar::Publica(const std::string& texto) {
    AdicionaLinha(texto);
    std::fwrite(texto.data(), 1, texto.size(), stdout);
    std::fflush(stdout);
}

void TFormAtualizar::OnException(const std::string& mensagem) {
    try {
        RegistraExcecaoPrograma(mensagem);
    } catch (...) {
    }
}

}  // namespace zel
