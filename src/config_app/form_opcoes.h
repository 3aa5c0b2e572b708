#pragma once
// "Zel Backup - Configurar Aplicação": this computer's options row, the login, the SMTP test and the service.
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <functional>
#include <memory>
#include <string>

#include "platform/controle_servico.h"
#include "shared/settings.h"

namespace Ui {
class TForm_Opcoes;
}

namespace zel {

class PainelAguarde;
class TDMConexao;

class TForm_Opcoes : public QDialog {
    Q_OBJECT
public:
    // ajustes: the e-mail test takes its CA bundle and the vendor's site from them.
    TForm_Opcoes(TDMConexao& modulo, ServiceControl& servico, const AjustesInstalacao& ajustes,
                 QWidget* pai = nullptr);
    ~TForm_Opcoes() override;
    Ui::TForm_Opcoes* ui() const { return ui_.get(); }

    void ListaOpcoes();
    void GravaOpcoes();
    void ObtemStatusSVC();
    void SpeedButtonEmailTestarClick();
    void SpeedButtonEmailLimparClick();
    void ComandoServico(const std::string& comando);  // "start", "stop", "delete"

    bool Ocupado() const { return trabalhos_ > 0; }
    // The service state last shown (0 until read).
    int EstadoServico() const { return estado_; }
    // Seam: the password window (true when it changed or removed the password).
    std::function<bool()> abreAlterarSenha;

    // The first show fits the window to its screen (the page scrolls inside the available height).
    void setVisible(bool visivel) override;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void MostraAguarde(const QString& texto);
    void EscondeAguarde();
    void Termina();

    std::unique_ptr<Ui::TForm_Opcoes> ui_;
    PainelAguarde* aguarde_ = nullptr;

    TDMConexao& modulo_;
    ServiceControl& servico_;
    std::string caCertificados_;
    std::string siteFornecedor_;
    int trabalhos_ = 0;
    int estado_ = 0;
    bool mostrado_ = false;
    bool temEmailSenha_ = false;
    bool temCompactacaoSenha_ = false;
    bool temProxySenha_ = false;
};

}  // namespace zel
