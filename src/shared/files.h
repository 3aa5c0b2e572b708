#pragma once
// Computer identity, text files and system queries shared by every program.
#include <string>
#include <vector>

namespace zel {

std::string SerialHd();
// A regular file (links followed) / a folder is at the path.
bool ArquivoExiste(const std::string& caminho);
bool PastaExiste(const std::string& caminho);
void AdLinhaTxt(const std::string& caminho, const std::string& linha, bool reescreve);
// Appends several lines as AdLinhaTxt would, one after the other, with a single write.
void AdLinhasTxt(const std::string& caminho, const std::vector<std::string>& linhas);
std::string VerificaVersaoArquivo(const std::string& caminho);
std::vector<std::string> MacAddressLista();
std::string GetUNCName(const std::string& caminho);
// The same, against the given text of /proc/self/mountinfo.
std::string GetUNCName(const std::string& caminho, const std::string& mountinfo);
// The text of /proc/self/mountinfo (empty when it cannot be read).
std::string LeMountinfo();
// The path lies on a network mount of the given mountinfo text.
bool EmMontagemDeRede(const std::string& caminho, const std::string& mountinfo);
std::string InfoEspacoDisco(const std::string& pasta);
std::string UsuarioLogado();
bool DiretorioSomenteLeitura(const std::string& pasta);
std::string NomeComputador();
bool ProcessExists(const std::string& nomeExecutavel);
std::string PegaTempDir();

}  // namespace zel
