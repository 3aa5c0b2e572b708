#include "tray/observador_log.h"

#include <deque>
#include <vector>

#include "platform/system.h"
#include "shared/files.h"

namespace zel {
namespace {

bool Contem(const std::string& texto, const char* parte) { return texto.find(parte) != std::string::npos; }

bool TerminaCom(const std::string& texto, const std::string& fim) {
    return texto.size() >= fim.size() && texto.compare(texto.size() - fim.size(), fim.size(), fim) == 0;
}

// An end line whose error count is not 0.
bool FimComErros(const std::string& linha) { return Contem(linha, "encerrada [") && !Contem(linha, "[0]"); }

// The lines that get a notification, in file order: the ends with errors first (the newest when there are more
// than `limite`), then the newest other lines up to `limite`.
std::vector<bool> Escolhe(const std::vector<std::string>& linhas, std::size_t limite) {
    std::vector<bool> mostra(linhas.size(), false);
    std::size_t escolhidas = 0;
    for (const bool erros : {true, false}) {
        for (std::size_t i = linhas.size(); i-- > 0 && escolhidas < limite;) {
            if (FimComErros(linhas[i]) == erros) {
                mostra[i] = true;
                ++escolhidas;
            }
        }
    }
    return mostra;
}

std::string TextoNaoExibidas(std::size_t quantas) {
    return quantas == 1 ? "Mais 1 mensagem não exibida."
                        : "Mais " + std::to_string(quantas) + " mensagens não exibidas.";
}

}  // namespace

TipoNotificacao TipoDaLinha(const std::string& linha) {
    if (Contem(linha, "[0]")) return kInformacao;
    return Contem(linha, "[") ? kErro : kInformacao;
}

std::string SomDaLinha(const std::string& linha, const std::string& modoSom) {
    if (modoSom == "S" && TerminaCom(linha, "iniciada")) return kSomIniciada;
    if ((modoSom == "S" || modoSom == "E") && FimComErros(linha)) return kSomEncerradaErros;
    if (modoSom == "S" && Contem(linha, "encerrada [")) return kSomEncerrada;
    return "";
}

ObservadorLog::ObservadorLog(const std::string& pastaPrograma, Notificador& notificador, TocadorSom& tocador)
    : pasta_(pastaPrograma), leitor_(pastaPrograma + kArquivoLogLog), notificador_(notificador), tocador_(tocador) {}

void ObservadorLog::ObtemLog() {
    try {
        // Of the lines the reader passed over (a flood), only the newest ends with errors can be shown.
        std::size_t passadas = 0, errosPassados = 0;
        std::deque<std::string> finsPassados;
        const LeitorLog::Leitura leitura = leitor_.Le([&](const std::string& linha) {
            ++passadas;
            if (!FimComErros(linha)) return;
            ++errosPassados;
            finsPassados.push_back(linha);
            if (finsPassados.size() > kNotificacoesPorPassagem) finsPassados.pop_front();
        });
        std::vector<std::string> linhas(finsPassados.begin(), finsPassados.end());
        linhas.insert(linhas.end(), leitura.linhas.begin(), leitura.linhas.end());
        const std::vector<bool> mostra = Escolhe(linhas, kNotificacoesPorPassagem);

        std::size_t naoExibidas = passadas - finsPassados.size();
        bool errosNaoExibidos = errosPassados > finsPassados.size();
        for (std::size_t i = 0; i < linhas.size(); ++i) {
            if (mostra[i]) continue;
            ++naoExibidas;
            errosNaoExibidos = errosNaoExibidos || FimComErros(linhas[i]);
        }
        // The count first: at the bottom of the stack, below the lines shown; an error picture when it hides ends
        // with errors.
        if (naoExibidas > 0)
            notificador_.MostrabaloonHint(errosNaoExibidos ? kErro : kMensagem, kTituloNotificacao,
                                          TextoNaoExibidas(naoExibidas), "", kDuracaoNotificacaoMs);
        for (std::size_t i = 0; i < linhas.size(); ++i)
            if (mostra[i])
                notificador_.MostrabaloonHint(TipoDaLinha(linhas[i]), kTituloNotificacao, linhas[i], "",
                                              kDuracaoNotificacaoMs);
        if (leitura.linhas.empty()) return;
        const std::string som = SomDaLinha(leitura.linhas.back(), modoSom);
        if (!som.empty() && ArquivoExiste(pasta_ + som)) tocador_.Toca(pasta_ + som);
    } catch (const std::exception&) {
        // A failed pass ends silently; the next one tries again.
    }
}

}  // namespace zel
