/*
 * Reserves loopback TCP ports for tests of clients. AbreLoopback does the binding for both users:
 * PortaFechada closes the socket at once and keeps only its number, while PortaEscuta goes on to
 * listen and holds the descriptor until Fecha.
 */
#include "support/ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace zel::teste {

namespace {

// A TCP socket bound to 127.0.0.1 and a port the system picks, and that port.
int AbreLoopback(int& porta) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    // The zeroed address asks for port 0, so the system's choice is known only once getsockname
    // has read it back.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("Não foi possível reservar uma porta.");
    }
    porta = ntohs(endereco.sin_port);
    return fd;
}

}  // namespace

int PortaFechada() {
    int porta = 0;
    close(AbreLoopback(porta));
    return porta;
}

PortaEscuta::PortaEscuta(int fila) {
    fd_ = AbreLoopback(porta_);
    if (listen(fd_, fila) != 0) {
        // A constructor that throws gets no destructor call, so the descriptor has to be closed
        // here.
        Fecha();
        throw std::runtime_error("Não foi possível escutar na porta " + std::to_string(porta_) + ".");
    }
}

bool PortaEscuta::RecebeuConexao() const {
    pollfd p{fd_, POLLIN, 0};
    // The waiting connection is not accepted, so asking again still finds it.
    return poll(&p, 1, 200) > 0;
}

void PortaEscuta::Fecha() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace zel::teste
