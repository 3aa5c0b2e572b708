#pragma once
// "Selecionar Banco": the databases of a server, one chosen or several ticked.
#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class TForm_TarefaSelecionaBanco;
}

namespace zel {

class TForm_TarefaSelecionaBanco : public QDialog {
public:
    explicit TForm_TarefaSelecionaBanco(QWidget* pai = nullptr);
    ~TForm_TarefaSelecionaBanco() override;

    Ui::TForm_TarefaSelecionaBanco* ui() const { return ui_.get(); }
    // Check boxes on (several names ticked, the default) or off (one name selected). Call before adding names.
    void DefineMarcacao(bool marcacao);
    // Adds a name to the sorted list, ticked or not.
    void AdicionaBanco(const std::string& nome, bool marcado = false);

    // The ticked names in list order joined by ",", or the selected name; empty when cancelled.
    std::string banco;

    void SpeedButtonOkClick();

private:
    void Conta();

    std::unique_ptr<Ui::TForm_TarefaSelecionaBanco> ui_;
    bool marcacao_ = true;
};

}  // namespace zel
