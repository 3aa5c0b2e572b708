#pragma once
// The login window asked at start when a user is stored in the options row.
#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class TForm_Login;
}

namespace zel {

class TDMConexao;

class TForm_Login : public QDialog {
    Q_OBJECT
public:
    TForm_Login(TDMConexao& modulo, QWidget* pai = nullptr);
    ~TForm_Login() override;
    Ui::TForm_Login* ui() const { return ui_.get(); }
    const std::string& UsuarioLogado() const { return usuario_; }
    void SpeedButtonOkClick();

protected:
    void keyPressEvent(class QKeyEvent* evento) override;

private:
    std::unique_ptr<Ui::TForm_Login> ui_;
    TDMConexao& modulo_;
    std::string usuario_;
};

// Shows the login modally; the user name, empty when the login did not succeed.
std::string LoginUsuario(TDMConexao& modulo, QWidget* pai);

}  // namespace zel
