#pragma once
// A helper server of the tests run as a child process: stdin from /dev/null, its first output line "porta=N"
// telling where it listens, its error output into a log file.
#include <sys/types.h>

#include <string>
#include <vector>

namespace zel::teste {

class ProcessoServidor {
public:
    ProcessoServidor() = default;
    ~ProcessoServidor() { Para(); }
    ProcessoServidor(const ProcessoServidor&) = delete;
    ProcessoServidor& operator=(const ProcessoServidor&) = delete;

    // Starts argv (argv[0] a path) and waits up to 30 s for "porta=N". Returns N, or 0 when the line did not come
    // (the child is then stopped). Throws std::runtime_error when the child cannot be started.
    int Inicia(const std::vector<std::string>& argv, const std::string& log);
    // Starts argv and returns its first output line (with its line break; what came within 30 s otherwise).
    // Throws std::runtime_error when the child cannot be started.
    std::string IniciaLendoLinha(const std::vector<std::string>& argv, const std::string& log);
    // What the child printed before the port was read (for error messages).
    const std::string& Saida() const { return saida_; }
    // SIGTERM, then SIGKILL when it has not ended within 5 s.
    void Para();

private:
    pid_t pid_ = -1;
    std::string saida_;
};

}  // namespace zel::teste
