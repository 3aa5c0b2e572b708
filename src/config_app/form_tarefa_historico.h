#pragma once
// "Histórico da Tarefa": one run's full log, with the button that deletes it.
#include <QDialog>
#include <memory>

namespace Ui {
class TForm_TarefaHistorico;
}

namespace zel {

class TDMConexao;

class TForm_TarefaHistorico : public QDialog {
    Q_OBJECT
public:
    TForm_TarefaHistorico(TDMConexao& modulo, int id_log, QWidget* pai = nullptr);
    ~TForm_TarefaHistorico() override;
    Ui::TForm_TarefaHistorico* ui() const { return ui_.get(); }
    const int id_tarefa_log;
    bool Excluido() const { return excluido_; }
    void FormShow();
    void SpeedButtonExcluirClick();

protected:
    void showEvent(QShowEvent* evento) override;

private:
    std::unique_ptr<Ui::TForm_TarefaHistorico> ui_;
    TDMConexao& modulo_;
    bool excluido_ = false;
    bool mostrado_ = false;
};

}  // namespace zel
