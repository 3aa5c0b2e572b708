#pragma once
// The error window of the configuration program: where the error arose, its message, and a box that sends
// both to the vendor's service (apiexception/add) when the window is closed with OK.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/web_api.h"

namespace Ui {
class TFormMensagemErro;
}

namespace zel {

class TFormMensagemErro : public QDialog {
    Q_OBJECT
public:
    // api: where the OK button posts the error.
    explicit TFormMensagemErro(const AcessoApi& api, QWidget* pai = nullptr);
    ~TFormMensagemErro() override;

    std::string formulario;
    std::string mensagem_erro;

    // What the OK button posts with (HttpPost to apiexception/add unless replaced).
    std::function<void(const std::vector<std::string>& campos)> envia;

    Ui::TFormMensagemErro* ui() const { return ui_.get(); }
    void SpeedButtonOkClick();

private:
    std::unique_ptr<Ui::TFormMensagemErro> ui_;
    bool enviando_ = false;
};

// The fields apiexception/add receives for an error the user chose to send.
std::vector<std::string> CamposErroUsuario(const std::string& formulario, const std::string& mensagem);

// Fills and shows the window modally; returns when it closes.
void MensagemErro(const AcessoApi& api, QWidget* dono, const std::string& formulario, const std::string& titulo,
                  const std::string& mensagem, bool mostraEnvio);
// Prepares the window without showing it (tests and the modal call share it).
void PreparaMensagemErro(TFormMensagemErro& janela, const std::string& formulario, const std::string& titulo,
                         const std::string& mensagem, bool mostraEnvio);

}  // namespace zel
