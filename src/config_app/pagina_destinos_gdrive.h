#pragma once
// Tab "Google Drive" of the destinations: a stored Google Drive account and a folder (with its id) per row.
#include <memory>

#include "config_app/pagina_destinos_conta.h"

namespace Ui {
class PaginaDestinosGDrive;
}

namespace zel {

class PaginaDestinosGDrive : public PaginaDestinosConta {
public:
    PaginaDestinosGDrive(ContextoEditor& contexto, QWidget* pai);
    ~PaginaDestinosGDrive() override;

private:
    std::unique_ptr<Ui::PaginaDestinosGDrive> ui_;
};

}  // namespace zel
