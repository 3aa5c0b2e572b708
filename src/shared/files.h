#pragma once
// Text files and file-system queries shared by every program (the machine queries are in platform/system.h).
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
std::string InfoEspacoDisco(const std::string& pasta);
bool DiretorioSomenteLeitura(const std::string& pasta);
std::string PegaTempDir();

}  // namespace zel
