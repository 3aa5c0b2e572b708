/*
 * Starts a test server with posix_spawn, reads its first output through a pipe and later ends it
 * with signals. Inicia relies on IniciaLendoLinha for the start and then parses the port from the
 * line kept in saida_, the text Saida() shows in error messages. pid_ is the state that ties the
 * calls together: above 0 there is a child to reap, and -1 makes Para do nothing, so stopping
 * twice is harmless.
 */
#include "support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zel::teste {

namespace {

// The first line on fd, waiting at most 30 s; what came when it did not.
std::string PrimeiraLinha(int fd) {
    std::string linha;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (linha.find('\n') == std::string::npos) {
        // Worked out anew each round, so a line that comes in pieces shares one limit of 30 s.
        const auto resta =
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (resta.count() <= 0 || poll(&p, 1, static_cast<int>(resta.count())) <= 0) break;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        linha.append(buf, static_cast<size_t>(n));
    }
    return linha;
}

}  // namespace

int ProcessoServidor::Inicia(const std::vector<std::string>& argv, const std::string& log) {
    IniciaLendoLinha(argv, log);
    if (saida_.rfind("porta=", 0) != 0) {
        Para();
        return 0;
    }
    // "porta=" has 6 characters: "porta=5432\n" leaves "5432\n", and atoi stops at the line break.
    return std::atoi(saida_.c_str() + 6);
}

std::string ProcessoServidor::IniciaLendoLinha(const std::vector<std::string>& argv, const std::string& log) {
    int canal[2];
    if (pipe2(canal, O_CLOEXEC) != 0) throw std::runtime_error("pipe falhou");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&acoes, canal[1], 1);
    posix_spawn_file_actions_addopen(&acoes, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argumentos = argv;
    std::vector<char*> ponteiros;
    // posix_spawn wants writable char*, so these point into the copy, which must not change until
    // the call.
    for (auto& a : argumentos) ponteiros.push_back(a.data());
    ponteiros.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argumentos.at(0).c_str(), &acoes, nullptr, ponteiros.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    // While this end stays open here, a child that dies silently would give no end of file and the
    // read would wait out its limit.
    close(canal[1]);
    if (rc != 0) {
        close(canal[0]);
        pid_ = -1;
        throw std::runtime_error("Não foi possível iniciar " + argumentos.at(0) + ": " + std::strerror(rc));
    }
    saida_ = PrimeiraLinha(canal[0]);
    // The child has no reader from here on: it must not count on writing more to stdout.
    close(canal[0]);
    return saida_;
}

void ProcessoServidor::Para() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // 100 tries of 50 ms make the 5 s.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace zel::teste
