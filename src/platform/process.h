#pragma once
// Child processes from argv vectors (posix_spawn, never a shell).
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zel {

struct ResultadoProcesso {
    bool iniciado = false;   // the child was started
    int erro = 0;            // errno of a failed start
    int codigoSaida = -1;    // exit status (128 + signal when killed)
    std::string saida;       // stdout and stderr of the child, read to the end
    bool prazoEsgotado = false;  // killed for running past OpcoesProcesso::prazo
};

struct OpcoesProcesso {
    std::map<std::string, std::string> ambiente;  // added to (or replacing) the child's environment
    std::string pastaTrabalho;                      // empty: the caller's
    bool capturaErros = true;                       // stderr on the same pipe as stdout (false: discarded)
    // Called about every 100 ms while waiting (a window keeps processing its events).
    std::function<void()> aoAguardar;
    // Zero: no limit; past it the child is killed.
    std::chrono::milliseconds prazo{0};
    // Of each run of consecutive output lines starting with this text, only the last is kept (a line per file
    // would otherwise hold memory for every file); empty: every line is kept.
    std::string resumeLinhas;
};

// Starts argv[0] (searched in PATH when it has no "/") and waits for its end, capturing its output. The child is
// killed by the system when the calling thread's process ends, so it never outlives a killed caller.
ResultadoProcesso ExecutaAguardando(const std::vector<std::string>& argv, const OpcoesProcesso& opcoes = {});

// Starts argv[0] without waiting, in a session of its own, its input and output on /dev/null; a background
// thread reaps it. Returns the pid, or -1 (errno in *erro and in errno).
int IniciaProcesso(const std::vector<std::string>& argv, const OpcoesProcesso& opcoes = {}, int* erro = nullptr);

// Starting the other programs without waiting for them: the seam that tests replace with a recorder.
class LancadorProcessos {
public:
    virtual ~LancadorProcessos() = default;
    // Starts argv[0] (an absolute path) with the arguments as given, not awaited. Throws std::runtime_error when the
    // program cannot be started.
    virtual void Inicia(const std::vector<std::string>& argv) = 0;
};

// Through IniciaProcesso: argv vector, never a shell.
class LancadorReal : public LancadorProcessos {
public:
    void Inicia(const std::vector<std::string>& argv) override;
};

}  // namespace zel
