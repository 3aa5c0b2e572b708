#include "cloud/programa_nuvem.h"

#include "cloud/transferencia.h"
#include "platform/capture.h"
#include "platform/system.h"
#include "shared/json.h"
#include "shared/text.h"

namespace zel {

std::string CaminhoProgramaNuvem(const std::string& pastaPrograma) { return pastaPrograma + "zelbackupcloud"; }

std::string PrimeiroMacNuvem() {
    const auto macs = MacAddressLista();
    return macs.empty() ? std::string() : macs.front();
}

SaidaProgramaNuvem ExecutaProgramaNuvem(const std::string& pastaPrograma, const std::vector<std::string>& argumentos,
                                        const std::string& token, const std::function<void()>& aoAguardar) {
    OpcoesProcesso opcoes;  // standard error on the pipe too: a program that fails early says why
    opcoes.ambiente[nuvem::kVariavelToken] = token;
    opcoes.aoAguardar = aoAguardar;
    std::string texto;
    int codigoSaida = -1;
    ExecutaGDrive(CaminhoProgramaNuvem(pastaPrograma), argumentos, texto, opcoes, &codigoSaida);
    SaidaProgramaNuvem saida;
    const std::size_t inicio = texto.find('{');
    saida.texto = inicio == std::string::npos ? texto : texto.substr(inicio);
    while (!saida.texto.empty() && (saida.texto.back() == '\n' || saida.texto.back() == '\r')) saida.texto.pop_back();
    if (saida.texto.find_first_not_of(" \t\r\n") == std::string::npos)
        saida.texto = "O zelbackupcloud terminou sem resposta (código de saída " + std::to_string(codigoSaida) + ").";
    GetJSONValue(saida.texto, "success", saida.sucesso);
    GetJSONValue(saida.texto, "error", saida.erro);
    GetJSONValue(saida.texto, "info", saida.info);
    return saida;
}

std::string MotivoFalhaNuvem(const SaidaProgramaNuvem& saida) {
    return UmaLinha(VazioOuNulo(saida.erro) ? saida.texto : saida.erro);
}

}  // namespace zel
