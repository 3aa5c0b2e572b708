#pragma once
// "ZelBackup - Instalar Serviço": installs the scheduler service under the system account or a local user.
#include <QDialog>
#include <memory>

#include "platform/controle_servico.h"

namespace Ui {
class TForm_InstalaServico;
}

namespace zel {

class TForm_InstalaServico : public QDialog {
    Q_OBJECT
public:
    TForm_InstalaServico(ServiceControl& servico, QWidget* pai = nullptr);
    ~TForm_InstalaServico() override;
    Ui::TForm_InstalaServico* ui() const { return ui_.get(); }
    void SpeedButtonInstalarClick();
    bool Ocupado() const { return ocupado_; }

private:
    std::unique_ptr<Ui::TForm_InstalaServico> ui_;
    ServiceControl& servico_;
    bool ocupado_ = false;
};

}  // namespace zel
