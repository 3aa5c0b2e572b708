#pragma once
// What the run driver and its phases see of the runner window: the run log (memo), the two progress bars with
// their labels, the caption, and the message pump. Free of widgets and of Qt: one thread (the run's) writes it; the
// window's subclass forwards every change to the window through queued signals; tests use it as is.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/seams.h"

namespace zel {

struct BarraProgresso {
    int64_t maximo = 100;
    int64_t posicao = 0;
    std::string rotulo = "0%";

    // The position, kept within 0..maximo, and its label from RetornaPorcentagem (so never above "100%").
    void Define(int64_t novaPosicao);
    bool operator==(const BarraProgresso&) const = default;
};

// The item bar's label during a cloud transfer: the percentage, then in brackets the chunk counts during a chunked
// upload (both counters above 0) and, once a whole second has gone, the speed bytes / 1024 / seconds ("0.00")
// through "%s Kb/s": "47% (2/3 - 812,50 Kb/s)", "47% (2/3)", "47% (812,50 Kb/s)", "47%".
std::string RotuloTransferencia(const std::string& porcentagem, int64_t bytes, int64_t segundos, int parteAtual,
                                int totalPartes);

class PainelExecucao {
public:
    // The clock gives the date and time of the lines (the system clock when none is given).
    explicit PainelExecucao(const Relogio* relogio = nullptr);
    virtual ~PainelExecucao() = default;
    const Relogio& RelogioLinhas() const { return *relogio_; }

    // The memo.
    void AdicionaLinha(const std::string& linha);
    void LimpaLog();
    const std::vector<std::string>& Linhas() const { return linhas_; }
    // The memo's whole text, lines joined by CR LF.
    std::string TextoLog() const;
    // Five blanks, the date and time, " - " and the text: the usual line inside a phase.
    void AdicionaLinhaFase(const std::string& texto);
    // The date and time, " - " and the text.
    void AdicionaLinhaData(const std::string& texto);

    void DefineTitulo(const std::string& titulo);
    const std::string& Titulo() const { return titulo_; }

    BarraProgresso BarraItem;
    BarraProgresso BarraGeral;

    // Overall bar + 1 (never past its maximum), its label, and the caption "Zel Backup Pró - Executar Backup [label]".
    void PassoProgresso();
    // The last step of a run: the overall bar full, its label and the caption, whichever steps the run skipped.
    void CompletaProgresso();
    // Item bar position and label from a row number against its maximum.
    void DefineItem(int64_t posicao);

    // The cloud transfers' state: the chunk being sent and the chunk count of a chunked upload (both 0 outside
    // one), and the start of the current request's transfer.
    int OneDriveParteAtual = 0;
    int OneDriveTotalPartes = 0;
    std::chrono::system_clock::time_point InicioTransferencia{};

    // Progress of a cloud transfer on the item bar (errors inside are ignored). WorkBegin: a size above 0 becomes
    // the maximum; position 0, "0%", and the transfer's start is now. Work: the position and the label of
    // RotuloTransferencia; a count of 0, or one that reached the maximum, shows 0 and "0%". The window is refreshed
    // when the percentage or the whole seconds change, not on every block.
    void IdHTTPNuvemWorkBegin(int64_t tamanho);
    void IdHTTPNuvemWork(int64_t bytes);

    virtual void RolaParaFim() {}
    // Lets the window repaint and handle its events (the window also shows the bars here).
    virtual void ProcessaMensagens() {}

protected:
    // Called after every change of the memo.
    virtual void AoMudarLog() {}
    virtual void AoMudarTitulo() {}

private:
    // The percentage and the whole seconds of the last refresh of a cloud transfer.
    std::string porcentagemEnviada_;
    int64_t segundosEnviados_ = -1;
    std::vector<std::string> linhas_;
    std::string titulo_;
    const Relogio* relogio_;
};

}  // namespace zel
