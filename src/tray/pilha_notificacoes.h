#pragma once
// PosicoesNotificacoes: the tops of the notification windows on screen, in the order they were opened, measured
// from the top of the screen's available area. A new window goes just above the most recent one still listed;
// when it would not fit below the top of the area, the stack starts again at the bottom.
#include <vector>

namespace zel {

class PilhaNotificacoes {
public:
    // The top for a new window of the given height in an area of the given height; it is listed.
    int Posiciona(int alturaJanela, int alturaArea);
    // Removes the first entry equal to topo (a closed window); nothing when it is not listed.
    void Remove(int topo);
    const std::vector<int>& Posicoes() const { return posicoes_; }

private:
    std::vector<int> posicoes_;
};

}  // namespace zel
