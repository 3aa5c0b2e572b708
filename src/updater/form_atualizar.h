#pragma once
// The updater's only window: a read-only log of the work, closed ten seconds after it.
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "shared/settings.h"
#include "shared_qt/aplicacao_qt.h"

namespace zel {

class TFormAtualizar : public QWidget {
    Q_OBJECT
public:
    // argumentos: the command line as the program received it (argv[0] first).
    TFormAtualizar(AplicacaoQt& aplicacao, const std::vector<std::string>& argumentos);

    QPlainTextEdit* Memo = nullptr;
    QTimer* TimerTerminate = nullptr;

    void OnException(const std::string& mensagem);

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void FormCreate(AplicacaoQt& aplicacao);
    void FormShow();
    void TimerTerminateTimer();
    void AdicionaLinha(const std::string& texto);
    void Publica(const std::string& texto);
    // Reads the installation settings (creating the file first when cria is set); throws ErroConfiguracao.
    void LeConfiguracao(bool cria);

    std::vector<std::string> argumentos_;
    bool configuracaoLida_ = false;
    std::string senhaBanco_;
    AjustesInstalacao ajustes_;
    QString legenda_;
    bool mostrado_ = false;
};

}  // namespace zel
