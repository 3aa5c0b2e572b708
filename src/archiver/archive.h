#pragma once
// Writing the ZIP archive: a new one under a temporary name, renamed when complete; an existing one
// appended in place (new entries where its central directory was, then a new directory).
#include "archiver/collect.h"
#include "archiver/options.h"
#include "archiver/output.h"

namespace zel::arquivador {

// On a fault (reported on saida, result false) the archive is left as it was and no new one appears.
// Files that cannot be read are left out with a warning. Adding entries that all fail changes nothing.
bool GravaArquivo(const Opcoes& opcoes, const ListaEntradas& entradas, Saida& saida);

}  // namespace zel::arquivador
