#pragma once
// Tab "Google Drive" of the destinations: a stored Google account and a folder per row.
// For now the rows are listed and kept as they are through a save.
#include <memory>

#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaDestinosGDrive;
}

namespace zel {

class PaginaDestinosGDrive : public PaginaTarefa {
public:
    PaginaDestinosGDrive(ContextoEditor& contexto, QWidget* pai);
    ~PaginaDestinosGDrive() override;

private:
    std::unique_ptr<Ui::PaginaDestinosGDrive> ui_;
};

}  // namespace zel
