#include "task_runner/eventos.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "shared/text.h"

namespace zel {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Waits for the end of a child started by IniciaProcesso (which reaps it in the background). True when it ended
// within the limit (0 = no limit).
bool AguardaFim(pid_t pid, milliseconds limite) {
    const bool semLimite = limite.count() <= 0;
    // A century is as good as forever, and keeps the deadline inside the clock's range.
    limite = std::min<milliseconds>(limite, std::chrono::hours(24 * 365 * 100));
    const auto fim = std::chrono::steady_clock::now() + limite;
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0 && errno == ESRCH) return true;  // already ended and reaped
    bool terminou = false;
    for (;;) {
        // Without a pidfd the process is looked at every 50 ms.
        int esperaMs = pidfd >= 0 ? -1 : 50;
        if (!semLimite) {
            const auto resta = std::chrono::ceil<milliseconds>(fim - std::chrono::steady_clock::now());
            if (resta.count() <= 0) break;
            const int64_t restaMs = std::min<int64_t>(resta.count(), INT_MAX);
            esperaMs = static_cast<int>(esperaMs < 0 ? restaMs : std::min<int64_t>(restaMs, esperaMs));
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            const int r = poll(&p, 1, esperaMs);
            if (r > 0) {
                terminou = true;
                break;
            }
            if (r < 0 && errno != EINTR) {
                close(pidfd);
                pidfd = -1;
            }
        } else {
            if (kill(pid, 0) != 0 && errno == ESRCH) {
                terminou = true;
                break;
            }
            std::this_thread::sleep_for(milliseconds(esperaMs));
        }
    }
    if (pidfd >= 0) close(pidfd);
    return terminou;
}

int ExecutaEventos(ContextoExecucao& contexto, const std::vector<LinhaEvento>& linhas, const std::string& quando) {
    if (linhas.empty()) return 0;
    PainelExecucao& painel = contexto.painel;
    int erros = 0;
    try {
        // The rows run in indice order.
        std::vector<LinhaEvento> eventos = linhas;
        std::stable_sort(eventos.begin(), eventos.end(),
                         [](const LinhaEvento& a, const LinhaEvento& b) { return a.indice < b.indice; });

        painel.AdicionaLinha("");
        painel.AdicionaLinha("Início da execução dos eventos " + quando + ":");
        painel.RolaParaFim();
        painel.ProcessaMensagens();
        painel.BarraItem.posicao = 0;
        painel.BarraItem.rotulo = "0%";
        painel.BarraItem.maximo = static_cast<int64_t>(eventos.size());
        painel.ProcessaMensagens();

        for (std::size_t i = 0; i < eventos.size(); ++i) {
            const LinhaEvento& evento = eventos[i];
            painel.AdicionaLinhaFase("Executando linha de comando: \"" + evento.evento + "\" \"" + evento.parametros +
                                     "\"");
            if (ExecutaLinhaComandoAguarda(evento.evento, evento.parametros, false, evento.esperar_minutos)) {
                painel.AdicionaLinhaFase("Linha de comando executada.");
            } else {
                painel.AdicionaLinhaFase("Erro ao executar linha de comando.");
                ++erros;
            }
            painel.RolaParaFim();
            painel.DefineItem(static_cast<int64_t>(i + 1));
            painel.PassoProgresso();
            painel.ProcessaMensagens();
        }

        painel.AdicionaLinha("Fim da execução dos eventos " + quando + ": " + std::to_string(erros) + " erros.");
        painel.AdicionaLinha("");
        painel.RolaParaFim();
        painel.BarraItem.posicao = 0;
        painel.ProcessaMensagens();
        return erros;
    } catch (...) {
        return erros + 1;
    }
}

}  // namespace

int ExecutaEventosAntes(ContextoExecucao& contexto, const std::vector<LinhaEvento>& eventos) {
    return ExecutaEventos(contexto, eventos, "anterioes ao backup");
}

int ExecutaEventosDepois(ContextoExecucao& contexto, const std::vector<LinhaEvento>& eventos) {
    return ExecutaEventos(contexto, eventos, "posteriores ao backup");
}

bool ExecutaLinhaComandoAguarda(const std::string& programa, const std::string& parametros, bool mostra,
                                int esperarMinutos) {
    // A negative limit is no time at all: the command is not started.
    if (esperarMinutos < 0) return false;
    return ExecutaLinhaComandoAguarda(programa, parametros, mostra,
                                      std::chrono::duration_cast<milliseconds>(std::chrono::minutes(esperarMinutos)));
}

// mostra: the program has no window here; it runs detached from the runner's terminal either way.
bool ExecutaLinhaComandoAguarda(const std::string& programa, const std::string& parametros, bool /*mostra*/,
                                milliseconds limite) {
    if (programa.empty()) return false;
    try {
        std::vector<std::string> argv{programa};
        // A relative path with a folder is taken from the runner's working folder, not the child's.
        if (programa.find('/') != std::string::npos) argv[0] = fs::absolute(programa).lexically_normal().string();
        if (!parametros.empty()) {
            for (auto& argumento : DivideLinhaComando(parametros)) argv.push_back(std::move(argumento));
        }
        OpcoesProcesso opcoes;
        std::error_code ec;
        const fs::path pasta = fs::path(argv[0]).parent_path();
        if (!pasta.empty() && fs::is_directory(pasta, ec)) opcoes.pastaTrabalho = pasta.string();

        const int pid = IniciaProcesso(argv, opcoes);
        if (pid < 0) return false;
        return AguardaFim(pid, limite);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zel
