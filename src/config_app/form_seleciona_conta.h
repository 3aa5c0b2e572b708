#pragma once
// The account pickers of the task editor's cloud tabs: TForm_TarefaSelecionaDestinoDropbox, ...gDrive, ...OneDrive
// and ...Amazon (one class, told apart by the cloud). They list this computer's accounts of the cloud and return
// the one clicked; "Gerenciar Contas" opens the cloud's account window and then closes the picker.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "shared/settings.h"
#include "shared/task_model.h"

namespace Ui {
class TForm_TarefaSelecionaConta;
}

namespace zel {

class TDMConexao;

class TForm_TarefaSelecionaConta : public QDialog {
    Q_OBJECT
public:
    TForm_TarefaSelecionaConta(TDMConexao& modulo, AjustesInstalacao ajustes, Nuvem nuvem, QWidget* pai = nullptr);
    ~TForm_TarefaSelecionaConta() override;
    Ui::TForm_TarefaSelecionaConta* ui() const { return ui_.get(); }

    // The result: the clicked account's key (0: none) and its name (e-mail, or the S3 bucket).
    int id_conta = 0;
    std::string conta;

    // Seam: the cloud's account window (TFormContasNuvem or TFormAmazonContas over this picker).
    std::function<void()> abreContas;

    // Fills the list with this computer's accounts of the cloud, sorted by name, none selected.
    void ListaContas();
    void SpeedButtonOkClick();
    void SpeedButtonCancelarClick();
    void SpeedButtonGerenciarContasClick();

private:
    std::unique_ptr<Ui::TForm_TarefaSelecionaConta> ui_;
    TDMConexao& modulo_;
    Nuvem nuvem_;
};

}  // namespace zel
