#pragma once
// Tab "Arquivos" of the sources: files and folders (with a file mask) that the runner copies. For now a folder is
// added through the folder chooser and a row removed with the list's delete rule; the pickers and their checks
// come with the sources' own work.
#include <functional>
#include <memory>

#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaOrigensArquivos;
}

namespace zel {

class PaginaOrigensArquivos : public PaginaTarefa {
public:
    PaginaOrigensArquivos(ContextoEditor& contexto, QWidget* pai);
    ~PaginaOrigensArquivos() override;

    // Seam: the folder chooser (the chosen folder, empty when cancelled).
    std::function<QString()> escolhePasta;

private:
    std::unique_ptr<Ui::PaginaOrigensArquivos> ui_;
};

}  // namespace zel
