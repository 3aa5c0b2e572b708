// The cloud phase: the archive goes to every cloud destination of the task, each through the destination
// interface and the shared kept-copy bookkeeping.
#include <algorithm>
#include <memory>
#include <string>

#include "platform/system.h"
#include "shared/contas_nuvem.h"
#include "shared/data_module.h"

#include "shared/task_model.h"
#include "shared/text.h"
#include "task_runner/destinos_nuvem.h"
#include "task_runner/fases.h"

namespace zel {

namespace {

// "Erro no envio à nuvem <kind> "<folder>": <reason>".
std::string LinhaErroNuvem(int idNuvem, const std::string& destino, const std::string& motivo) {
    const char* nome = TextoNuvem(idNuvem);
    return "Erro no envio à nuvem " + (nome ? std::string(nome) : "[" + std::to_string(idNuvem) + "]") + " " +
           Aspas(destino) + ": " + motivo;
}

}  // namespace

int ExecutaCopiasNuvem(ContextoExecucao& contexto, DadosTarefa& dados, const std::string& nomeTrabalho,
                       const RetencaoCopias& retencao) {
    if (dados.destinosNuvem.empty() && dados.destinosNuvemSemConta.empty()) return 0;
    PainelExecucao& painel = contexto.painel;
    int erros = 0;
    try {
        const std::string arquivo = nomeTrabalho + ".rar";
        const std::vector<LinhaDestinoNuvem> destinos = dados.destinosNuvem;
        painel.AdicionaLinha("");
        painel.AdicionaLinha("Início das cópias em Nuvem:");
        // The Dropbox accounts follow the vendor site before any Dropbox row runs; the result is not shown.
        if (std::any_of(destinos.begin(), destinos.end(),
                        [](const LinhaDestinoNuvem& l) { return EhTipo(l.id_nuvem, Nuvem::Dropbox); }))
            DropboxSincroniza(contexto.ajustes, contexto.espera, contexto.pastaPrograma + kArquivoBancoPrincipal,
                              contexto.senhaBanco, contexto.dm.IdComputador());
        painel.RolaParaFim();
        painel.ProcessaMensagens();

        // A destination whose account is gone from this computer cannot be sent to: one error each, never a skip.
        for (const LinhaDestinoNuvem& linha : dados.destinosNuvemSemConta) {
            const int tipo = TipoContaNuvem(linha);
            painel.AdicionaLinhaFase(LinhaErroNuvem(tipo >= 0 ? tipo : linha.id_nuvem, linha.destino,
                                                    "a conta do destino não foi encontrada neste computador."));
            ++erros;
        }

        for (const LinhaDestinoNuvem& linha : destinos) {
            try {
                std::unique_ptr<Destino> destino = DestinoNuvem(contexto, dados, linha);
                if (destino) {
                    erros += EnviaParaDestino(contexto, dados, *destino, arquivo, retencao);
                } else {
                    // A kind this runner cannot send to is never a silent success.
                    painel.AdicionaLinhaFase(LinhaErroNuvem(linha.id_nuvem, linha.destino,
                                                            "destino em nuvem não suportado nesta versão."));
                    ++erros;
                }
            } catch (const std::exception& e) {
                ++erros;
                painel.AdicionaLinhaFase("Erro desconhecido no envio à nuvem " +
                                         Aspas(TrocaQuebrasPorEspaco(e.what())));
            }
            painel.RolaParaFim();
            painel.PassoProgresso();
            painel.ProcessaMensagens();
        }

        painel.AdicionaLinha("Fim das cópias em nuvem: " + std::to_string(erros) + " erros.");
        painel.RolaParaFim();
        painel.ProcessaMensagens();
    } catch (const std::exception& e) {
        ++erros;
        painel.AdicionaLinhaFase("Erro desconhecido nas cópias em nuvem " + Aspas(TrocaQuebrasPorEspaco(e.what())));
        painel.RolaParaFim();
    }
    return erros;
}

}  // namespace zel
