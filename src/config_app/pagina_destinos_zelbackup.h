#pragma once
// Tab "Zel Backup" of the destinations: the maker's own cloud storage on or off for the task (one row at most).
// Ticking the box asks the vendor service for the computer's storage (cloud/getbucket) before the row is written.
#include <memory>

#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaDestinosZelBackup;
}

namespace zel {

class PaginaDestinosZelBackup : public PaginaTarefa {
public:
    PaginaDestinosZelBackup(ContextoEditor& contexto, QWidget* pai);
    ~PaginaDestinosZelBackup() override;

    void Mostra(DadosTarefa& copia) override;
    void CheckBoxDestinosZelBackupChange(bool marcado);
    bool Validando() const { return validando_; }

private:
    void RemoveLinhas();
    void Desmarca();

    std::unique_ptr<Ui::PaginaDestinosZelBackup> ui_;
    bool validando_ = false;
};

}  // namespace zel
