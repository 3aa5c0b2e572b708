/*
 * Fills the runner's in-memory tables from the main database. CarregaTabelas takes the options row
 * first, then turns the id list into numbers and walks this computer's tasks, and CopiaTarefa
 * moves each listed one into the tables. Rows are appended, so a second call on the same tables
 * would add the tasks again. An exception goes through to the caller and may leave the tables
 * partly filled.
 */
#include "task_runner/carregador.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "shared/data_module.h"
#include "shared/repositorio_tarefas.h"
#include "shared/text.h"
#include "task_runner/valida_tarefa.h"

namespace zel {
namespace {

std::string Texto(ConsultaCache& q, const char* campo) { return q.FieldByName(campo).AsString(); }
int Inteiro(ConsultaCache& q, const char* campo) { return static_cast<int>(q.FieldByName(campo).AsInteger()); }
bool Nulo(ConsultaCache& q, const char* campo) { return q.FieldByName(campo).IsNull(); }

LinhaOpcoes LeOpcoes(ConsultaCache& q) {
    LinhaOpcoes o;
    o.emailhost = Texto(q, "emailhost");
    // A null port leaves the member at its initial value.
    if (!Nulo(q, "emailport")) o.emailport = Inteiro(q, "emailport");
    o.emaillogin = Texto(q, "emaillogin");
    o.emailsenha = Texto(q, "emailsenha");
    o.emailssl = Texto(q, "emailssl");
    o.emaildest = Texto(q, "emaildest");
    o.dirtemp = Texto(q, "dirtemp");
    o.emailsomenteerros = Texto(q, "emailsomenteerros");
    o.compactacao_senha = Texto(q, "compactacao_senha");
    const Valor& nivel = q.FieldByName("compactacao_compressao").Value();
    // A level outside 0 to 5 does not stop the load; the message travels in the options row
    // instead.
    if (!InteiroNoIntervalo(nivel, 0, 5, o.compactacao_compressao))
        o.valoresInvalidos = "Nível de compressão inválido [" + nivel.AsString() + "] nas opções!";
    o.validade_logs = Inteiro(q, "validade_logs");
    o.paginaenvialog = "S";
    o.compressao_nomes_curtos = "N";
    // The FTP client's proxy: user-and-password login when a proxy user is set, transparent otherwise.
    o.proxy = Texto(q, "proxy") == "S";
    // With the proxy off, its fields keep their initial values whatever the database row still
    // holds.
    if (o.proxy) {
        o.proxy_host = Texto(q, "proxy_host");
        o.proxy_porta = Inteiro(q, "proxy_porta");
        o.proxy_usuario = Texto(q, "proxy_usuario");
        o.proxy_senha = Texto(q, "proxy_senha");
    }
    return o;
}

// The runner's view of a loaded task: FTP folders end with "/", S3 folders are bucket keys, and cloud rows whose
// account is gone are set apart (the cloud phase reports each as an error instead of skipping it unnoticed).
void CopiaTarefa(DadosTarefa&& dados, TabelasExecucao& t) {
    for (LinhaOrigemFtp& f : dados.origensFtp) f.origem = ComBarraFinal(f.origem);
    for (LinhaDestinoFtp& f : dados.destinosFtp) f.diretorio = ComBarraFinal(f.diretorio);
    for (LinhaDestinoNuvem& n : dados.destinosNuvem) {
        // Tested before the account type is read; a row set apart keeps its folder as it was
        // loaded.
        if (!DestinoNuvemUtilizavel(n)) {
            t.ClientDataSetDestinosNuvemSemConta.push_back(std::move(n));
            continue;
        }
        if (EhTipo(TipoContaNuvem(n), Nuvem::AmazonS3)) n.destino = NormalizaDestinoS3(n.destino);
        t.ClientDataSetDestinosNuvem.push_back(std::move(n));
    }
    // Appends by moving the rows, so dados is used up here and must not be read afterwards.
    auto junta = [](auto& destino, auto& origem) {
        std::move(origem.begin(), origem.end(), std::back_inserter(destino));
    };
    junta(t.ClientDataSetOrigensArquivos, dados.origensArquivos);
    junta(t.ClientDataSetOrigensBanco, dados.origensBanco);
    junta(t.ClientDataSetOrigensFtp, dados.origensFtp);
    junta(t.ClientDataSetDestinosPasta, dados.destinosPasta);
    junta(t.ClientDataSetFtp, dados.destinosFtp);
    junta(t.ClientDataSetEventosAntes, dados.eventosAntes);
    junta(t.ClientDataSetEventosDepois, dados.eventosDepois);
    junta(t.ClientDataSetTarefaArquivos, dados.tarefaArquivos);
    t.ClientDataSetTarefa.push_back(std::move(dados.tarefa));
}

}  // namespace

std::vector<int> IdsTarefas(const std::string& lista) {
    std::vector<std::string> partes;
    Split(',', lista, partes);
    std::vector<int> ids;
    for (const std::string& parte : partes) {
        // The length limit keeps stoll from overflowing, and ten digits still need the range test:
        // 2147483647 is accepted, 2147483648 is refused. A sign or a blank fails the digit test.
        const bool decimal = !parte.empty() && parte.size() <= 10 &&
                             std::all_of(parte.begin(), parte.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!decimal || std::stoll(parte) > std::numeric_limits<int>::max())
            throw std::invalid_argument("'" + parte + "' não é um código de tarefa válido");
        ids.push_back(static_cast<int>(std::stoll(parte)));
    }
    return ids;
}

std::string ComBarraFinal(const std::string& pasta) {
    if (!pasta.empty() && pasta.back() == '/') return pasta;
    return pasta + "/";
}

void CarregaTabelas(TDMConexao& dm, const std::string& listaIds, TabelasExecucao& tabelas) {
    dm.Opcoes.Close();
    dm.Opcoes.Open();
    if (!dm.Opcoes.IsEmpty()) {
        dm.Opcoes.First();
        tabelas.ClientDataSetOpcoes = LeOpcoes(dm.Opcoes);
    }
    dm.Opcoes.Close();

    // A bad list throws here, after the options are in place and before any task is copied.
    const std::vector<int> ids = IdsTarefas(listaIds);
    dm.FDConnection.Open();
    RepositorioTarefas repositorio(dm.FDConnection, dm.IdComputador());
    // Looping over the repository's ids keeps its order and loads a task once even if the list
    // repeats its id. A listed id that is not there is passed over without an error.
    for (int id : repositorio.Ids()) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
        if (std::optional<DadosTarefa> dados = repositorio.Carrega(id)) CopiaTarefa(std::move(*dados), tabelas);
    }
}

}  // namespace zel
