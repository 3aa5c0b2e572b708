#pragma once
// Runs a program as a child process (fork/exec, no shell) and captures stdout and stderr together.
#include <map>
#include <string>
#include <vector>

namespace zel::teste {

struct Execucao {
    int codigo = -1;  // exit status, 128 + signal when killed
    std::string saida;
};

struct OpcoesExecucao {
    std::string pasta{};                        // working folder of the child
    std::map<std::string, std::string> ambiente{};  // added to the child's environment (ZEL_RAR_SENHA is never inherited)
    long limiteArquivo = 0;                     // RLIMIT_FSIZE in bytes, 0 for none
    long limiteDescritores = 0;                 // RLIMIT_NOFILE, 0 for none
};

Execucao Executa(const std::vector<std::string>& argv, const OpcoesExecucao& opcoes = {});

// The program folder's rar.
std::string CaminhoRar();

}  // namespace zel::teste
