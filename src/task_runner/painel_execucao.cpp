/*
 * Keeps a run's log lines, caption and two progress bars in memory and tells a subclass about
 * changes through virtual hooks that do nothing here. Log and caption changes call their hook at
 * once, while a bar change stays in the fields until ProcessaMensagens is called; the transfer
 * methods call it, and DefineItem leaves that to its caller. IdHTTPNuvemWorkBegin must come before
 * IdHTTPNuvemWork, which measures against the maximum and the start time set there.
 */
#include "task_runner/painel_execucao.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "shared/formats.h"
#include "shared/text.h"

namespace zel {

namespace {
const RelogioSistema relogioSistema;
}

// The clock is not owned: one passed in must outlive the panel. Null selects the file's own system
// clock.
PainelExecucao::PainelExecucao(const Relogio* relogio) : relogio_(relogio ? relogio : &relogioSistema) {}

void PainelExecucao::AdicionaLinha(const std::string& linha) {
    linhas_.push_back(linha);
    AoMudarLog();
}

void PainelExecucao::LimpaLog() {
    linhas_.clear();
    AoMudarLog();
}

std::string PainelExecucao::TextoLog() const {
    std::string texto;
    for (size_t i = 0; i < linhas_.size(); ++i) {
        if (i) texto += "\r\n";
        texto += linhas_[i];
    }
    return texto;
}

void PainelExecucao::AdicionaLinhaFase(const std::string& texto) {
    AdicionaLinha("     " + FormataDataHora(relogio_->Agora()) + " - " + texto);
}

void PainelExecucao::AdicionaLinhaData(const std::string& texto) {
    AdicionaLinha(FormataDataHora(relogio_->Agora()) + " - " + texto);
}

void PainelExecucao::DefineTitulo(const std::string& titulo) {
    titulo_ = titulo;
    AoMudarTitulo();
}

void BarraProgresso::Define(int64_t novaPosicao) {
    // A maximum below 0 counts as 0, because std::clamp needs an upper bound not below the lower
    // one. With maximo 100, 130 becomes 100 and -5 becomes 0.
    posicao = std::clamp<int64_t>(novaPosicao, 0, std::max<int64_t>(maximo, 0));
    rotulo = RetornaPorcentagem(static_cast<double>(maximo), static_cast<double>(posicao));
}

void PainelExecucao::PassoProgresso() {
    BarraGeral.Define(BarraGeral.posicao + 1);
    DefineTitulo("Zel Backup Pró - Executar Backup [" + BarraGeral.rotulo + "]");
}

void PainelExecucao::CompletaProgresso() {
    BarraGeral.Define(BarraGeral.maximo);
    DefineTitulo("Zel Backup Pró - Executar Backup [" + BarraGeral.rotulo + "]");
}

void PainelExecucao::DefineItem(int64_t posicao) { BarraItem.Define(posicao); }

std::string RotuloTransferencia(const std::string& porcentagem, int64_t bytes, int64_t segundos, int parteAtual,
                                int totalPartes) {
    std::string velocidade;
    // Below one whole second there is no speed, which also keeps 0 out of the division. 1664000
    // bytes in 2 seconds give 1664000 / 1024 / 2 = 812.5.
    if (segundos > 0) {
        char texto[64];
        std::snprintf(texto, sizeof texto, "%s Kb/s",
                      FormataDecimalFixo(static_cast<double>(bytes) / 1024 / static_cast<double>(segundos), 2).c_str());
        velocidade = texto;
    }
    if (parteAtual > 0 && totalPartes > 0) {
        return porcentagem + " (" + std::to_string(parteAtual) + "/" + std::to_string(totalPartes) +
               (velocidade.empty() ? "" : " - " + velocidade) + ")";
    }
    return velocidade.empty() ? porcentagem : porcentagem + " (" + velocidade + ")";
}

void PainelExecucao::IdHTTPNuvemWorkBegin(int64_t tamanho) {
    try {
        // Without a size above 0 the bar keeps the maximum it had before.
        if (tamanho > 0) BarraItem.maximo = tamanho;
        BarraItem.posicao = 0;
        BarraItem.rotulo = "0%";
        porcentagemEnviada_ = BarraItem.rotulo;
        segundosEnviados_ = 0;
        ProcessaMensagens();
        InicioTransferencia = relogio_->Agora();
    } catch (...) {
    }
}

void PainelExecucao::IdHTTPNuvemWork(int64_t bytes) {
    try {
        std::string porcentagem = "0%";
        int64_t segundos = 0;
        if (bytes == 0 || bytes >= BarraItem.maximo) {
            BarraItem.posicao = 0;
            BarraItem.rotulo = porcentagem;
        } else {
            BarraItem.posicao = bytes;
            segundos = std::chrono::duration_cast<std::chrono::seconds>(relogio_->Agora() - InicioTransferencia).count();
            porcentagem = RetornaPorcentagem(static_cast<double>(BarraItem.maximo), static_cast<double>(bytes));
            BarraItem.rotulo =
                RotuloTransferencia(porcentagem, bytes, segundos, OneDriveParteAtual, OneDriveTotalPartes);
        }
        // Whole seconds are compared too, because the speed in the label can change while the
        // percentage stands still.
        if (porcentagem == porcentagemEnviada_ && segundos == segundosEnviados_) return;
        porcentagemEnviada_ = porcentagem;
        segundosEnviados_ = segundos;
        ProcessaMensagens();
    } catch (...) {
    }
}

}  // namespace zel
