#pragma once
// The account windows of the clouds linked through the vendor's site: TFormDropboxContas, TFormGoogleContas and
// TFormOneDriveContas (one class, told apart by the cloud). Linking and unlinking happen in the browser; the window
// copies the site's list into this computer's account table on request and every minute after an add or removal.
#include <QDialog>
#include <QTimer>
#include <memory>
#include <string>

#include "shared/settings.h"
#include "shared/task_model.h"

namespace Ui {
class TFormContasNuvem;
}

namespace zel {

class PainelAguarde;
class TDMConexao;

// Shows the account window of a cloud modally over pai: TFormAmazonContas for S3, TFormContasNuvem for the others.
void GerenciaContas(TDMConexao& modulo, const AjustesInstalacao& ajustes, Nuvem nuvem, QWidget* pai);

class TFormContasNuvem : public QDialog {
    Q_OBJECT
public:
    // nuvem: Dropbox, GoogleDrive or OneDrive.
    TFormContasNuvem(TDMConexao& modulo, AjustesInstalacao ajustes, Nuvem nuvem, QWidget* pai = nullptr);
    ~TFormContasNuvem() override;
    Ui::TFormContasNuvem* ui() const { return ui_.get(); }

    QTimer* TimerSincroniza = nullptr;  // 60 s, on after Incluir or Excluir, off after Atualizar
    bool Sincronizando() const { return sincronizando_; }

    void ListaContas();
    // Handlers (public so tests can drive them like a click or a tick).
    void SpeedButtonIncluirClick();
    void SpeedButtonExcluirClick();
    void SpeedButtonRefreshClick();
    void TimerSincronizaTimer();

protected:
    void showEvent(QShowEvent* evento) override;

private:
    // Runs the sync on a worker; mostra: the wait panel and a message box with the result.
    void Sincroniza(bool mostra);

    std::unique_ptr<Ui::TFormContasNuvem> ui_;
    TDMConexao& modulo_;
    AjustesInstalacao ajustes_;
    Nuvem nuvem_;
    PainelAguarde* aguarde_ = nullptr;
    bool sincronizando_ = false;
    bool mostraResultado_ = false;  // the sync under way ends with its message
    bool mostrado_ = false;
};

}  // namespace zel
