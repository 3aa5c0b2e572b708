#pragma once
// Tab "Dropbox" of the destinations: a stored Dropbox account and a folder per row.
// For now the rows are listed and kept as they are through a save.
#include <memory>

#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaDestinosDropbox;
}

namespace zel {

class PaginaDestinosDropbox : public PaginaTarefa {
public:
    PaginaDestinosDropbox(ContextoEditor& contexto, QWidget* pai);
    ~PaginaDestinosDropbox() override;

private:
    std::unique_ptr<Ui::PaginaDestinosDropbox> ui_;
};

}  // namespace zel
