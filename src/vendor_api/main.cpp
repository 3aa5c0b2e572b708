// zelbackup_api [settings file]: the vendor web service. Prints "porta=N" as its first line once it listens.
#include <csignal>
#include <iostream>
#include <thread>

#include "platform/system.h"
#include "vendor_api/banco_servico.h"
#include "vendor_api/configuracao_servico.h"
#include "vendor_api/servico_vendedor.h"

int main(int argc, char** argv) {
    using namespace zel;
    std::signal(SIGPIPE, SIG_IGN);
    const std::string arquivo = argc > 1 ? argv[1] : PastaPrograma() + "zelbackup_api.conf";
    try {
        const ConfiguracaoServico configuracao = ConfiguracaoServico::Carrega(arquivo);
        BancoServico banco(configuracao.banco);
        ServicoVendedor servico(configuracao, banco);

        // SIGTERM and SIGINT end the service cleanly: a thread waits for them before the server's threads start.
        sigset_t sinais;
        sigemptyset(&sinais);
        sigaddset(&sinais, SIGTERM);
        sigaddset(&sinais, SIGINT);
        pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
        std::thread([&servico, sinais] {
            int sinal = 0;
            sigwait(&sinais, &sinal);
            servico.Para();
        }).detach();

        const int porta = servico.Liga();
        std::cout << "porta=" << porta << std::endl;
        return servico.Escuta() ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "zelbackup_api: " << e.what() << std::endl;
        return 1;
    }
}
