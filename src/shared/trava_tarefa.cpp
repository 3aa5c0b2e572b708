#include "shared/trava_tarefa.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/acesso_grupo.h"
#include "platform/system.h"

namespace zel {

namespace {

std::string ArquivoTrava(const std::string& pastaPrograma, int idTarefa) {
    return pastaPrograma + kPastaExecucoes + "/" + std::to_string(idTarefa) + ".lock";
}

// fd is still the file that caminho names.
bool MesmoArquivo(int fd, const std::string& caminho) {
    struct stat aberto {}, nomeado {};
    return fstat(fd, &aberto) == 0 && lstat(caminho.c_str(), &nomeado) == 0 && aberto.st_dev == nomeado.st_dev &&
           aberto.st_ino == nomeado.st_ino;
}

struct flock TodoArquivo(short tipo) {
    struct flock trava {};
    trava.l_type = tipo;
    trava.l_whence = SEEK_SET;
    trava.l_start = 0;
    trava.l_len = 0;
    return trava;
}

}  // namespace

TravaTarefa::~TravaTarefa() { Libera(); }

TravaTarefa::Estado TravaTarefa::Obtem(const std::string& pastaPrograma, int idTarefa) {
    Libera();
    // Shared with the group: a run of any member (or of the service) takes the same lock.
    CriaPastaCompartilhada(pastaPrograma + kPastaExecucoes);
    const std::string arquivo = ArquivoTrava(pastaPrograma, idTarefa);
    // A task deleted meanwhile takes its lock file away (RemoveTravaSemUso): a lock taken on a file that no longer
    // has the name would hold nothing, so the file is opened again (a bounded number of times).
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        const int fd = open(arquivo.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kModoArquivoCompartilhado);
        if (fd < 0) return Estado::Falha;
        CompartilhaComGrupo(fd);
        struct flock trava = TodoArquivo(F_WRLCK);
        if (fcntl(fd, F_OFD_SETLK, &trava) != 0) {
            const bool emUso = errno == EAGAIN || errno == EACCES;
            close(fd);
            return emUso ? Estado::EmUso : Estado::Falha;
        }
        if (MesmoArquivo(fd, arquivo)) {
            fd_ = fd;
            return Estado::Obtida;
        }
        close(fd);
    }
    errno = EBUSY;
    return Estado::Falha;
}

void TravaTarefa::Libera() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

namespace {

bool TravaEmUso(const std::string& arquivo) {
    const int fd = open(arquivo.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock trava = TodoArquivo(F_WRLCK);
    const bool emUso = fcntl(fd, F_OFD_GETLK, &trava) == 0 && trava.l_type != F_UNLCK;
    close(fd);
    return emUso;
}

}  // namespace

bool TarefaEmExecucao(const std::string& pastaPrograma, int idTarefa) {
    return TravaEmUso(ArquivoTrava(pastaPrograma, idTarefa));
}

bool RemoveTravaSemUso(const std::string& pastaPrograma, int idTarefa) {
    const std::string arquivo = ArquivoTrava(pastaPrograma, idTarefa);
    const int fd = open(arquivo.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    // Taken while the name goes: a run that opened the file before cannot get it until then, and afterwards finds
    // the name gone and opens a new file.
    struct flock trava = TodoArquivo(F_WRLCK);
    bool removida = false;
    if (fcntl(fd, F_OFD_SETLK, &trava) == 0 && MesmoArquivo(fd, arquivo)) removida = unlink(arquivo.c_str()) == 0;
    close(fd);
    return removida;
}

bool AlgumaTarefaEmExecucao(const std::string& pastaPrograma) {
    const std::string pasta = pastaPrograma + "execucoes/";
    DIR* dir = opendir(pasta.c_str());
    if (dir == nullptr) return false;
    bool emUso = false;
    while (const dirent* e = readdir(dir)) {
        const std::string nome = e->d_name;
        if (nome.size() > 5 && nome.compare(nome.size() - 5, 5, ".lock") == 0 && TravaEmUso(pasta + nome)) {
            emUso = true;
            break;
        }
    }
    closedir(dir);
    return emUso;
}

}  // namespace zel
