/*
 * Runs a child program and returns its exit code with stdout and stderr merged in one string.
 * Arguments and environment are built before the fork, so the child only redirects, changes
 * folder, sets limits and execs. The parent drains the pipe to its end before waiting, since a
 * child blocked on a full pipe would never exit.
 */
#include "run_tool.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace zel::teste {

std::string CaminhoRar() {
    return std::string(ZEL_PROGRAM_DIR) + "/rar";
}

Execucao Executa(const std::vector<std::string>& argv, const OpcoesExecucao& opcoes) {
    std::vector<std::string> ambiente;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string var = *e;
        std::string chave = var.substr(0, var.find('='));
        if (chave != "ZEL_RAR_SENHA" && opcoes.ambiente.count(chave) == 0) ambiente.push_back(var);
    }
    for (const auto& [chave, valor] : opcoes.ambiente) ambiente.push_back(chave + "=" + valor);
    std::vector<char*> args, envp;
    // These pointers borrow from argv and ambiente, so neither may change before the exec.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : ambiente) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);

    Execucao resultado;
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC) != 0) return resultado;
    const pid_t pid = fork();
    if (pid == 0) {
        // The copies made by dup2 lack close-on-exec and survive the exec; the original pipe ends
        // do not.
        dup2(tubo[1], 1);
        dup2(tubo[1], 2);
        if (!opcoes.pasta.empty() && chdir(opcoes.pasta.c_str()) != 0) _exit(126);
        if (opcoes.limiteArquivo > 0) {
            rlimit limite{static_cast<rlim_t>(opcoes.limiteArquivo), static_cast<rlim_t>(opcoes.limiteArquivo)};
            setrlimit(RLIMIT_FSIZE, &limite);
        }
        if (opcoes.limiteDescritores > 0) {
            rlimit limite{static_cast<rlim_t>(opcoes.limiteDescritores), static_cast<rlim_t>(opcoes.limiteDescritores)};
            setrlimit(RLIMIT_NOFILE, &limite);
        }
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    // While the parent holds this end open, read would never report end of file.
    close(tubo[1]);
    char bloco[4096];
    ssize_t lidos;
    while ((lidos = read(tubo[0], bloco, sizeof bloco)) > 0 || (lidos < 0 && errno == EINTR))
        if (lidos > 0) resultado.saida.append(bloco, static_cast<size_t>(lidos));
    close(tubo[0]);
    int estado = 0;
    // If fork failed, codigo stays -1; a child killed by signal 9 gives 137.
    if (pid > 0 && waitpid(pid, &estado, 0) == pid)
        resultado.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    return resultado;
}

}  // namespace zel::teste
