#pragma once
// The updater's only window: a read-only log of the work, closed ten seconds after it. The program update (X)
// runs on a worker; the window only shows its lines and title.
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/settings.h"
#include "shared_qt/aplicacao_qt.h"
#include "updater/procurar_atualizacoes.h"

namespace zel {

class TFormAtualizar : public QWidget {
    Q_OBJECT
public:
    // The program update that X runs on the worker (ProcurarAtualizacoes over this program folder unless given);
    // true when it failed.
    using Procedimento = std::function<bool(MemoAtualizacao&)>;

    // argumentos: the command line as the program received it (argv[0] first).
    TFormAtualizar(AplicacaoQt& aplicacao, const std::vector<std::string>& argumentos, Procedimento procedimento = {});

    ~TFormAtualizar() override;

    QPlainTextEdit* Memo = nullptr;
    QTimer* TimerTerminate = nullptr;

    void OnException(const std::string& mensagem);
    // The program update is under way (the window refuses to close until it ends).
    bool Atualizando() const { return trabalho_ != nullptr; }

protected:
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

private:
    void FormCreate(AplicacaoQt& aplicacao);
    void FormShow();
    // Starts ProcurarAtualizacoes on a worker; the work's end saves the log when it failed and arms the timer.
    void IniciaAtualizacao();
    void FimAtualizacao(bool falhou, const std::vector<std::string>& linhas);
    void EncerraEmDezSegundos();
    void TrocaUltimaLinha(const std::string& texto);
    void MostraTitulo(const std::string& texto);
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
    Procedimento procedimento_;
    QThread* trabalho_ = nullptr;
    bool fecharAoTerminar_ = false;
};

}  // namespace zel
