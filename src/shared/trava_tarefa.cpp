#include "shared/trava_tarefa.h"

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
    const int fd = open(ArquivoTrava(pastaPrograma, idTarefa).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                        kModoArquivoCompartilhado);
    if (fd < 0) return Estado::Falha;
    CompartilhaComGrupo(fd);
    struct flock trava = TodoArquivo(F_WRLCK);
    if (fcntl(fd, F_OFD_SETLK, &trava) != 0) {
        const bool emUso = errno == EAGAIN || errno == EACCES;
        close(fd);
        return emUso ? Estado::EmUso : Estado::Falha;
    }
    fd_ = fd;
    return Estado::Obtida;
}

void TravaTarefa::Libera() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool TarefaEmExecucao(const std::string& pastaPrograma, int idTarefa) {
    const int fd = open(ArquivoTrava(pastaPrograma, idTarefa).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock trava = TodoArquivo(F_WRLCK);
    const bool emUso = fcntl(fd, F_OFD_GETLK, &trava) == 0 && trava.l_type != F_UNLCK;
    close(fd);
    return emUso;
}

}  // namespace zel
