#pragma once
// File and folder sources: reading a source row, the full copy into the work folder and the fallback that puts
// a file straight into the archive. The phase itself is CopiaArquivos (fases.h).
#include <string>

#include "shared/origem_arquivo.h"
#include "task_runner/compactacao.h"
#include "task_runner/contexto_execucao.h"

namespace zel {

// A source row as the phase reads it.
struct OrigemArquivo : LeituraOrigem {
    bool valida = false;    // absolute, without a ".." element, mapped below the work folder
    std::string subpasta;   // the work subfolder: <work name>/arquivos + pasta, ending in "/"
};

OrigemArquivo AnalisaOrigem(const std::string& origem, const std::string& nomeTrabalho);

// Full copy of folder + mask (recursive; only subfolders matching the mask are entered) into destino. Returns the
// error count; every error has its line.
int CopiarPastaFull(ContextoExecucao& contexto, const std::string& caminho, const std::string& destino,
                    const std::string& nomeTrabalho, const Compactacao& compactacao);

}  // namespace zel
