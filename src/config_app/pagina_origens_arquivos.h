#pragma once
// Tab "Arquivos" of the sources: files and folders (with a file mask) that the runner copies. The file dialog and
// the folder picker are the list's editors; lines a scheduled run may not reach are red.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaOrigensArquivos;
}

namespace zel {

class PaginaOrigensArquivos : public PaginaTarefa {
public:
    PaginaOrigensArquivos(ContextoEditor& contexto, QWidget* pai);
    ~PaginaOrigensArquivos() override;

    void Mostra(DadosTarefa& copia) override;

    // "Incluir Arquivos", "Incluir Pasta", "Alterar" and "Excluir".
    void IncluirArquivos();
    void IncluirPasta();
    void Alterar();
    void Excluir();
    // Refills the list (and reads the mounts again for the red lines).
    void ListaArquivos();

    // Seams: the file dialog (the chosen files, none when cancelled); the folder picker (its result for the
    // starting text); the mounts of the system.
    std::function<std::vector<std::string>()> escolheArquivos;
    std::function<QString(const QString&)> escolhePasta;
    std::function<std::string()> leMountinfo;

private:
    // The refusal of a folder line, or empty. ignorada: the row being changed (-1 for none).
    std::string VerificaPasta(const std::string& texto, int ignorada) const;
    void Acrescenta(const std::string& origem);

    std::unique_ptr<Ui::PaginaOrigensArquivos> ui_;
    std::string mountinfo_;
};

}  // namespace zel
