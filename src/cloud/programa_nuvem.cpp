#include "cloud/programa_nuvem.h"

#include "cloud/transferencia.h"
#include "platform/process.h"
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
    std::vector<std::string> argv{CaminhoProgramaNuvem(pastaPrograma)};
    argv.insert(argv.end(), argumentos.begin(), argumentos.end());
    OpcoesProcesso opcoes;
    opcoes.capturaErros = false;  // the JSON is read from standard output only
    opcoes.ambiente[nuvem::kVariavelToken] = token;
    if (aoAguardar) opcoes.aoAguardar = aoAguardar;
    const ResultadoProcesso r = ExecutaAguardando(argv, opcoes);
    SaidaProgramaNuvem saida;
    if (!r.iniciado) {
        saida.texto = "Não foi possível executar o zelbackupcloud (erro " + std::to_string(r.erro) + ").";
        return saida;
    }
    const std::size_t inicio = r.saida.find('{');
    saida.texto = inicio == std::string::npos ? r.saida : r.saida.substr(inicio);
    while (!saida.texto.empty() && (saida.texto.back() == '\n' || saida.texto.back() == '\r')) saida.texto.pop_back();
    GetJSONValue(saida.texto, "success", saida.sucesso);
    GetJSONValue(saida.texto, "error", saida.erro);
    GetJSONValue(saida.texto, "info", saida.info);
    return saida;
}

}  // namespace zel
