#pragma once
// Tab "OneDrive" of the destinations: a stored OneDrive account and a folder per row.
// For now the rows are listed and kept as they are through a save.
#include <memory>

#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaDestinosOneDrive;
}

namespace zel {

class PaginaDestinosOneDrive : public PaginaTarefa {
public:
    PaginaDestinosOneDrive(ContextoEditor& contexto, QWidget* pai);
    ~PaginaDestinosOneDrive() override;

private:
    std::unique_ptr<Ui::PaginaDestinosOneDrive> ui_;
};

}  // namespace zel
