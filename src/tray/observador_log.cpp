#include "tray/observador_log.h"

#include "platform/system.h"
#include "shared/files.h"

namespace zel {
namespace {

bool Contem(const std::string& texto, const char* parte) { return texto.find(parte) != std::string::npos; }

bool TerminaCom(const std::string& texto, const std::string& fim) {
    return texto.size() >= fim.size() && texto.compare(texto.size() - fim.size(), fim.size(), fim) == 0;
}

}  // namespace

TipoNotificacao TipoDaLinha(const std::string& linha) {
    if (Contem(linha, "[0]")) return kInformacao;
    return Contem(linha, "[") ? kErro : kInformacao;
}

std::string SomDaLinha(const std::string& linha, const std::string& modoSom) {
    if (modoSom == "S" && TerminaCom(linha, "iniciada")) return kSomIniciada;
    if ((modoSom == "S" || modoSom == "E") && Contem(linha, "encerrada [")) {
        if (!Contem(linha, "[0]")) return kSomEncerradaErros;
        if (modoSom == "S") return kSomEncerrada;
    }
    return "";
}

ObservadorLog::ObservadorLog(const std::string& pastaPrograma, Notificador& notificador, TocadorSom& tocador)
    : pasta_(pastaPrograma), leitor_(pastaPrograma + kArquivoLogLog), notificador_(notificador), tocador_(tocador) {}

void ObservadorLog::ObtemLog() {
    try {
        const LeitorLog::Leitura leitura = leitor_.Le();
        const std::vector<std::string>& linhas = leitura.linhas;
        const std::size_t primeira =
            linhas.size() > kNotificacoesPorPassagem ? linhas.size() - kNotificacoesPorPassagem : 0;
        for (std::size_t i = primeira; i < linhas.size(); ++i)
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
