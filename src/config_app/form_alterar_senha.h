/*
 * Declares a modal-style dialog that reports through a public flag whether the password was
 * changed or removed.
 */
#pragma once
// "Alterar Senha": changes or removes the program's login password.
#include <QDialog>
#include <memory>

namespace Ui {
class TForm_AlterarSenha;
}

namespace zel {

class TDMConexao;

class TForm_AlterarSenha : public QDialog {
    Q_OBJECT
public:
    TForm_AlterarSenha(TDMConexao& modulo, QWidget* pai = nullptr);
    ~TForm_AlterarSenha() override;
    Ui::TForm_AlterarSenha* ui() const { return ui_.get(); }
    // Stays false after a cancel, a refusal or a failed change.
    bool alterou = false;
    void SpeedButtonAlterarClick();
    void SpeedButtonRemoverClick();

private:
    std::unique_ptr<Ui::TForm_AlterarSenha> ui_;
    // Held by reference, so the module must outlive the dialog.
    TDMConexao& modulo_;
};

}  // namespace zel
