/*
 * Opens the FUSE device, mounts with that descriptor and then leaves it unread, so calls under the
 * mount wait. A failed step leaves its reason in erro_ and no open descriptor.
 */
#include "support/montagem_parada.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zel::teste {

MontagemParada::MontagemParada(const std::string& pasta, const std::string& tipo) : pasta_(pasta) {
    fd_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        erro_ = std::string("/dev/fuse: ") + std::strerror(errno);
        return;
    }
    // The kernel waits for the answer to its first request before it lets any other through: none ever comes.
    const std::string opcoes = "fd=" + std::to_string(fd_) + ",rootmode=40000,user_id=" + std::to_string(getuid()) +
                               ",group_id=" + std::to_string(getgid()) + ",allow_other";
    if (mount("zelparada", pasta.c_str(), tipo.c_str(), MS_NOSUID | MS_NODEV, opcoes.c_str()) != 0) {
        erro_ = "mount: " + std::string(std::strerror(errno));
        close(fd_);
        fd_ = -1;
        return;
    }
    montada_ = true;
}

// Setting fd_ to -1 lets the destructor call this again without closing a descriptor twice.
void MontagemParada::Libera() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

MontagemParada::~MontagemParada() {
    Libera();
    // Comes after the release, and only when the mount succeeded.
    if (montada_) umount2(pasta_.c_str(), MNT_DETACH);
}

}  // namespace zel::teste
