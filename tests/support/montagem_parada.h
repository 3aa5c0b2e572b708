#pragma once
// A mount whose server stopped answering: every look-up below it (stat, open, listing) blocks until the test lets
// it go, as on a network share whose server went away or a disk that hangs. A FUSE mount whose requests are never
// answered; it needs /dev/fuse and the right to mount.
#include <string>

namespace zel::teste {

class MontagemParada {
public:
    // Mounts on the existing folder pasta, with that file-system type as /proc/self/mountinfo shows it
    // ("fuse.sshfs" reads as a network mount). Montada() tells whether it worked.
    explicit MontagemParada(const std::string& pasta, const std::string& tipo = "fuse.zelparada");
    ~MontagemParada();
    MontagemParada(const MontagemParada&) = delete;
    MontagemParada& operator=(const MontagemParada&) = delete;

    bool Montada() const { return montada_; }
    // Why it could not mount.
    const std::string& Erro() const { return erro_; }
    // Every call blocked on it, and every later one, fails at once (the server is gone for good).
    void Libera();

private:
    std::string pasta_;
    int fd_ = -1;
    bool montada_ = false;
    std::string erro_;
};

}  // namespace zel::teste
