#pragma once
// File and folder sources: reading a source row, the full copy into the work folder and the fallback that puts
// a file straight into the archive. The phase itself is CopiaArquivos (fases.h).
#include <string>

#include "task_runner/contexto_execucao.h"

namespace zel {

// A source row as the phase reads it.
struct OrigemArquivo {
    bool valida = false;    // absolute, without a ".." element, mapped below the work folder
    bool arquivo = false;   // a single file; else a folder with a mask
    std::string caminho;    // the source path, normalised
    std::string pasta;      // its folder, ending in "/"
    std::string mascara;    // folder sources: the file mask ("*.*" when none was given)
    std::string subpasta;   // the work subfolder: <work name>/arquivos + pasta, ending in "/"
};

OrigemArquivo AnalisaOrigem(const std::string& origem, const std::string& nomeTrabalho);

// File masks with their Windows meaning: "*" any run, "?" one character, letter case ignored, and a trailing
// ".*" also matches names without an extension ("*.*" matches every name).
bool CombinaMascaraArquivo(const std::string& mascara, const std::string& nome);

// Copies a regular file, overwriting, keeping its mode and modification time. False with the system's message in
// erro when it failed (a partial copy is removed).
bool CopiaConteudoArquivo(const std::string& origem, const std::string& destino, std::string& erro);

// Full copy of folder + mask (recursive; only subfolders matching the mask are entered) into destino. Returns the
// error count; every error has its line.
int CopiarPastaFull(ContextoExecucao& contexto, const std::string& caminho, const std::string& destino,
                    const std::string& nomeTrabalho, const std::string& senha, const std::string& nivel);

// Puts a file that could not be copied into the work tree straight into the archive, at the path its copy in
// destino (a work-tree folder) would have had. True when the file reached the archive.
bool CopiarArquivoLongo(ContextoExecucao& contexto, const std::string& origem, const std::string& destino,
                        const std::string& nomeTrabalho, const std::string& senha, const std::string& nivel);

}  // namespace zel
