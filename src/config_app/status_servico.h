#pragma once
// What the main window and the options window show for a service state, and the service commands they run.
#include <optional>
#include <string>

#include "platform/controle_servico.h"

namespace zel {

// ContaServicoCache: the service's logon account as last read (empty until then).
std::string& ContaServicoCache();

struct ExibicaoServico {
    bool muda = false;  // false for pending states: the display keeps what it shows
    std::string texto;
    bool vermelho = false;
    bool iniciar = false, parar = false, reiniciar = false, instalar = false, remover = false;
};

// The main window's status bar and service menu.
ExibicaoServico ExibicaoPrincipal(int estado, const std::string& conta);
// The options window's label and buttons.
ExibicaoServico ExibicaoOpcoes(int estado, const std::string& conta);

inline constexpr const char* kObtendoStatus = "Status do serviço: Obtendo status...";
inline constexpr const char* kServicoNaoInstaladoOpcoes = "Status do serviço: Serviço não instalado";

// The state and (when still unknown) the account, read through the control.
struct LeituraServico {
    int estado = 0;
    std::string conta;
};
LeituraServico LeServico(ServiceControl& controle, const std::string& contaConhecida);

// Stop, wait until the service no longer runs (up to `tentativas` reads, `esperaMs` apart), then start. A failed
// stop ends there (no start). The result says which of the two failed and why.
ResultadoServico ReiniciaServico(ServiceControl& controle, int tentativas = 20, int esperaMs = 500);
// ReiniciaServico unless the state read now is "not installed" (then nothing, and no result).
std::optional<ResultadoServico> ReiniciaSeInstalado(ServiceControl& controle);

}  // namespace zel
