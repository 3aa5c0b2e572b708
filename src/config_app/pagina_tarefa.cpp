#include "config_app/pagina_tarefa.h"

#include "config_app/editor_itens.h"

namespace zel {

void PaginaTarefa::Mostra(DadosTarefa& copia) {
    copia_ = &copia;
    if (modelo_) modelo_->Atualiza();
}

}  // namespace zel
