/*
 * Reads and writes whole files in binary mode, lists folders and sets file times. Reading and
 * listing give an empty result on failure, while the changing functions throw. AlteraUmByte is
 * built on the read and write pair, so it rewrites the whole file.
 */
#include "support/test_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zel::teste {

std::string LeArquivo(const std::string& caminho) {
    std::ifstream entrada(caminho, std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

std::vector<std::string> NomesNaPasta(const std::string& pasta) {
    std::vector<std::string> nomes;
    std::error_code erro;
    // With erro passed, a folder that cannot be opened gives an end iterator instead of an
    // exception, so the loop does not run.
    for (const auto& e : std::filesystem::directory_iterator(pasta, erro))
        nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

void EscreveArquivo(const std::string& caminho, const std::string& conteudo) {
    const std::filesystem::path pasta = std::filesystem::path(caminho).parent_path();
    std::error_code erro;
    // A failure here is not checked, because opening the file below then fails and throws.
    if (!pasta.empty()) std::filesystem::create_directories(pasta, erro);
    std::ofstream saida(caminho, std::ios::binary | std::ios::trunc);
    saida << conteudo;
    // Closing flushes the buffer, so a write that fails only then still shows in the check below.
    saida.close();
    if (!saida) throw std::runtime_error("não foi possível gravar " + caminho);
}

void DefineModificacao(const std::string& caminho, std::chrono::system_clock::time_point momento) {
    const time_t segundos = std::chrono::system_clock::to_time_t(momento);
    // Fractions of a second are dropped: both times get zero nanoseconds.
    const struct timespec tempos[2] = {{segundos, 0}, {segundos, 0}};
    if (utimensat(AT_FDCWD, caminho.c_str(), tempos, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("não foi possível mudar a data de " + caminho);
}

void AlteraUmByte(const std::string& caminho, size_t posicao) {
    std::string bytes = LeArquivo(caminho);
    if (posicao >= bytes.size()) throw std::runtime_error("arquivo curto demais: " + caminho);
    // 0x41 becomes 0x40, and a second call restores it.
    bytes[posicao] ^= 1;
    EscreveArquivo(caminho, bytes);
}

}  // namespace zel::teste
