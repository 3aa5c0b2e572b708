#pragma once
// Tab "Amazon" of the destinations: a stored Amazon S3 account (its bucket) and a folder inside the bucket per row.
// The account's keys stay in its own row; the destination keeps only the account's key, bucket and region.
#include <functional>
#include <memory>

#include "cloud/provedor_nuvem.h"
#include "config_app/pagina_tarefa.h"

namespace Ui {
class PaginaDestinosAmazon;
}

namespace zel {

class EditorItens;

class PaginaDestinosAmazon : public PaginaTarefa {
public:
    PaginaDestinosAmazon(ContextoEditor& contexto, QWidget* pai);
    ~PaginaDestinosAmazon() override;

    void Mostra(DadosTarefa& copia) override;
    bool Editando() const override;

    // Seam: the account picker (TForm_TarefaSelecionaDestinoAmazon); the chosen account's key, 0 when cancelled.
    std::function<int()> escolheConta;
    // Seam: the providers of the connection test (null: the real ones).
    const FabricaNuvem* fabricaNuvem = nullptr;
    void SpeedButtonDestinoAmazonBuscarClick();
    // Sends a test file into the folder of the bucket and removes it.
    void SpeedButtonDestinoAmazonTestarClick();

private:
    void LimpaDetalhesDestinosAmazon();

    std::unique_ptr<Ui::PaginaDestinosAmazon> ui_;
    EditorItens* lista_ = nullptr;
    // The account chosen for the row being edited.
    int id_conta_ = 0;
    std::string regiao_;
};

}  // namespace zel
