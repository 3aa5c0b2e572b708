/*
 * Turns changes of the panel into Qt signals and sends only what the window has not had yet. For
 * this it keeps the number of log lines sent and a copy of both bars as last sent. The log file
 * works differently: it is rewritten whole at each change of the memo.
 */
#include "task_runner/painel_janela.h"

#include <cstdio>

#include "shared/text.h"

namespace zel {

PainelJanela::PainelJanela(const Relogio* relogio, QObject* pai) : QObject(pai), PainelExecucao(relogio) {
    // A queued signal stores a copy of its arguments, which needs this type registered.
    qRegisterMetaType<zel::BarraProgresso>();
}

void PainelJanela::ProcessaMensagens() {
    if (BarraItem == itemEnviado_ && BarraGeral == geralEnviado_) return;
    itemEnviado_ = BarraItem;
    geralEnviado_ = BarraGeral;
    emit barrasMudaram(itemEnviado_, geralEnviado_);
}

void PainelJanela::AoMudarLog() {
    const auto& linhas = Linhas();
    // Fewer lines than were sent means the memo was cleared, so the count starts again.
    if (linhas.size() < linhasEnviadas_) {
        linhasEnviadas_ = 0;
        emit logLimpo();
    }
    if (linhasEnviadas_ < linhas.size()) {
        QStringList novas;
        for (; linhasEnviadas_ < linhas.size(); ++linhasEnviadas_)
            novas << ParaQString(linhas[linhasEnviadas_]);
        emit linhasAdicionadas(novas);
    }
    // MemoLogChange: the live copy of the run log.
    GravaArquivoLogTexto(arquivoLogTexto_, TextoLog());
}

void PainelJanela::AoMudarTitulo() {
    emit tituloMudou(ParaQString(Titulo()));
    // PassoProgresso moves the bar before it sets the caption, so both go out together here.
    ProcessaMensagens();
}

void GravaArquivoLogTexto(const std::string& arquivo, const std::string& texto) {
    try {
        if (arquivo.empty()) return;
        std::FILE* f = std::fopen(arquivo.c_str(), "wb");
        if (!f) return;
        const std::string bytes = Utf8ParaWin1252(texto);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    } catch (...) {
    }
}

}  // namespace zel
