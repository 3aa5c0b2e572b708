/*
 * Turns a service state and its logon account into the texts and button flags of two windows, and
 * runs the stop, wait and start sequence through a ServiceControl. LeServico reads the state and
 * account that the two display functions take as plain values, so those functions query no service
 * themselves. A state they do not list yields a default ExibicaoServico, whose muda is false.
 */
#include "config_app/status_servico.h"

#include <chrono>
#include <thread>

namespace zel {
namespace {

// The comparison ignores case, so the "LocalSystem" that ServiceControlSystemd::Conta gives for
// root matches.
bool ContaSistema(const std::string& conta) {
    std::string m;
    for (char c : conta) m += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return m == "LOCALSYSTEM";
}

}  // namespace

std::string& ContaServicoCache() {
    static std::string conta;
    return conta;
}

ExibicaoServico ExibicaoPrincipal(int estado, const std::string& conta) {
    ExibicaoServico e;
    switch (estado) {
        case kServicoNaoInstalado:
            // The values follow the struct's order: muda, texto, vermelho, iniciar, parar,
            // reiniciar, instalar, remover. Here the text is red and only installing is offered.
            e = {true, "Status do serviço: Serviço não instalado!!!", true, false, false, false, true, false};
            break;
        case kServicoParado: e = {true, "Status do serviço: Parado.", true, true, false, false, false, false}; break;
        case kServicoExecutando:
            e = {true,
                 ContaSistema(conta) ? "Status do serviço: Executando."
                                     : "Status do serviço: Executando como \"" + conta + "\".",
                 false, false, true, true, false, false};
            break;
        default: break;
    }
    return e;
}

ExibicaoServico ExibicaoOpcoes(int estado, const std::string& conta) {
    ExibicaoServico e;
    switch (estado) {
        case kServicoNaoInstalado:
            e = {true, kServicoNaoInstaladoOpcoes, false, false, false, false, true, false};
            break;
        // Unlike the main window, this one offers removal of a stopped service and does not colour
        // the text red.
        case kServicoParado: e = {true, "Status do serviço: Parado.", false, true, false, false, false, true}; break;
        case kServicoExecutando:
            e = {true,
                 ContaSistema(conta) ? "Status do serviço: Executando com acesso limitado."
                                     : "Status do serviço: Executando como \"" + conta + "\".",
                 false, false, true, false, false, false};
            break;
        default: break;
    }
    return e;
}

LeituraServico LeServico(ServiceControl& controle, const std::string& contaConhecida) {
    LeituraServico l;
    // A known account is reused, so repeated readings query only the state.
    l.conta = contaConhecida.empty() ? controle.Conta() : contaConhecida;
    l.estado = controle.Estado();
    return l;
}

ResultadoServico ReiniciaServico(ServiceControl& controle, int tentativas, int esperaMs) {
    const ResultadoServico parada = controle.Para();
    if (!parada.ok) return {false, "O serviço não foi parado: " + parada.mensagem};
    // With the defaults, 20 reads 500 ms apart wait about 10 s; after the last one the start is
    // tried whatever the state.
    for (int i = 0; i < tentativas; ++i) {
        const int estado = controle.Estado();
        if (estado != kServicoExecutando && estado != kServicoParando) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(esperaMs));
    }
    ResultadoServico r = controle.Inicia();
    if (r.ok) return r;
    return {false, "O serviço não foi iniciado: " + r.mensagem};
}

std::optional<ResultadoServico> ReiniciaSeInstalado(ServiceControl& controle) {
    if (controle.Estado() == kServicoNaoInstalado) return std::nullopt;
    return ReiniciaServico(controle);
}

}  // namespace zel
