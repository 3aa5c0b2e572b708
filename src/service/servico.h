#pragma once
// The scheduler service ZelBackup3: its start, its minute scheduler and its timers, run by one plain loop.
#include <chrono>
#include <functional>
#include <string>

#include "platform/process.h"
#include "platform/seams.h"
#include "service/agenda.h"
#include "service/data_module_service.h"
#include "service/trabalhos_segundo_plano.h"
#include "shared/web_api.h"

namespace zel {

struct DependenciasServico {
    TDMService& dm;
    const Relogio& relogio;
    LancadorProcessos& lancador;
    // Web calls and exception reports go here, off the scheduler's thread.
    TrabalhosSegundoPlano& segundoPlano;
    std::string pastaPrograma;  // absolute, ending in "/"
    std::string executavel;     // the running program's file, for its replacement
    double escalaEsperas = 1.0;  // applied to the start-up intervals
    // Whether a runner process exists (ProcessExists(kProgramaTarefa) when not given).
    std::function<bool()> runnerEmExecucao;
    // The vendor web service as the installation settings give it (service/start, the task summary).
    AcessoApi api{};
};

class TZelBackup3 {
public:
    // Intervals of the timers, in milliseconds.
    static constexpr int64_t kTimer = 1000;
    static constexpr int64_t kTimerAtualizarPrimeiro = 25020;
    static constexpr int64_t kTimerAtualizar = 18000020;
    static constexpr int64_t kTimerServiceStart = 8030;
    static constexpr int64_t kTimerSincronizaTarefas = 20070;

    explicit TZelBackup3(DependenciasServico dependencias);

    // Forces the Brazilian formats, reads the options row's temporary root and prepares the work folder.
    void ServiceStart();
    // The folder "ZelBackup" under DirTempServico: removed when no runner runs and it is a real folder under the
    // temporary root; then created in every case.
    void DeletaTempFolder();
    // One tick of the scheduler: the first tick that sees a new minute starts one runner for its due tasks.
    void TimerTimer();
    // Replacement check, then the updater when automatic updating is chosen. True when the program file was
    // replaced: the process is to end with exit code 1.
    bool TimerAtualizarTimer();
    void TimerServiceStartTimer();
    void TimerSincronizaTarefasTimer();

    // Runs the timers until aguardaParada (given the time to the next timer) returns true. Returns the exit code:
    // 0 when stopped, 1 after a replacement.
    int Executa(const std::function<bool(std::chrono::milliseconds)>& aguardaParada);

    const std::string& DirTempServico() const { return dirTempServico_; }

private:
    // FuncaoOnException off the scheduler's thread (it posts to the web service).
    void Reporta(const std::string& mensagem, const std::string& tag);
    std::vector<std::string> TarefasDoMinuto(const MomentoLocal& agora);

    DependenciasServico d_;
    std::string dirTempServico_;
    ControleMinutos minutos_;
};

}  // namespace zel
