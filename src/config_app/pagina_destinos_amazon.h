#pragma once
// Tab "Amazon" of the destinations: a stored Amazon S3 account (its bucket) and a folder per row.
// For now the rows are listed and kept as they are through a save.
#include <memory>

#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaDestinosAmazon;
}

namespace zel {

class PaginaDestinosAmazon : public PaginaTarefa {
public:
    PaginaDestinosAmazon(ContextoEditor& contexto, QWidget* pai);
    ~PaginaDestinosAmazon() override;

private:
    std::unique_ptr<Ui::PaginaDestinosAmazon> ui_;
};

}  // namespace zel
