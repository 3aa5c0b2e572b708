/*
 * Builds the client's settings from a task row and the options row, ties the client's transfer
 * callbacks to the panel's item bar, and reduces host names and messages to one-line log texts.
 */
#include "task_runner/ftp_comum.h"

#include <memory>

#include "shared/text.h"

namespace zel {

ConfiguracaoFtp ConfiguracaoDaLinha(const std::string& host, int porta, const std::string& login,
                                    const std::string& senha, const std::string& passivo, const LinhaOpcoes& opcoes,
                                    const LimitesRemotos& limites) {
    ConfiguracaoFtp c;
    c.host = host;
    c.porta = porta;
    c.usuario = login;
    c.senha = senha;
    // Passive mode needs exactly "S"; an empty field or a lowercase "s" leaves it off.
    c.passivo = passivo == "S";
    c.proxy = ProxyDasOpcoes(opcoes.proxy, opcoes.proxy_host, opcoes.proxy_porta, opcoes.proxy_usuario,
                             opcoes.proxy_senha);
    c.tempoTransferenciaMs = 30000;
    c.limites = limites;
    return c;
}

// The callbacks hold painel by reference, so the panel must outlive the client's use of them. They
// share semTamanho, which stays alive after this method returns; it starts true, so bytes reported
// before any size leave the bar untouched.
void MostraProgressoTransferencia(ClienteFtp& cliente, PainelExecucao& painel) {
    // Without an announced size the bar is left alone for the whole transfer.
    auto semTamanho = std::make_shared<bool>(true);
    ProgressoTransferencia progresso;
    progresso.inicio = [&painel, semTamanho](int64_t tamanho) {
        *semTamanho = tamanho <= 0;
        if (*semTamanho) return;
        painel.BarraItem.maximo = tamanho;
        painel.BarraItem.posicao = 0;
        painel.BarraItem.rotulo = "0%";
        painel.ProcessaMensagens();
    };
    progresso.andamento = [&painel, semTamanho](int64_t bytes) {
        if (bytes <= 0 || *semTamanho) return;
        painel.BarraItem.posicao = bytes;
        const std::string rotulo = RetornaPorcentagem(static_cast<double>(painel.BarraItem.maximo),
                                                      static_cast<double>(bytes));
        // The window is refreshed when the text changes, not on every block.
        if (rotulo == painel.BarraItem.rotulo) return;
        painel.BarraItem.rotulo = rotulo;
        painel.ProcessaMensagens();
    };
    cliente.DefineProgresso(std::move(progresso));
}

// The host goes through MensagemFtp as well, so a line break in it cannot split the log line:
// "servidor" and 21 give "servidor:21".
std::string ServidorFtp(const std::string& host, int porta) {
    return MensagemFtp(host) + ":" + std::to_string(porta);
}

std::string MensagemFtp(const std::string& mensagem) {
    std::string texto = UmaLinha(mensagem);
    std::erase(texto, '\0');
    return texto;
}

}  // namespace zel
