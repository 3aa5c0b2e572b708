#pragma once
// The runner's only window: the run log, the task's name, the two progress bars and the close button with its
// countdown. The widgets come from form_principal_runner.ui; the tasks run on a worker thread once the window is shown,
// and the window follows them through the queued signals of its run panel.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/seams.h"
#include "platform/system.h"
#include "shared/settings.h"
#include "shared_qt/aplicacao_qt.h"
#include "task_runner/executa_tarefa.h"
#include "task_runner/painel_janela.h"
#include "task_runner/remocao_adiada.h"

namespace Ui {
class TForm_Principal;
}

namespace zel {

// The task loop that the window runs on its worker: ExecutaTarefasListadas (tests give their own); it returns
// the exit code.
using ExecutorTarefas = std::function<int(ContextoExecucao&, ListaArquivosTemp&,
                                          const std::function<void(const std::string&)>&)>;

class TForm_Principal : public QWidget {
    Q_OBJECT
public:
    // argumentos: the command line as the program received it (argv[0] first); pastaPrograma ends with "/".
    TForm_Principal(AplicacaoQt& aplicacao, const std::vector<std::string>& argumentos,
                    std::string pastaPrograma = PastaPrograma(), ExecutorTarefas executor = ExecutaTarefasListadas);
    // Waits for a run still going before the clean-up.
    ~TForm_Principal() override;

    QLabel* LabelTarefa = nullptr;
    QLineEdit* EditTarefa = nullptr;
    QLabel* LabelLog = nullptr;
    QPlainTextEdit* MemoLog = nullptr;
    QProgressBar* ProgressBarItem = nullptr;
    QLabel* LabelProgressBarItem = nullptr;
    QProgressBar* ProgressBarGeral = nullptr;
    QLabel* LabelProgressbarGeral = nullptr;
    QPushButton* SpeedButtonFechar = nullptr;
    QTimer* TimerEncerrar = nullptr;

    // What the run writes to (from the worker thread).
    PainelJanela& Painel() { return painel_; }
    // From the start of the run until the window has taken its end.
    bool EmExecucao() const { return emExecucao_; }

    void OnException(const std::string& mensagem);
    void DeletaTudo();
    // 0 for a run without errors, else kSaidaComErros or kSaidaNaoIniciou.
    int CodigoSaida() const { return codigoSaida_; }

protected:
    void showEvent(QShowEvent* evento) override;
    // During a run the close waits: the window closes, and the run's files are removed, once the run has ended.
    void closeEvent(QCloseEvent* evento) override;

private:
    void FormCreate(AplicacaoQt& aplicacao);
    void FormShow();
    // The worker's part of FormShow: load the tasks and run them.
    void ExecutaTarefas();
    // The end of FormShow, back on the window's thread: close button, focus and countdown.
    void FimExecucao();
    void FormClose();
    void TimerEncerrarTimer();
    void SpeedButtonFecharClick();
    void Encerra();
    // A reason nothing can run: standard error and the exception log.
    void FalhaInicio(const std::string& motivo);
    void MostraBarras(const BarraProgresso& item, const BarraProgresso& geral);
    void AdicionaLinhasMemo(const QStringList& linhas);
    void RolaParaFim();
    std::string Argumento(size_t posicao) const;

    std::unique_ptr<Ui::TForm_Principal> ui_;
    std::vector<std::string> argumentos_;
    std::string pastaPrograma_;
    ExecutorTarefas executor_;
    RelogioSistema relogio_;
    PainelJanela painel_;
    ListaArquivosTemp ListaArquivosTemp_;
    // Work folders the runs left to remove; waited for when the window closes.
    RemocaoAdiada remocao_;
    std::string ArquivoLogTexto;
    int ContadorEncerrar = 0;
    std::string erroConfiguracao_;
    std::string senhaBanco_;
    AjustesInstalacao ajustes_;
    double escalaEsperas_ = 1.0;
    QThread* trabalhador_ = nullptr;
    bool emExecucao_ = false;
    bool fecharAoTerminar_ = false;
    bool mostrado_ = false;
    int codigoSaida_ = 0;
    bool encerraSemContagem_ = false;
};

}  // namespace zel
