#pragma once
// Helpers of the runner tests. Inline: only the test programs that link the runner use them.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "shared/data_module.h"
#include "task_runner/carregador.h"
#include "task_runner/painel_execucao.h"

namespace zel::teste {

// Some line of the run log contains trecho.
inline bool ContemLinha(const PainelExecucao& painel, const std::string& trecho) {
    for (const auto& linha : painel.Linhas())
        if (linha.find(trecho) != std::string::npos) return true;
    return false;
}

// A run log whose process dies (SIGKILL) as soon as morre says so, asked after every line and at every message pump
// (transfers pump on their progress): a kill at a chosen point of a run, in a child process.
class PainelQueMorre : public PainelExecucao {
public:
    PainelQueMorre(const Relogio* relogio, std::function<bool(const PainelExecucao&)> morre)
        : PainelExecucao(relogio), morre_(std::move(morre)) {}
    void ProcessaMensagens() override { Verifica(); }

protected:
    void AoMudarLog() override { Verifica(); }

private:
    void Verifica() {
        if (morre_(*this)) kill(getpid(), SIGKILL);
    }
    std::function<bool(const PainelExecucao&)> morre_;
};

// The point "a line holding trecho was written".
inline std::function<bool(const PainelExecucao&)> NaLinha(std::string trecho) {
    return [trecho](const PainelExecucao& painel) {
        return !painel.Linhas().empty() && painel.Linhas().back().find(trecho) != std::string::npos;
    };
}

// Runs execucao in a child process; true when the child was killed (SIGKILL) before execucao returned.
inline bool MorreNoFilho(const std::function<void()>& execucao) {
    const pid_t filho = fork();
    if (filho == 0) {
        execucao();
        _exit(0);
    }
    int estado = 0;
    if (filho < 0 || waitpid(filho, &estado, 0) != filho) return false;
    return WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL;
}

// One task as a new runner process loads it; the module is left closed.
inline DadosTarefa CarregaTarefa(TDMConexao& dm, int idTarefa) {
    TabelasExecucao tabelas;
    dm.FDConnection.Open();
    CarregaTabelas(dm, std::to_string(idTarefa), tabelas);
    dm.Tarefas.Close();
    dm.FDConnection.Close();
    if (tabelas.ClientDataSetTarefa.empty()) throw std::runtime_error("tarefa não carregada");
    return FiltraTarefa(tabelas, tabelas.ClientDataSetTarefa.front());
}

}  // namespace zel::teste
