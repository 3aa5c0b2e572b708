#include "task_runner/painel_execucao.h"

#include <algorithm>
#include <chrono>

#include "shared/formats.h"
#include "shared/text.h"

namespace zel {

namespace {
const RelogioSistema relogioSistema;
}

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

}  // namespace zel
