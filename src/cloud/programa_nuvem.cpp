#include "cloud/programa_nuvem.h"

#include "cloud/transferencia.h"
#include "platform/capture.h"
#include "platform/system.h"
#include "shared/json.h"

namespace zel {

std::string CaminhoProgramaNuvem(const std::string& pastaPrograma) { return pastaPrograma + "zelbackupcloud"; }

std::string PrimeiroMacNuvem() {
    const auto macs = MacAddressLista();
    return macs.empty() ? std::string() : macs.front();
}

SaidaProgramaNuvem ExecutaProgramaNuvem(const std::string& pastaPrograma, const std::vector<std::string>& argumentos,
                                        const std::string& token, const std::function<void()>& aoAguardar) {
    OpcoesProcesso opcoes;
    opcoes.capturaErros = false;  // the JSON is read from standard output only
    opcoes.ambiente[nuvem::kVariavelToken] = token;
    opcoes.aoAguardar = aoAguardar;
    std::string texto;
    ExecutaGDrive(CaminhoProgramaNuvem(pastaPrograma), argumentos, texto, opcoes);
    SaidaProgramaNuvem saida;
    const std::size_t inicio = texto.find('{');
    saida.texto = inicio == std::string::npos ? texto : texto.substr(inicio);
    while (!saida.texto.empty() && (saida.texto.back() == '\n' || saida.texto.back() == '\r')) saida.texto.pop_back();
    GetJSONValue(saida.texto, "success", saida.sucesso);
    GetJSONValue(saida.texto, "error", saida.erro);
    GetJSONValue(saida.texto, "info", saida.info);
    return saida;
}

}  // namespace zel
