/*
 * Makes uniquely named folders and deletes whole trees. The destructor passes the folder, without
 * its trailing slash, to RemoveArvore, which opens it, lets RemoveConteudo empty it through
 * descriptors and then removes the folder itself. Errors from the deleting calls are ignored, so
 * leftovers are not reported.
 */
#include "support/temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace zel::teste {

namespace {

// Empties the folder open on fd, one level at a time through descriptors, so no path grows past PATH_MAX.
void RemoveConteudo(int fd) {
    std::vector<std::string> nomes;
    // closedir also closes the descriptor it was given, so it gets a duplicate; fd is still needed
    // below. The names are collected first, so nothing is deleted while readdir is walking the
    // folder.
    if (DIR* dir = fdopendir(dup(fd))) {
        while (const dirent* e = readdir(dir)) {
            const std::string nome = e->d_name;
            if (nome != "." && nome != "..") nomes.push_back(nome);
        }
        closedir(dir);
    }
    for (const std::string& nome : nomes) {
        struct stat info {};
        // A link to a folder is not S_ISDIR here, so the link is unlinked and its target stays.
        if (fstatat(fd, nome.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
            const int sub = openat(fd, nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                RemoveConteudo(sub);
                close(sub);
            }
            unlinkat(fd, nome.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(fd, nome.c_str(), 0);
        }
    }
}

}  // namespace

PastaTemporaria::PastaTemporaria(const std::string& prefixo, const std::string& base) {
    std::string pai = base.empty() ? std::filesystem::temp_directory_path().string() : base;
    if (!pai.empty() && pai.back() != '/') pai += '/';
    std::string modelo = pai + prefixo + "XXXXXX";
    // mkdtemp replaces the XXXXXX inside modelo itself, which then holds the real name.
    if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp falhou para " + modelo);
    caminho_ = modelo + "/";
}

PastaTemporaria::~PastaTemporaria() { RemoveArvore(Raiz()); }

void RemoveArvore(const std::string& caminho) {
    const int fd = open(caminho.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A plain file or a link fails to open with these flags and is unlinked instead.
    if (fd < 0) {
        unlink(caminho.c_str());
        return;
    }
    RemoveConteudo(fd);
    close(fd);
    rmdir(caminho.c_str());
}

}  // namespace zel::teste
