#pragma once
// Incremental and differential copies of file sources: only the files that the source's index file does not hold
// with their current modification text are copied, and the copies are recorded there (as rows pending until the
// run's archive is delivered).
//
// Incremental runs record every copy, so each change is saved once in a cycle; differential runs record only
// during the cycle's full run, so every link saves everything changed since then.
#include <string>

#include "task_runner/compactacao.h"
#include "task_runner/contexto_execucao.h"
#include "task_runner/fases.h"

namespace zel {

class IndiceOrigem;

// The modification text that the index compares, the same text as DataArquivo (last-write time to the even
// second, as the run log writes dates), read with a single stat. The text of the last second read is reused:
// the files of a tree share few seconds.
class TextoModificacao {
public:
    // False (texto untouched) when the path is not a regular file.
    bool Le(const std::string& arquivo, std::string& texto);
    // The text of a modification time in seconds.
    void Formata(long long segundos, std::string& texto);

private:
    long long segundo_ = -1;
    std::string texto_;
};

// The source being copied: its task and its row of tb_tarefas_origens (which name its index file).
struct OrigemNoCiclo {
    int idTarefa = 0;
    int idOrigem = 0;
};

// Copies the new and changed files of folder + mask (recursive; only subfolders matching the mask are entered) into
// destino. raiz is the source's folder (ending in "/"); the relative paths of the index are taken from it. Without
// an index the call opens the source's own. Returns the number of files that failed (a folder that cannot be read
// counts one).
int CopiarPastaIncremental(ContextoExecucao& contexto, const std::string& caminho, const std::string& destino,
                           const std::string& raiz, const CicloBackup& ciclo, const OrigemNoCiclo& origem,
                           const Compactacao& compactacao, IndiceOrigem* indice = nullptr);
int CopiarPastaDiferencial(ContextoExecucao& contexto, const std::string& caminho, const std::string& destino,
                           const std::string& raiz, const CicloBackup& ciclo, const OrigemNoCiclo& origem,
                           const Compactacao& compactacao, IndiceOrigem* indice = nullptr);

// A single-file source: when new or changed, copies it to destino (a file in the work subfolder), adds that copy
// to the archive and deletes it. True when no error occurred, also when the file was unchanged.
bool CopyFileIncremental(ContextoExecucao& contexto, const std::string& arquivo, const std::string& destino,
                         const CicloBackup& ciclo, const OrigemNoCiclo& origem, const Compactacao& compactacao);
bool CopyFileDiferencial(ContextoExecucao& contexto, const std::string& arquivo, const std::string& destino,
                         const CicloBackup& ciclo, const OrigemNoCiclo& origem, const Compactacao& compactacao);

}  // namespace zel
