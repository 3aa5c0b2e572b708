#pragma once
// The runner's only window: the run log, the task's name, the two progress bars and the close button with its
// countdown. The whole run happens in its show handler.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/seams.h"
#include "shared/settings.h"
#include "shared_qt/aplicacao_qt.h"
#include "task_runner/executa_tarefa.h"
#include "task_runner/painel_execucao.h"

namespace zel {

// Rewrites the file with the text in Windows-1252; errors are ignored and the folder is never created.
void GravaArquivoLogTexto(const std::string& arquivo, const std::string& texto);

class TForm_Principal : public QWidget, public PainelExecucao {
    Q_OBJECT
public:
    // argumentos: the command line as the program received it (argv[0] first).
    TForm_Principal(AplicacaoQt& aplicacao, const std::vector<std::string>& argumentos);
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

    void OnException(const std::string& mensagem);
    void DeletaTudo();
    // 0 for a run without errors, else kSaidaComErros or kSaidaNaoIniciou.
    int CodigoSaida() const { return codigoSaida_; }

    void RolaParaFim() override;
    void ProcessaMensagens() override;

protected:
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    void AoMudarLog() override;
    void AoMudarTitulo() override;

private:
    void FormCreate(AplicacaoQt& aplicacao);
    void FormShow();
    void FormClose();
    void TimerEncerrarTimer();
    void SpeedButtonFecharClick();
    void Encerra();
    // A reason nothing can run: standard error and the exception log.
    void FalhaInicio(const std::string& motivo);
    void MostraBarras();
    std::string Argumento(size_t posicao) const;

    std::vector<std::string> argumentos_;
    ListaArquivosTemp ListaArquivosTemp_;
    std::string ArquivoLogTexto;
    int ContadorEncerrar = 0;
    std::string erroConfiguracao_;
    std::string senhaBanco_;
    AjustesInstalacao ajustes_;
    double escalaEsperas_ = 1.0;
    RelogioSistema relogio_;
    size_t linhasMostradas_ = 0;
    bool mostrado_ = false;
    int codigoSaida_ = 0;
    bool encerraSemContagem_ = false;
};

}  // namespace zel
