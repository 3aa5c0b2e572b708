/*
 * Tracks which tasks have a read running: an entry lives from the Pede that returned true until
 * Termina removes it.
 */
#include "config_app/leituras_por_tarefa.h"

namespace zel {

bool LeiturasPorTarefa::Pede(int id, Espera espera) {
    const auto [leitura, nova] = emCurso_.try_emplace(id);
    // A repeated request replaces the waiter but keeps refazer as it was.
    leitura->second.espera = espera;
    return nova;
}

void LeiturasPorTarefa::Desatualiza() {
    for (auto& [id, leitura] : emCurso_) leitura.refazer = true;
}

LeiturasPorTarefa::Fim LeiturasPorTarefa::Termina(int id) {
    const auto leitura = emCurso_.find(id);
    if (leitura == emCurso_.end()) return {};
    const Fim fim = leitura->second;
    emCurso_.erase(leitura);
    return fim;
}

}  // namespace zel
