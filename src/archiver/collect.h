#pragma once
// Item collection: files, folders (with -r, everything below) and folder paths ending in a mask.
#include <ctime>
#include <string>
#include <vector>

#include "archiver/options.h"
#include "archiver/output.h"

namespace zel::arquivador {

struct Entrada {
    std::string nome;      // stored name, "/" separators
    std::string caminho;   // the file on disk; empty for a folder entry
    std::time_t modificacao = 0;
    bool pasta = false;
};

// Unreadable files become warnings on saida; a missing item throws ErroFatal.
std::vector<Entrada> ColetaItens(const Opcoes& opcoes, Saida& saida);

}  // namespace zel::arquivador
