#pragma once
// Tab "Local" of the destinations: folders the archive is copied into. For now a folder is added through the
// folder chooser and a row removed with the list's delete rule; the picker and its checks come with the
// destinations' own work.
#include <functional>
#include <memory>

#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaDestinosLocais;
}

namespace zel {

class PaginaDestinosLocais : public PaginaTarefa {
public:
    PaginaDestinosLocais(ContextoEditor& contexto, QWidget* pai);
    ~PaginaDestinosLocais() override;

    // Seam: the folder chooser (the chosen folder, empty when cancelled).
    std::function<QString()> escolhePasta;

private:
    std::unique_ptr<Ui::PaginaDestinosLocais> ui_;
};

}  // namespace zel
