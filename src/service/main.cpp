// ZelBackupService: the scheduler service, run in the foreground by systemd (unit ZelBackup3.service).
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/process.h"
#include "platform/seams.h"
#include "platform/system.h"
#include "service/data_module_service.h"
#include "service/relogio_teste.h"
#include "service/trabalhos_segundo_plano.h"
#include "service/servico.h"
#include "shared/settings.h"
#include "shared/web_api.h"

namespace {

void Uso() { std::fprintf(stderr, "Uso: ZelBackupService [--primeiro-plano]\n"); }

}  // namespace

int main(int argc, char** argv) {
    using namespace zel;
    std::optional<std::chrono::system_clock::time_point> inicioRelogio;
    for (int i = 1; i < argc; ++i) {
        const std::string argumento = argv[i];
        if (argumento == "--primeiro-plano") continue;  // it always runs in the foreground
        // Hidden: the clock starts at the given local time (tests).
        if (argumento == "--relogio-teste" && i + 1 < argc) {
            inicioRelogio = LeDataHoraLocal(argv[++i]);
            if (inicioRelogio) continue;
        }
        Uso();
        return 2;
    }

    // SIGTERM and SIGINT end the loop: blocked in every thread (children start with an empty mask) and taken by
    // the loop's wait.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

    // The installation settings, read once. Without them the service still runs its timers: each database use
    // then fails with the settings' error, and nothing is posted.
    std::string senhaBanco;
    std::string erroConfiguracao;
    AjustesInstalacao ajustes;
    try {
        const Configuracao configuracao = Configuracao::Carrega(PastaPrograma());
        senhaBanco = configuracao.SenhaBanco();
        ajustes = configuracao.Ajustes();
    } catch (const std::exception& e) {
        erroConfiguracao = e.what();
        ajustes = {};
        std::fprintf(stderr, "ZelBackupService: %s\n", e.what());
    }
    const AcessoApi api = AcessoApiDe(ajustes);
    DefineAcessoExcecoes(api);

    RelogioSistema relogioSistema;
    std::unique_ptr<RelogioDeslocado> relogioTeste;
    if (inicioRelogio) relogioTeste = std::make_unique<RelogioDeslocado>(*inicioRelogio);
    const Relogio& relogio = relogioTeste ? static_cast<const Relogio&>(*relogioTeste) : relogioSistema;

    TrabalhosSegundoPlano segundoPlano;
    int codigo = 0;
    {
        TDMService dm(PastaPrograma(), [senhaBanco, erroConfiguracao] {
            if (!erroConfiguracao.empty()) throw ErroConfiguracao(erroConfiguracao);
            return senhaBanco;
        });
        LancadorReal lancador;
        TZelBackup3 servico({dm, relogio, lancador, segundoPlano, PastaPrograma(), CaminhoExecutavel(),
                             ajustes.escalaEsperas, {}, api});
        std::fprintf(stderr, "ZelBackupService iniciado em %s\n", PastaPrograma().c_str());
        servico.ServiceStart();
        codigo = servico.Executa([&sinais](std::chrono::milliseconds espera) {
            timespec tempo{static_cast<time_t>(espera.count() / 1000), static_cast<long>(espera.count() % 1000) * 1000000L};
            siginfo_t info;
            const int sinal = sigtimedwait(&sinais, &info, &tempo);
            return sinal == SIGTERM || sinal == SIGINT;
        });
        std::fprintf(stderr, codigo == 1 ? "ZelBackupService substituído por nova versão; encerrando.\n"
                                         : "ZelBackupService encerrado.\n");
    }
    // Web calls still under way get a moment; a slow vendor service never holds the stop up.
    if (!segundoPlano.AguardaTodos(std::chrono::seconds(3))) {
        std::fflush(nullptr);
        std::_Exit(codigo);
    }
    return codigo;
}
