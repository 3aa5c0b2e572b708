#pragma once
// Tab "Zel Backup" of the destinations: the maker's own cloud storage on or off for the task (one row at most).
// For now the box shows whether the task sends there and the row is kept as it is through a save; turning it on
// and off (with its account check) comes with the cloud destinations' work.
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

private:
    std::unique_ptr<Ui::PaginaDestinosZelBackup> ui_;
};

}  // namespace zel
