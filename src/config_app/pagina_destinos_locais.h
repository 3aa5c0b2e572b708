#pragma once
// Tab "Local" of the destinations: folders the archive is copied into. The destination picker is the list's editor;
// folders a scheduled run may not reach are red.
#include <functional>
#include <memory>
#include <string>

#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaDestinosLocais;
}

namespace zel {

class PaginaDestinosLocais : public PaginaTarefa {
public:
    PaginaDestinosLocais(ContextoEditor& contexto, QWidget* pai);
    ~PaginaDestinosLocais() override;

    void Mostra(DadosTarefa& copia) override;

    void Incluir();
    void Alterar();
    void Excluir();
    // Refills the list (and reads the mounts again for the red lines).
    void ListaDestinosP();

    // Seams: the destination picker (its result for the starting folder); the mounts of the system.
    std::function<QString(const QString&)> escolheDestino;
    std::function<std::string()> leMountinfo;

private:
    // The refusal of a folder, or empty. alterada: the row being changed (-1 for none).
    std::string Verifica(const std::string& pasta, int alterada) const;

    std::unique_ptr<Ui::PaginaDestinosLocais> ui_;
    std::string mountinfo_;
};

}  // namespace zel
