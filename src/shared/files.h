#pragma once
// Text files and file-system queries shared by every program (the machine queries are in platform/system.h).
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

// A regular file (links followed) / a folder is at the path.
bool ArquivoExiste(const std::string& caminho);
bool PastaExiste(const std::string& caminho);
// The text files of the program folder (log.log, logs/Exception.log): a file made here is shared with the system's
// group (platform/acesso_grupo.h).
void AdLinhaTxt(const std::string& caminho, const std::string& linha, bool reescreve);
// Appends several lines as AdLinhaTxt would, one after the other, with a single write.
void AdLinhasTxt(const std::string& caminho, const std::vector<std::string>& linhas);
std::string VerificaVersaoArquivo(const std::string& caminho);
// Writes all of dados to the open file fd (retrying interrupted and short writes); false on an error.
bool EscreveTudo(int fd, const std::string& dados);
// The free and total space of the folder's volume, "diretório não encontrado" for a missing folder, and "" for a
// folder on a network mount, which is not looked up (the second form tells it by the given text of
// /proc/self/mountinfo).
std::string InfoEspacoDisco(const std::string& pasta);
std::string InfoEspacoDisco(const std::string& pasta, const std::string& mountinfo);
// Bytes free for the user on the volume of the path (of its nearest existing folder); 0 when unreadable.
uint64_t EspacoDisponivel(const std::string& caminho);
bool DiretorioSomenteLeitura(const std::string& pasta);
std::string PegaTempDir();

}  // namespace zel
