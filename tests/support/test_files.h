#pragma once
// Whole files as the tests write and check them (bytes, no line-end changes).
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace zel::teste {

// The file's bytes; empty when it cannot be read.
std::string LeArquivo(const std::string& caminho);
// Creates the missing folders of the path and writes the file; throws std::runtime_error when it cannot.
void EscreveArquivo(const std::string& caminho, const std::string& conteudo);
// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> NomesNaPasta(const std::string& pasta);
// Sets the access and modification times (of a link itself, not of its target); throws std::runtime_error when
// it cannot.
void DefineModificacao(const std::string& caminho, std::chrono::system_clock::time_point momento);
// Flips the lowest bit of the byte at posicao (a file changed after it was checked); throws when it cannot.
void AlteraUmByte(const std::string& caminho, size_t posicao);

}  // namespace zel::teste
