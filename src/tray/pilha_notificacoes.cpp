#include "tray/pilha_notificacoes.h"

#include <algorithm>

namespace zel {

int PilhaNotificacoes::Posiciona(int alturaJanela, int alturaArea) {
    int topo = alturaArea - alturaJanela - 5;
    if (!posicoes_.empty()) {
        const int acima = posicoes_.back() - alturaJanela - 10;
        // Above the last one while it stays inside the area; else the stack restarts at the bottom.
        if (acima >= 0)
            topo = acima;
        else
            posicoes_.clear();
    }
    posicoes_.push_back(topo);
    return topo;
}

void PilhaNotificacoes::Remove(int topo) {
    const auto it = std::find(posicoes_.begin(), posicoes_.end(), topo);
    if (it != posicoes_.end()) posicoes_.erase(it);
}

}  // namespace zel
