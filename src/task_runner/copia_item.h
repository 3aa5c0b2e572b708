#pragma once
// One file of a source into the run: copied into the work tree or, failing that, put straight into the archive.
// Shared by the full, incremental and differential copies.
#include <string>

#include "task_runner/compactacao.h"
#include "task_runner/contexto_execucao.h"

namespace zel {

// Copies a regular file, overwriting, keeping its mode and modification time. False with the system's message in
// erro when it failed (a partial copy is removed).
bool CopiaConteudoArquivo(const std::string& origem, const std::string& destino, std::string& erro);

// Puts a file that could not be copied into the work tree straight into the archive, at the path its copy in
// destino (a work-tree folder) would have had. True when the file reached the archive.
bool CopiarArquivoLongo(ContextoExecucao& contexto, const std::string& origem, const std::string& destino,
                        const std::string& nomeTrabalho, const Compactacao& compactacao);

// What follows the copy of pasta + nome into the work-tree folder destino (copiado, with the system's message in
// erro when it failed): a failed copy is put straight into the archive or, failing that too, gets its error line
// (and the warning on Outlook files). True when the file reached the work tree or the archive.
bool ConcluiCopia(ContextoExecucao& contexto, const std::string& pasta, const std::string& nome,
                  const std::string& destino, const std::string& nomeTrabalho, const Compactacao& compactacao,
                  bool copiado, const std::string& erro);

// The run-log line of a file that could not be copied.
void LinhaErroArquivo(PainelExecucao& painel, const std::string& arquivo, const std::string& mensagem);
// The warning on Outlook data files (".PST", ".OST") that could not be copied.
void AvisoOutlook(PainelExecucao& painel, const std::string& origem);
// The extension of a path's last element, from its last ".", upper-cased (empty when there is none).
std::string ExtensaoMaiuscula(const std::string& caminho);

}  // namespace zel
