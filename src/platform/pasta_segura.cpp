#include "platform/pasta_segura.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/acesso_grupo.h"

namespace zel {

namespace {

constexpr int kAbrePasta = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::vector<std::string> Elementos(const std::string& caminho) {
    std::vector<std::string> partes;
    std::size_t inicio = 0;
    while (inicio <= caminho.size()) {
        std::size_t fim = caminho.find('/', inicio);
        if (fim == std::string::npos) fim = caminho.size();
        std::string parte = caminho.substr(inicio, fim - inicio);
        if (!parte.empty() && parte != ".") partes.push_back(std::move(parte));
        inicio = fim + 1;
    }
    return partes;
}

// Another user could rename or replace entries in this folder. A folder of root that besides root only root's
// group or the system's group may change (the program folder) counts as root's: that group's members are as
// powerful as root.
bool OutroUsuarioAltera(const struct stat& info) {
    if (info.st_uid != 0 && info.st_uid != geteuid()) return true;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0) return false;
    if ((info.st_mode & S_IWOTH) != 0) return true;
    return !(info.st_uid == 0 && (info.st_gid == 0 || info.st_gid == GrupoDoSistema()));
}

// Creates the missing folders of an absolute path (links followed: these are the caller's own parents).
void CriaPais(const std::string& caminho) {
    std::string atual;
    for (const std::string& parte : Elementos(caminho)) {
        atual += "/" + parte;
        if (mkdir(atual.c_str(), 0755) != 0 && errno != EEXIST) return;
    }
}

// Empties the folder (the descriptor is taken over and closed).
bool EsvaziaPasta(int fd) {
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    bool certo = true;
    std::vector<std::string> nomes;
    for (;;) {
        errno = 0;
        const dirent* e = readdir(dir);
        if (e == nullptr) {
            if (errno != 0) certo = false;
            break;
        }
        const std::string nome = e->d_name;
        if (nome != "." && nome != "..") nomes.push_back(nome);
    }
    for (const std::string& nome : nomes)
        if (!RemoveEntrada(dirfd(dir), nome)) certo = false;
    closedir(dir);
    return certo;
}

}  // namespace

PastaAberta::~PastaAberta() {
    if (fd_ >= 0) close(fd_);
}

PastaAberta& PastaAberta::operator=(PastaAberta&& outra) noexcept {
    if (this != &outra) {
        if (fd_ >= 0) close(fd_);
        fd_ = outra.fd_;
        outra.fd_ = -1;
    }
    return *this;
}

PastaAberta AbrePastaPrivada(const std::string& caminho, std::string& erro) {
    const std::string naoEncontrado = "Diretório não encontrado.";
    const std::vector<std::string> partes = Elementos(caminho);
    if (caminho.empty() || caminho[0] != '/' || partes.empty()) {
        erro = naoEncontrado;
        return {};
    }
    std::string pai;
    for (std::size_t i = 0; i + 1 < partes.size(); ++i) pai += "/" + partes[i];
    if (pai.empty()) pai = "/";
    CriaPais(pai);
    char real[PATH_MAX];
    if (realpath(pai.c_str(), real) == nullptr) {
        erro = naoEncontrado;
        return {};
    }

    // From "/" down to the parent, each folder held and checked before the next is opened through it.
    PastaAberta atual(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string percorrido = "/";
    for (const std::string& parte : Elementos(real)) {
        struct stat info {};
        if (!atual.Aberta() || fstat(atual.fd(), &info) != 0) {
            erro = naoEncontrado;
            return {};
        }
        if (OutroUsuarioAltera(info)) {
            erro = "Diretório inseguro: a pasta \"" + percorrido + "\" pode ser alterada por outro usuário.";
            return {};
        }
        atual = PastaAberta(openat(atual.fd(), parte.c_str(), kAbrePasta));
        percorrido += (percorrido == "/" ? "" : "/") + parte;
    }
    struct stat infoPai {};
    if (!atual.Aberta() || fstat(atual.fd(), &infoPai) != 0) {
        erro = naoEncontrado;
        return {};
    }
    if (OutroUsuarioAltera(infoPai)) {
        erro = "Diretório inseguro: a pasta \"" + percorrido + "\" pode ser alterada por outro usuário.";
        return {};
    }

    const std::string& nome = partes.back();
    mkdirat(atual.fd(), nome.c_str(), 0700);
    PastaAberta pasta(openat(atual.fd(), nome.c_str(), kAbrePasta));
    if (!pasta.Aberta()) {
        struct stat info {};
        const bool link = fstatat(atual.fd(), nome.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
        erro = link ? "Diretório inseguro: é um link simbólico." : naoEncontrado;
        return {};
    }
    struct stat info {};
    if (fstat(pasta.fd(), &info) != 0) {
        erro = naoEncontrado;
        return {};
    }
    if (info.st_uid != geteuid()) {
        erro = "Diretório inseguro: pertence a outro usuário.";
        return {};
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        erro = "Diretório inseguro: permite gravação por outros usuários.";
        return {};
    }
    erro.clear();
    return pasta;
}

PastaAberta AbreAbaixo(int base, const std::string& relativo, bool criar) {
    PastaAberta atual(fcntl(base, F_DUPFD_CLOEXEC, 0));
    for (const std::string& parte : Elementos(relativo)) {
        if (!atual.Aberta()) return {};
        if (parte == "..") {
            errno = EPERM;
            return {};
        }
        int fd = openat(atual.fd(), parte.c_str(), kAbrePasta);
        if (fd < 0 && errno == ENOENT && criar) {
            if (mkdirat(atual.fd(), parte.c_str(), 0700) != 0 && errno != EEXIST) return {};
            fd = openat(atual.fd(), parte.c_str(), kAbrePasta);
        }
        atual = PastaAberta(fd);
    }
    return atual;
}

bool RemoveEntrada(int pasta, const std::string& nome) {
    if (nome.empty() || nome == "." || nome == ".." || nome.find('/') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    if (unlinkat(pasta, nome.c_str(), 0) == 0) return true;
    if (errno != EISDIR && errno != EPERM) return errno == ENOENT;
    const int fd = openat(pasta, nome.c_str(), kAbrePasta);
    if (fd < 0) return false;
    const bool esvaziada = EsvaziaPasta(fd);
    if (unlinkat(pasta, nome.c_str(), AT_REMOVEDIR) == 0) return true;
    return esvaziada && errno == ENOENT;
}

}  // namespace zel
