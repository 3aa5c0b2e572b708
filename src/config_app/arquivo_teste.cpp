#include "config_app/arquivo_teste.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace zel {

ArquivoTeste::ArquivoTeste(const std::string& raiz) {
    std::error_code ec;
    std::filesystem::create_directories(raiz, ec);
    std::string modelo = (std::filesystem::path(raiz) / "ZelBackupTesteXXXXXX").string();
    if (::mkdtemp(modelo.data())) pasta_ = modelo;
}

ArquivoTeste::~ArquivoTeste() {
    if (!arquivo_.empty()) ::unlink(arquivo_.c_str());
    if (!pasta_.empty()) ::rmdir(pasta_.c_str());
}

bool ArquivoTeste::Escreve(const std::string& nome, const std::string& texto) {
    const std::string caminho = pasta_ + "/" + nome;
    const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    arquivo_ = caminho;
    const bool escrito = ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size());
    return ::close(fd) == 0 && escrito;
}

std::string AgoraFormatado(const char* formato) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char texto[32];
    return std::string(texto, std::strftime(texto, sizeof texto, formato, &local));
}

}  // namespace zel
