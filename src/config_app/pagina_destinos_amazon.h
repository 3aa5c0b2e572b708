#pragma once
// Tab "Amazon" of the destinations: a stored Amazon S3 account (its bucket) and a folder inside the bucket per row.
// The account's keys stay in its own row; the destination keeps only the account's key, bucket and region.
#include <functional>
#include <memory>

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
    void SpeedButtonDestinoAmazonBuscarClick();

private:
    void LimpaDetalhesDestinosAmazon();

    std::unique_ptr<Ui::PaginaDestinosAmazon> ui_;
    EditorItens* lista_ = nullptr;
    // The account chosen for the row being edited.
    int id_conta_ = 0;
    std::string regiao_;
};

}  // namespace zel
