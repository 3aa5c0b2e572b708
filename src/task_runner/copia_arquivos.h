#pragma once
// File and folder sources: reading a source row, the full copy into the work folder and the fallback that puts
// a file straight into the archive. The phase itself is CopiaArquivos (fases.h).
#include <string>
#include <vector>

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

// The pieces that the full, incremental and differential folder copies share.

// The mask of a "folder/mask" path: its last element, "*.*" when it has none.
std::string MascaraDoCaminho(const std::string& caminho);

struct EntradaPasta {
    std::string nome;
    unsigned char tipo;  // DT_DIR for a folder (never one behind a link); anything else is copied as a file
};
struct ListagemPasta {
    std::vector<EntradaPasta> entradas;
    int erroAbertura = 0;  // errno of a folder that could not be opened
    int erroLeitura = 0;   // errno of a listing cut short; the entries read before it are kept
    // The error of the listing, 0 when it is whole.
    int Erro() const { return erroAbertura ? erroAbertura : erroLeitura; }
};
// The entries of pasta (ending in "/") that match the mask (CorrespondeMascara), in the order the folder gives
// them; links to folders are left out.
ListagemPasta ListaPasta(const std::string& pasta, const std::string& mascara);

// The run-log line of a file that could not be copied.
void LinhaErroArquivo(PainelExecucao& painel, const std::string& arquivo, const std::string& mensagem);

// Copies pasta + nome into the work-tree folder destino or, failing that, puts it straight into the archive.
// False when it reached neither: its error line (and the warning on Outlook files) is then in the run log.
bool CopiaArquivoDaPasta(ContextoExecucao& contexto, const std::string& pasta, const std::string& nome,
                         const std::string& destino, const std::string& nomeTrabalho, const std::string& senha,
                         const std::string& nivel);

}  // namespace zel
