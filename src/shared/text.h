#pragma once
// Text helpers. Strings are UTF-8 in memory; Windows-1252 only at the edge of text files.
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

void Split(char delimitador, const std::string& texto, std::vector<std::string>& lista);
std::string MD5(const std::string& texto);
std::string RemoveAcentos(const std::string& texto);
std::string SomenteNumeros(const std::string& texto);
std::string LimpaCaracteresEspeciais(const std::string& texto);
std::string FormataTamanhoArquivo(int64_t bytes);
std::string RetornaPorcentagem(double valorMaximo, double valorAtual);

// Every CR LF pair becomes one blank (log lines and exception messages).
std::string TrocaQuebrasPorEspaco(const std::string& texto);
// The same, then every lone CR or LF becomes a blank too: the text as one line.
std::string UmaLinha(const std::string& texto);

// The text between double quotes, as run-log lines name paths and messages.
std::string Aspas(const std::string& texto);
// Replaces every occurrence of de, left to right; a replacement is never searched again.
void TrocaTodos(std::string& texto, const std::string& de, const std::string& para);
// ASCII letters lower-cased; other bytes untouched.
std::string Minusculas(std::string texto);
// ASCII letters upper-cased; other bytes untouched.
std::string Maiusculas(std::string texto);
// Blanks, tabs and line breaks removed from both ends.
std::string Trim(const std::string& texto);

// The code point at texto[pos], pos moved past it; an invalid, overlong or surrogate sequence gives
// kCodigoInvalido and moves pos by one byte.
inline constexpr char32_t kCodigoInvalido = 0xFFFFFFFF;
char32_t ProximoCodigo(const std::string& texto, std::size_t& pos);
// Appends the UTF-8 bytes of a code point (at most U+10FFFF).
void AcrescentaUtf8(std::string& saida, char32_t codigo);

// Windows-1252 <-> UTF-8 (characters outside 1252 become "?").
std::string Utf8ParaWin1252(const std::string& utf8);
std::string Win1252ParaUtf8(const std::string& win1252);

// Splits a parameter text the way a Windows command line is split: blanks (space, tab) separate arguments, double
// quotes group (and are dropped), and "" inside quotes stands for one quote.
std::vector<std::string> DivideLinhaComando(const std::string& linha);

}  // namespace zel
