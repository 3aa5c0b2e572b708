#pragma once
// Update packages made by the tests (libzip), hostile ones included.
#include <string>
#include <vector>

namespace zel::teste {

struct EntradaZip {
    std::string nome;  // stored as given: "../x", "/abs" and folders included
    std::string conteudo;
    bool link = false;  // stored as a Unix symbolic link whose target is conteudo
};

// Writes the zip; throws std::runtime_error when libzip refuses.
void CriaZip(const std::string& caminho, const std::vector<EntradaZip>& entradas);

}  // namespace zel::teste
