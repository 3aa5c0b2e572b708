#pragma once
// Writing the ZIP archive with libzip: one open, the entries added, one close.
#include <vector>

#include "archiver/collect.h"
#include "archiver/options.h"
#include "archiver/output.h"

namespace zel::arquivador {

// Creates the archive or adds to it, replacing entries of the same name. libzip writes a temporary file
// and renames it on close, so on a fault (reported on saida, result false) the archive is left as it was.
bool GravaArquivo(const Opcoes& opcoes, const std::vector<Entrada>& entradas, Saida& saida);

}  // namespace zel::arquivador
