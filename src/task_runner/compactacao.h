#pragma once
// The run archive, written by the archiver `rar` of the program folder, and the file helpers of a run.
#include <cstdint>
#include <string>
#include <vector>

#include "shared/task_model.h"
#include "task_runner/contexto_execucao.h"

namespace zel {

// The archive's password reaches the archiver in this environment variable, never on its command line
// (the command line carries a bare "-p").
inline constexpr const char* kVariavelSenhaRar = "ZEL_RAR_SENHA";
// Set to "1" for every archiver run of the runner: the run's archive is a work file, copied to the destinations
// (where each copy is flushed) and then deleted, so the archiver does not flush it to disk.
inline constexpr const char* kVariavelTransitorioRar = "ZEL_RAR_TRANSITORIO";

// How the run's archive is written: its password (empty: none) and its compression level ("0" to "5").
struct Compactacao {
    std::string senha;
    std::string nivel;
};
// The task's choice, from its options row.
Compactacao CompactacaoDaTarefa(const LinhaOpcoes& opcoes);

// The folder every archiver run that writes the run's archive starts in: items keep their full path without the
// leading "/", so what the source phases add item by item and the final compression of the work folder form one
// tree.
inline constexpr const char* kPastaCompactacao = "/";
// The folder a work-tree folder has inside the run's archive ("tmp/x/ZelBackup/T/arquivos/home"): its full path
// without the leading and trailing "/". Files put straight into the archive (database dumps, FTP downloads, copies
// that failed in the work tree) are placed there with "-ap".
std::string CaminhoNoArquivo(const std::string& pasta);

// Notes that every folder now in the work tree of nomeTrabalho is in the run's archive: called after the whole
// work tree was added. The final compression then runs the archiver only for what is not yet there.
void RegistraPastasNoArquivo(const ContextoExecucao& contexto, const std::string& nomeTrabalho);

bool CompactaRAR(ContextoExecucao& contexto, const std::string& caminhoBase, const std::string& item,
                 const std::string& arquivoBase, const std::string& prefixo, bool recursivo, bool logRar,
                 const Compactacao& compactacao);
int CompactacaoRAR(ContextoExecucao& contexto, const std::string& caminhoBase, const std::vector<std::string>& itens,
                   const std::string& arquivoBase, bool mantemCaminhos, bool logRar, const Compactacao& compactacao);
bool CompactacaoRARIndividual(const ContextoExecucao& contexto, const std::string& item,
                              const std::string& arquivoBase, bool mantemCaminhos, bool logRar,
                              const Compactacao& compactacao, std::string& saida);
// The same for a source folder (with its mask) that a direct compression adds, keeping paths: the archiver's walk
// leaves out what contexto.proprios notes (the work folders, and the delivered archives through the list
// contexto.listaEntregues).
bool CompactacaoOrigemDireta(const ContextoExecucao& contexto, const std::string& item, const std::string& nomeTrabalho,
                             const Compactacao& compactacao, std::string& saida);

// The check of the run's archive before it goes anywhere: the archiver's test of it (every central directory record
// against its local header, no interrupted update) passes and its entry count is what the archiver's last run on it
// reported. False with the reason otherwise.
bool VerificaArquivoRar(const ContextoExecucao& contexto, const std::string& arquivo, std::string& defeito);

// The archiver's arguments after its path, in its order of pieces (the password is never among them).
std::vector<std::string> ArgumentosCompactaRAR(const std::string& item, const std::string& arquivoBase,
                                               const std::string& prefixo, bool recursivo, bool logRar,
                                               const Compactacao& compactacao);
// excluidos: what the archiver leaves out, each passed as "-x" + it: a file or folder, or "@" + a list of
// delivered archives (ArquivosProprios::ListaCopias).
std::vector<std::string> ArgumentosCompactacaoRAR(const std::string& item, const std::string& arquivoBase,
                                                  bool mantemCaminhos, bool logRar, const Compactacao& compactacao,
                                                  const std::vector<std::string>& excluidos = {});
// The archiver's output says every item went in: it ends with "Done" and a line break, and names no file it
// could not open.
bool SaidaRarSucesso(const std::string& saida);
// The output as an error line quotes it.
std::string TextoErroRar(const std::string& saida);

uint64_t TamanhoPasta(const std::string& pasta);
int64_t TamanhoArquivoBytes(const std::string& arquivo);
std::string TamanhoArquivoFormatado(const std::string& arquivo);
void DataArquivo(const std::string& arquivo, const std::string& padrao, std::string& texto);

}  // namespace zel
