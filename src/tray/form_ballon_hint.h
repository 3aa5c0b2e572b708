#pragma once
// TFormBallonHint: one notification window, a small frame at the bottom right of the screen with the picture of
// its kind, a title, the text and a close box. It closes by itself after its time, when closed, or when its text
// is clicked, and is deleted once closed.
#include <QFrame>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TFormBallonHint;
}

namespace zel {

class TFormBallonHint : public QFrame {
    Q_OBJECT
public:
    // Tipo: TipoNotificacao; Titulo and Mensagem are shown as plain text; Url: the action address (empty: none);
    // duracao_milisegundos > 0: the window closes by itself after that time.
    TFormBallonHint(int Tipo, const std::string& Titulo, const std::string& Mensagem, const std::string& Url,
                    int duracao_milisegundos, QWidget* pai = nullptr);
    ~TFormBallonHint() override;

    Ui::TFormBallonHint* ui() const { return ui_.get(); }
    QTimer* Timer = nullptr;
    std::string url_acao;
    int TipoExecucao = 0;

    // What a click on the text does with a non-empty url_acao (the installer download window).
    std::function<void(const std::string& url)> abreAtualizacao;

    void LabelMensagemClick();
    // Sizes the window: 334 pixels wide, or as wide as its whole title (up to larguraMaxima), and as tall as its
    // text needs at that width.
    void AjustaTamanho(int larguraMaxima);

signals:
    void fechada();

protected:
    void closeEvent(QCloseEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    std::unique_ptr<Ui::TFormBallonHint> ui_;
    bool fechada_ = false;
};

}  // namespace zel
