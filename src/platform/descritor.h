#pragma once
// An open file descriptor, closed when it goes out of scope.
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zel {

class Descritor {
public:
    explicit Descritor(int fd = -1) : fd_(fd) {}
    ~Descritor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descritor(Descritor&& outro) noexcept : fd_(std::exchange(outro.fd_, -1)) {}
    Descritor& operator=(Descritor&& outro) noexcept {
        if (this != &outro) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(outro.fd_, -1);
        }
        return *this;
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;

    int get() const { return fd_; }
    bool Aberto() const { return fd_ >= 0; }
    // Closes now: 0, or the errno of a failed close (a write error reported only at close).
    int Fecha() {
        if (fd_ < 0) return 0;
        const int r = ::close(std::exchange(fd_, -1));
        return r == 0 ? 0 : errno;
    }

private:
    int fd_;
};

}  // namespace zel
