#pragma once
// Tab "FTP" of the sources: folders on FTP servers that the runner downloads.
// For now the rows are listed and kept as they are through a save.
#include <memory>

#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaOrigensFtp;
}

namespace zel {

class PaginaOrigensFtp : public PaginaTarefa {
public:
    PaginaOrigensFtp(ContextoEditor& contexto, QWidget* pai);
    ~PaginaOrigensFtp() override;

private:
    std::unique_ptr<Ui::PaginaOrigensFtp> ui_;
};

}  // namespace zel
