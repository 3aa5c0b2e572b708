#pragma once
// Tab "Banco de Dados" of the sources: the task's database sources.
// For now the rows are listed and kept as they are through a save.
#include <memory>

#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaOrigensBanco;
}

namespace zel {

class PaginaOrigensBanco : public PaginaTarefa {
public:
    PaginaOrigensBanco(ContextoEditor& contexto, QWidget* pai);
    ~PaginaOrigensBanco() override;

private:
    std::unique_ptr<Ui::PaginaOrigensBanco> ui_;
};

}  // namespace zel
