/*
 * Runs the scheduler: one loop on one thread calls each timer's handler when it is due and sleeps
 * until the next. The tick reads the clock, asks ControleMinutos whether the minute is new, picks
 * the due tasks and starts one runner for them. Web calls and error reports go to segundoPlano, so
 * they do not delay the ticks. ServiceStart comes before Executa, since it reads the temporary
 * root and prepares the work folder.
 */
#include "service/servico.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/system.h"
#include "shared/limpa_memoria.h"
#include "shared/program_replacement.h"
#include "shared/caminhos.h"
#include "shared/files.h"
#include "shared/folders.h"
#include "shared/sobras_execucao.h"
#include "shared/trava_tarefa.h"
#include "shared/sincroniza_tarefas.h"
#include "shared/web_api.h"

namespace zel {

namespace fs = std::filesystem;

TZelBackup3::TZelBackup3(DependenciasServico dependencias) : d_(std::move(dependencias)) {
    d_.pastaPrograma = ComBarra(d_.pastaPrograma);
    if (!d_.runnerEmExecucao) d_.runnerEmExecucao = [] { return ProcessExists(kProgramaTarefa); };
}

// The job holds copies of both texts, because it may still run after the caller has returned.
void TZelBackup3::Reporta(const std::string& mensagem, const std::string& tag) {
    d_.segundoPlano.Executa([mensagem, tag] { FuncaoOnException(mensagem, tag); });
}

void TZelBackup3::ServiceStart() {
    // No locale set-up: whatever the service writes takes its formats from shared/formats.h, fixed to Brazil.
    ConsultaCache& opcoes = d_.dm.Opcoes;
    try {
        opcoes.Close();
        opcoes.Open();
        if (!opcoes.IsEmpty()) dirTempServico_ = opcoes.FieldByName("dirtemp").AsString();
        opcoes.Close();
    } catch (const std::exception&) {
        // No options row or no database: no clean-up; the scheduler runs all the same.
    }
    DeletaTempFolder();
}

void TZelBackup3::DeletaTempFolder() {
    try {
        std::string motivo;
        // The runner check goes in as an argument because a running runner may be using the work
        // folder.
        if (!PreparaRaizTrabalho(dirTempServico_, d_.runnerEmExecucao(), motivo))
            Reporta(ErroRaizTrabalho(RaizTrabalho(dirTempServico_), motivo), "DeletaTempFolder");
    } catch (const std::exception& e) {
        Reporta(e.what(), "DeletaTempFolder");
    }
}

// Filters the shared schedule query down to the rows of this weekday and time, and returns their
// task ids in the query's order. A task with two matching rows would be listed twice.
std::vector<std::string> TZelBackup3::TarefasDoMinuto(const MomentoLocal& agora) {
    ConsultaCache& agenda = d_.dm.TarefasAgenda;
    // Runs on success and on failure alike, so no minute's filter stays behind on a query that
    // outlives this call.
    const auto limpa = [&] {
        agenda.Close();
        agenda.SetFilter({});
        agenda.SetFiltered(false);
    };
    agenda.Close();
    agenda.SetFilter({});
    agenda.Close();
    // On a Monday at 08:30 a row passes when its column "seg" is "S" and its "horario" is "08:30".
    const Filtro doDia = FiltroIgual(ColunaDiaSemana(agora.diaSemana), Valor("S"));
    const Filtro daHora = FiltroIgual("horario", Valor(agora.horaMinuto));
    agenda.SetFilter([doDia, daHora](const LinhaConsulta& linha) { return doDia(linha) && daHora(linha); });
    agenda.SetFiltered(true);
    std::vector<std::string> ids;
    try {
        agenda.Open();
        for (agenda.First(); !agenda.Eof(); agenda.Next()) ids.push_back(agenda.FieldByName("id_tarefa").AsString());
    } catch (const std::exception&) {
        limpa();
        throw;
    }
    limpa();
    return ids;
}

void TZelBackup3::TimerTimer() {
    try {
        const MomentoLocal agora = LeMomentoLocal(d_.relogio.Agora());
        // Tested before NovoMinuto, so a minute seen while the database file is missing is not
        // marked as handled.
        if (!ArquivoExiste(d_.pastaPrograma + kArquivoBancoPrincipal)) return;
        // From here the minute counts as handled. A failure below is reported once and not tried
        // again at the next second's tick.
        if (!minutos_.NovoMinuto(agora)) return;
        try {
            std::vector<std::string> ids = TarefasDoMinuto(agora);
            // A task that a live run holds (a manual run, or the last schedule still running) is not started again.
            std::erase_if(ids, [this](const std::string& id) {
                return TarefaEmExecucao(d_.pastaPrograma, static_cast<int>(std::stoll(id)));
            });
            if (!ids.empty())
                d_.lancador.Inicia(ComandoExecutaTarefas(d_.pastaPrograma, ids, agora.horaMinuto, agora.diaSemana));
        } catch (const std::exception& e) {
            Reporta(e.what(), "TimerTimer_1");
        }
        // Reached once per new minute, also when starting the tasks failed, because the inner
        // catch has already dealt with that.
        LimpaMemoria();
    } catch (const std::exception& e) {
        Reporta(e.what(), "TimerTimer_0");
    }
}

bool TZelBackup3::TimerAtualizarTimer() {
    // A failed replacement check counts as no replacement, and the updater step still follows.
    try {
        if (TrocaVersaoPendente(d_.executavel)) return true;
    } catch (const std::exception&) {
    }
    ConsultaCache& opcoes = d_.dm.Opcoes;
    try {
        opcoes.Close();
        opcoes.Open();
        if (!opcoes.IsEmpty() && opcoes.FieldByName("verificarversaoauto").AsString() == "X")
            d_.lancador.Inicia({d_.pastaPrograma + NomeArquivoPrograma("ZelBackupUpdate.exe"), "X"});
        opcoes.Close();
    } catch (const std::exception&) {
        // This close has its own try because the loop catches nothing: an exception from here
        // would end the service.
        try {
            opcoes.Close();
        } catch (const std::exception&) {
        }
    }
    return false;
}

void TZelBackup3::TimerServiceStartTimer() {
    // The values are copied into the job since it can outlive this object: main destroys the
    // service first and waits for the jobs afterwards. With no network card found, "mac" is sent
    // empty.
    d_.segundoPlano.Executa([api = d_.api, computador = d_.dm.IdComputador()] {
        const std::vector<std::string> macs = MacAddressLista();
        std::string resposta;
        HttpPost(api, "service/start", {"computador=" + computador, "mac=" + (macs.empty() ? std::string() : macs[0])},
                 resposta);
    });
}

// The new module is built inside the job, so its connection belongs to the job's thread alone and
// closes when the job ends.
void TZelBackup3::TimerSincronizaTarefasTimer() {
    // A module of its own: the scheduler keeps using the service's connection meanwhile.
    d_.segundoPlano.Executa([api = d_.api, pasta = d_.dm.Pasta(), senha = d_.dm.Senha(), id = d_.dm.IdComputador()] {
        TDMService modulo(pasta, senha, id);
        std::string resposta;
        SincronizaTarefasJson(api, modulo.FDConnection, modulo.FDQueryTarefas, modulo.IdComputador(), resposta);
    });
}

int TZelBackup3::Executa(const std::function<bool(std::chrono::milliseconds)>& aguardaParada) {
    using Monotonico = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    // Scales the start-up intervals: with 0.5, 8030 ms become 4015, and a negative scale counts as
    // 0, due at once. The one-second tick and the repeated update check keep their real intervals.
    const auto escalado = [&](int64_t intervalo) {
        return milliseconds(static_cast<int64_t>(static_cast<double>(intervalo) * std::max(0.0, d_.escalaEsperas)));
    };
    const auto inicio = Monotonico::now();
    auto proximoTimer = inicio + milliseconds(kTimer);
    auto proximoAtualizar = inicio + escalado(kTimerAtualizarPrimeiro);
    // These two timers fire once. An empty optional means done, and it is emptied before the
    // handler runs.
    auto serviceStart = std::make_optional(inicio + escalado(kTimerServiceStart));
    auto sincroniza = std::make_optional(inicio + escalado(kTimerSincronizaTarefas));

    for (;;) {
        const auto agora = Monotonico::now();
        if (agora >= proximoAtualizar) {
            if (TimerAtualizarTimer()) return 1;
            // Counted from the end of the handler, so a slow check pushes the next one back;
            // 18000020 ms is about five hours.
            proximoAtualizar = Monotonico::now() + milliseconds(kTimerAtualizar);
        }
        if (serviceStart && agora >= *serviceStart) {
            serviceStart.reset();
            TimerServiceStartTimer();
        }
        if (sincroniza && agora >= *sincroniza) {
            sincroniza.reset();
            TimerSincronizaTarefasTimer();
        }
        if (agora >= proximoTimer) {
            TimerTimer();
            // Stepping from the planned time keeps small delays from adding up: a tick planned for
            // 1000 ms and run at 1003 is followed by one at 2000. If its handler ends at 2500, the
            // next comes at 3500.
            proximoTimer += milliseconds(kTimer);
            // Ticks lost to a slow handler are not made up.
            if (proximoTimer <= Monotonico::now()) proximoTimer = Monotonico::now() + milliseconds(kTimer);
        }
        auto proximo = std::min(proximoTimer, proximoAtualizar);
        if (serviceStart) proximo = std::min(proximo, *serviceStart);
        if (sincroniza) proximo = std::min(proximo, *sincroniza);
        // Rounded up, since a remainder of 0.4 ms cut to 0 would make the loop spin until the
        // timer is due. A timer already overdue gives 0, not a negative wait.
        const auto espera = std::max(milliseconds(0), std::chrono::ceil<milliseconds>(proximo - Monotonico::now()));
        if (aguardaParada(espera)) return 0;
    }
}

}  // namespace zel
