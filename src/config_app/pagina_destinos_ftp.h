#pragma once
// Tab "FTP" of the destinations: FTP servers and folders the archive is sent to.
// For now the rows are listed and kept as they are through a save.
#include <memory>

#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaDestinosFtp;
}

namespace zel {

class PaginaDestinosFtp : public PaginaTarefa {
public:
    PaginaDestinosFtp(ContextoEditor& contexto, QWidget* pai);
    ~PaginaDestinosFtp() override;

private:
    std::unique_ptr<Ui::PaginaDestinosFtp> ui_;
};

}  // namespace zel
