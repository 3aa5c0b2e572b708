#pragma once
// The updater's only window: a read-only log of the work, closed ten seconds after it.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace zel {

// Application that hands exceptions escaping an event handler to the installed handler.
class AplicacaoAtualizar : public QApplication {
public:
    AplicacaoAtualizar(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receptor, QEvent* evento) override;
    std::function<void(const std::string&)> aoExcecao;
};

class TFormAtualizar : public QWidget {
    Q_OBJECT
public:
    // argumentos: the command line as the program received it (argv[0] first).
    TFormAtualizar(AplicacaoAtualizar& aplicacao, const std::vector<std::string>& argumentos);

    QPlainTextEdit* Memo = nullptr;
    QTimer* TimerTerminate = nullptr;

    void OnException(const std::string& mensagem);

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void FormCreate(AplicacaoAtualizar& aplicacao);
    void FormShow();
    void TimerTerminateTimer();
    void AdicionaLinha(const std::string& texto);
    void Publica(const std::string& texto);

    std::vector<std::string> argumentos_;
    QString legenda_;
    bool mostrado_ = false;
};

}  // namespace zel
