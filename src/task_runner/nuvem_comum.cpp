#include "task_runner/nuvem_comum.h"

#include <fstream>

#include "platform/system.h"
#include "shared/text.h"

namespace zel {

std::string PrimeiroMacNuvem() {
    const auto macs = MacAddressLista();
    return macs.empty() ? std::string() : macs.front();
}

bool ArquivoLegivel(const std::string& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    char c;
    return entrada.is_open() && (entrada.read(&c, 1) || entrada.eof());
}

std::string TextoArquivoIlegivel(const std::string& arquivo) {
    return "Não foi possível ler o arquivo " + Aspas(arquivo) + ".";
}

}  // namespace zel

#include "platform/process.h"
#include "shared/json.h"
#include "task_runner/contexto_execucao.h"

namespace zel {

std::string CaminhoProgramaNuvem(const ContextoExecucao& contexto) {
    return contexto.pastaPrograma + "zelbackupcloud";
}

SaidaProgramaNuvem ExecutaProgramaNuvem(const ContextoExecucao& contexto, const std::vector<std::string>& argumentos,
                                        const std::string& token) {
    std::vector<std::string> argv{CaminhoProgramaNuvem(contexto)};
    argv.insert(argv.end(), argumentos.begin(), argumentos.end());
    OpcoesProcesso opcoes;
    opcoes.capturaErros = false;  // the JSON is read from standard output only
    opcoes.ambiente["ZELBACKUPCLOUD_TOKEN"] = token;
    PainelExecucao& painel = contexto.painel;
    opcoes.aoAguardar = [&painel] { painel.ProcessaMensagens(); };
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
