/*
 * Starts Xvfb with fork and exec and learns its display number through a pipe. The constructor
 * returns only after a number has been read, so Display can be used at once. The destructor ends
 * the child and reaps it.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace zel::teste {

ServidorX::ServidorX(int largura, int altura) {
    int canal[2];
    if (pipe(canal) != 0) throw std::runtime_error("pipe falhou");
    const std::string tela = std::to_string(largura) + "x" + std::to_string(altura) + "x24";
    const std::string fd = std::to_string(canal[1]);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork falhou");
    if (pid_ == 0) {
        close(canal[0]);
        const int nulo = open("/dev/null", O_RDWR);
        dup2(nulo, 0);
        dup2(nulo, 1);
        dup2(nulo, 2);
        // In its own process group, Xvfb does not get a Ctrl+C typed for the tests.
        setpgid(0, 0);
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", tela.c_str(), "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit skips the exit handlers copied from the parent.
        _exit(127);
    }
    // Otherwise read would not see end of file when Xvfb dies early.
    close(canal[1]);
    std::string numero;
    pollfd p{canal[0], POLLIN, 0};
    // The number may come in pieces, so reading goes on to the line break; 15 seconds is the limit
    // for each wait.
    while (numero.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
        char bloco[32];
        const ssize_t n = read(canal[0], bloco, sizeof bloco);
        if (n <= 0) break;
        numero.append(bloco, static_cast<size_t>(n));
    }
    close(canal[0]);
    while (!numero.empty() && (numero.back() == '\n' || numero.back() == ' ')) numero.pop_back();
    if (numero.empty()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw std::runtime_error("Xvfb não iniciou (instalado por scripts/install_deps?)");
    }
    display_ = ":" + numero;
}

ServidorX::~ServidorX() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Up to 50 checks 100 ms apart, about 5 seconds, before SIGKILL.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        usleep(100000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

}  // namespace zel::teste
