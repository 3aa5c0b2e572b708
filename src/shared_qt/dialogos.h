#pragma once
// Every message box of the windowed programs goes through Dialogos(): Portuguese titles and button captions,
// and a seam tests replace with a script. TTraducao::ChangeValues installs the Portuguese standard captions.
#include <QString>
#include <string>
#include <utility>

#include "shared/web_api.h"

class QWidget;

namespace zel {

class TTraducao {
public:
    // Portuguese captions for the standard buttons of every dialog shown afterwards (call once, after the
    // application exists, before any window).
    static void ChangeValues();
    // The caption that replaces a standard one ("&Yes" -> "&Sim"); unknown captions come back unchanged.
    static QString Traduz(const QString& legenda);
};

enum class TipoDialogo { Informacao, Alerta, Erro, Confirmacao };

// "Informação", "Alerta", "Erro", "Confirmação".
QString TituloDialogo(TipoDialogo tipo);

class Dialogos {
public:
    virtual ~Dialogos() = default;
    // A plain message box with the message alone and an OK button.
    virtual void Mensagem(QWidget* pai, const std::string& texto, TipoDialogo tipo = TipoDialogo::Informacao) = 0;
    // Yes and No; true for Yes.
    virtual bool Pergunta(QWidget* pai, const std::string& texto) = 0;
    // The error window (TFormMensagemErro): formulario names the window, titulo replaces the top label when not
    // empty, mostraEnvio shows the box that sends the error to the vendor's service.
    virtual void Erro(QWidget* pai, const std::string& formulario, const std::string& titulo,
                      const std::string& mensagem, bool mostraEnvio) = 0;
};

// The message boxes of the platform, each over the window it belongs to (JanelaDona).
class DialogosQt : public Dialogos {
public:
    // api: where the error window posts the errors the user chooses to send (empty: nowhere).
    explicit DialogosQt(AcessoApi api = {}) : api_(std::move(api)) {}
    void Mensagem(QWidget* pai, const std::string& texto, TipoDialogo tipo) override;
    bool Pergunta(QWidget* pai, const std::string& texto) override;
    void Erro(QWidget* pai, const std::string& formulario, const std::string& titulo, const std::string& mensagem,
              bool mostraEnvio) override;

private:
    AcessoApi api_;
};

// The process's dialogs (DialogosQt unless replaced; the caller keeps ownership, nullptr goes back).
Dialogos& DialogosAtuais();
void DefineDialogos(Dialogos* dialogos);

inline constexpr const char* kTituloErroInesperado = "Desculpe, um erro inesperado ocorreu!";

}  // namespace zel
