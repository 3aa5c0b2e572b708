#pragma once
// Tab "OneDrive" of the destinations: a stored OneDrive account and a folder per row.
#include <memory>

#include "config_app/pagina_destinos_conta.h"

namespace Ui {
class PaginaDestinosOneDrive;
}

namespace zel {

class PaginaDestinosOneDrive : public PaginaDestinosConta {
public:
    PaginaDestinosOneDrive(ContextoEditor& contexto, QWidget* pai);
    ~PaginaDestinosOneDrive() override;

private:
    std::unique_ptr<Ui::PaginaDestinosOneDrive> ui_;
};

}  // namespace zel
