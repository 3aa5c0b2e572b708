#include "task_runner/carregador.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "shared/data_module.h"
#include "shared/text.h"
#include "task_runner/valida_tarefa.h"

namespace zel {
namespace {

std::string Texto(ConsultaCache& q, const char* campo) { return q.FieldByName(campo).AsString(); }
int Inteiro(ConsultaCache& q, const char* campo) { return static_cast<int>(q.FieldByName(campo).AsInteger()); }
bool Nulo(ConsultaCache& q, const char* campo) { return q.FieldByName(campo).IsNull(); }

// Calls copia for every row of the query, reopened for the task that is current in Tarefas.
template <typename Copia>
void PorLinha(ConsultaCache& q, Copia copia) {
    q.Close();
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) copia(q);
    q.Close();
}

LinhaOpcoes LeOpcoes(ConsultaCache& q) {
    LinhaOpcoes o;
    o.emailhost = Texto(q, "emailhost");
    if (!Nulo(q, "emailport")) o.emailport = Inteiro(q, "emailport");
    o.emaillogin = Texto(q, "emaillogin");
    o.emailsenha = Texto(q, "emailsenha");
    o.emailssl = Texto(q, "emailssl");
    o.emaildest = Texto(q, "emaildest");
    o.dirtemp = Texto(q, "dirtemp");
    o.emailsomenteerros = Texto(q, "emailsomenteerros");
    o.compactacao_senha = Texto(q, "compactacao_senha");
    const Valor& nivel = q.FieldByName("compactacao_compressao").Value();
    if (!InteiroNoIntervalo(nivel, 0, 5, o.compactacao_compressao))
        o.valoresInvalidos = "Nível de compressão inválido [" + nivel.AsString() + "] nas opções!";
    o.validade_logs = Inteiro(q, "validade_logs");
    o.paginaenvialog = "S";
    o.compressao_nomes_curtos = "N";
    // The FTP client's proxy: user-and-password login when a proxy user is set, transparent otherwise.
    o.proxy = Texto(q, "proxy") == "S";
    if (o.proxy) {
        o.proxy_host = Texto(q, "proxy_host");
        o.proxy_porta = Inteiro(q, "proxy_porta");
        o.proxy_usuario = Texto(q, "proxy_usuario");
        o.proxy_senha = Texto(q, "proxy_senha");
    }
    return o;
}

// A kind that is not a number, or a keep count that is not a whole number from 0 up, stops the task.
void LeNumerosTarefa(ConsultaCache& q, LinhaTarefa& tarefa) {
    const Valor& tipo = q.FieldByName("tipo_backup").Value();
    const Valor& manter = q.FieldByName("manter_copias").Value();
    if (!InteiroNoIntervalo(tipo, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                            tarefa.tipo_backup)) {
        tarefa.tipo_backup = -1;
        tarefa.valoresInvalidos = "Tipo de backup inválido [" + tipo.AsString() + "] na tarefa!";
    } else if (!InteiroNoIntervalo(manter, 0, std::numeric_limits<int>::max(), tarefa.manter_copias)) {
        tarefa.manter_copias = 0;
        tarefa.valoresInvalidos = "Quantidade de cópias a manter inválida [" + manter.AsString() + "] na tarefa!";
    }
}

LinhaOrigemBanco LeOrigemBanco(ConsultaCache& q) {
    LinhaOrigemBanco b;
    b.id_tarefa_origem_b = Inteiro(q, "id_tarefa_origem_b");
    b.id_tarefa = Inteiro(q, "id_tarefa");
    b.banco_sgbd = Inteiro(q, "banco_sgbd");
    b.banco_path_sgdb = Texto(q, "banco_path_sgdb");
    b.banco_host = Texto(q, "banco_host");
    b.banco_porta = Inteiro(q, "banco_porta");
    b.banco_login = Texto(q, "banco_login");
    b.banco_senha = Texto(q, "banco_senha");
    b.banco_banco = Texto(q, "banco_banco");
    b.banco_schema = Texto(q, "banco_schema");
    b.banco_teste_restore = Texto(q, "banco_teste_restore");
    b.banco_backup_todos = Texto(q, "banco_backup_todos");
    return b;
}

LinhaEvento LeEvento(ConsultaCache& q) {
    LinhaEvento e;
    e.id_evento = Inteiro(q, "id_evento");
    e.id_tarefa = Inteiro(q, "id_tarefa");
    e.evento = Texto(q, "evento");
    e.parametros = Texto(q, "parametros");
    e.esperar_minutos = Inteiro(q, "esperar_minutos");
    e.indice = Inteiro(q, "indice");
    return e;
}

// Looks the account up among this computer's accounts of its kind; false when it no longer exists.
bool LocalizaConta(ConsultaCache& contas, const char* campo, int id) {
    contas.Open();
    return contas.Locate(campo, Valor(id));
}

// At most one row per cloud destination, completed from its account; a row without a usable account is skipped.
void CopiaDestinoNuvem(TDMConexao& dm, ConsultaCache& q, std::vector<LinhaDestinoNuvem>& destino) {
    LinhaDestinoNuvem n;
    n.id_tarefa_destino_nuvem = Inteiro(q, "id_tarefa_destino_nuvem");
    n.id_tarefa = Inteiro(q, "id_tarefa");
    n.id_nuvem = Inteiro(q, "id_nuvem");
    if (!Nulo(q, "id_dropbox_conta")) {
        n.id_dropbox_conta = Inteiro(q, "id_dropbox_conta");
        if (!LocalizaConta(dm.DropboxContas, "id_dropbox_conta", n.id_dropbox_conta)) return;
        n.destino = Texto(q, "destino");
        n.dropbox_conta = Texto(dm.DropboxContas, "dropbox_conta");
        n.access_token = Texto(dm.DropboxContas, "dropbox_token");
    } else if (!Nulo(q, "id_google_conta")) {
        n.id_google_conta = Inteiro(q, "id_google_conta");
        if (!LocalizaConta(dm.GoogleContas, "id_google_conta", n.id_google_conta)) return;
        n.destino = Texto(q, "destino");
        n.google_folder_id = Texto(q, "google_folder_id");
        n.google_conta = Texto(dm.GoogleContas, "conta");
        n.access_token = Texto(dm.GoogleContas, "token");
    } else if (!Nulo(q, "id_amazons3_conta")) {
        n.id_amazons3_conta = Inteiro(q, "id_amazons3_conta");
        if (!LocalizaConta(dm.AmazonS3Contas, "id_amazons3_conta", n.id_amazons3_conta)) return;
        n.destino = NormalizaDestinoS3(Texto(q, "destino"));
        n.region = Texto(dm.AmazonS3Contas, "region");
        n.accesskeyid = Texto(dm.AmazonS3Contas, "accesskeyid");
        n.secretaccesskey = Texto(dm.AmazonS3Contas, "secretaccesskey");
        n.bucket = Texto(dm.AmazonS3Contas, "bucket");
    } else if (EhTipo(n.id_nuvem, Nuvem::ZelBackupCloud)) {
        n.destino = Texto(q, "destino");
    } else if (!Nulo(q, "id_onedrive_conta")) {
        n.id_onedrive_conta = Inteiro(q, "id_onedrive_conta");
        if (!LocalizaConta(dm.OneDriveContas, "id_onedrive_conta", n.id_onedrive_conta)) return;
        n.destino = Texto(q, "destino");
        n.onedrive_conta = Texto(dm.OneDriveContas, "conta");
        n.access_token = Texto(dm.OneDriveContas, "token");
    } else {
        return;
    }
    destino.push_back(std::move(n));
}

void CopiaDetalhes(TDMConexao& dm, TabelasExecucao& t) {
    PorLinha(dm.TarefasOrigens, [&](ConsultaCache& q) {
        t.ClientDataSetOrigensArquivos.push_back(
            {Inteiro(q, "id_tarefa_origem"), Inteiro(q, "id_tarefa"), Texto(q, "origem")});
    });
    PorLinha(dm.TarefasOrigensBancos,
             [&](ConsultaCache& q) { t.ClientDataSetOrigensBanco.push_back(LeOrigemBanco(q)); });
    PorLinha(dm.TarefasOrigensFTP, [&](ConsultaCache& q) {
        LinhaOrigemFtp f;
        f.id_tarefa_origem_ftp = Inteiro(q, "id_tarefa_origem_ftp");
        f.id_tarefa = Inteiro(q, "id_tarefa");
        f.host = Texto(q, "host");
        f.porta = Inteiro(q, "porta");
        f.login = Texto(q, "login");
        f.senha = Texto(q, "senha");
        f.passivo = Texto(q, "passivo");
        f.origem = ComBarraFinal(Texto(q, "origem"));
        t.ClientDataSetOrigensFtp.push_back(std::move(f));
    });
    PorLinha(dm.TarefasDestinosPastas, [&](ConsultaCache& q) {
        t.ClientDataSetDestinosPasta.push_back(
            {Inteiro(q, "id_tarefa_destino_p"), Inteiro(q, "id_tarefa"), Texto(q, "destino")});
    });
    PorLinha(dm.TarefasDestinosFTP, [&](ConsultaCache& q) {
        LinhaDestinoFtp f;
        f.id_tarefa_destino_ftp = Inteiro(q, "id_tarefa_destino_ftp");
        f.id_tarefa = Inteiro(q, "id_tarefa");
        f.host = Texto(q, "host");
        f.porta = Inteiro(q, "porta");
        f.login = Texto(q, "login");
        f.senha = Texto(q, "senha");
        f.passivo = Texto(q, "passivo");
        f.diretorio = ComBarraFinal(Texto(q, "diretorio"));
        f.intervalo_tentativas = q.FieldByName("intervalo_tentativas").AsInteger();
        f.tentativas = Inteiro(q, "tentativas");
        t.ClientDataSetFtp.push_back(std::move(f));
    });
    PorLinha(dm.TarefasDestinosNuvem,
             [&](ConsultaCache& q) { CopiaDestinoNuvem(dm, q, t.ClientDataSetDestinosNuvem); });
    PorLinha(dm.TarefasEventosAntes, [&](ConsultaCache& q) { t.ClientDataSetEventosAntes.push_back(LeEvento(q)); });
    PorLinha(dm.TarefasEventosDepois, [&](ConsultaCache& q) { t.ClientDataSetEventosDepois.push_back(LeEvento(q)); });
    PorLinha(dm.TarefasArquivos, [&](ConsultaCache& q) {
        LinhaTarefaArquivo a;
        a.id_tarefa_arquivo = Inteiro(q, "id_tarefa_arquivo");
        a.id_tarefa = Inteiro(q, "id_tarefa");
        a.nomearquivobkp = Texto(q, "nomearquivobkp");
        a.google_file_id = Texto(q, "google_file_id");
        if (!Nulo(q, "id_tarefa_destino_p")) a.id_tarefa_destino_p = Inteiro(q, "id_tarefa_destino_p");
        if (!Nulo(q, "id_tarefa_destino_ftp")) a.id_tarefa_destino_ftp = Inteiro(q, "id_tarefa_destino_ftp");
        if (!Nulo(q, "id_tarefa_destino_nuvem")) a.id_tarefa_destino_nuvem = Inteiro(q, "id_tarefa_destino_nuvem");
        t.ClientDataSetTarefaArquivos.push_back(std::move(a));
    });
}

// The task query restricted to the listed ids; closed and unrestricted again when it goes out of scope.
class RestricaoTarefas {
public:
    RestricaoTarefas(ConsultaCache& tarefas, const std::vector<int>& ids) : tarefas_(tarefas) {
        std::vector<Valor> valores(ids.begin(), ids.end());
        tarefas_.Close();
        tarefas_.SetFilter(FiltroEm("id_tarefa", std::move(valores)));
        tarefas_.SetFiltered(true);
        tarefas_.Open();
    }
    ~RestricaoTarefas() {
        try {
            tarefas_.Close();
            tarefas_.SetFiltered(false);
            tarefas_.SetFilter({});
        } catch (...) {
        }
    }
    RestricaoTarefas(const RestricaoTarefas&) = delete;
    RestricaoTarefas& operator=(const RestricaoTarefas&) = delete;

private:
    ConsultaCache& tarefas_;
};

}  // namespace

std::vector<int> IdsTarefas(const std::string& lista) {
    std::vector<std::string> partes;
    Split(',', lista, partes);
    std::vector<int> ids;
    for (const std::string& parte : partes) {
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

std::string NormalizaDestinoS3(const std::string& destino) {
    if (destino == "/") return "";
    std::string pasta = destino;
    if (!pasta.empty() && pasta.front() == '/') pasta.erase(0, 1);
    pasta = ComBarraFinal(pasta);
    return pasta == "/" ? "" : pasta;
}

void CarregaTabelas(TDMConexao& dm, const std::string& listaIds, TabelasExecucao& tabelas) {
    dm.Opcoes.Close();
    dm.Opcoes.Open();
    if (!dm.Opcoes.IsEmpty()) {
        dm.Opcoes.First();
        tabelas.ClientDataSetOpcoes = LeOpcoes(dm.Opcoes);
    }
    dm.Opcoes.Close();

    const std::vector<int> ids = IdsTarefas(listaIds);
    RestricaoTarefas restricao(dm.Tarefas, ids);
    ConsultaCache& tarefas = dm.Tarefas;
    for (tarefas.First(); !tarefas.Eof(); tarefas.Next()) {
        LinhaTarefa tarefa;
        tarefa.id_tarefa = Inteiro(tarefas, "id_tarefa");
        tarefa.nome = Texto(tarefas, "nome");
        LeNumerosTarefa(tarefas, tarefa);
        tarefa.incremental_ciclo_remover = Texto(tarefas, "incremental_ciclo_remover");
        tabelas.ClientDataSetTarefa.push_back(std::move(tarefa));
        CopiaDetalhes(dm, tabelas);
    }
    for (ConsultaCache* contas : {&dm.DropboxContas, &dm.GoogleContas, &dm.AmazonS3Contas, &dm.OneDriveContas})
        contas->Close();

    // The events keep the order of their index field.
    auto porIndice = [](const LinhaEvento& a, const LinhaEvento& b) { return a.indice < b.indice; };
    std::stable_sort(tabelas.ClientDataSetEventosAntes.begin(), tabelas.ClientDataSetEventosAntes.end(), porIndice);
    std::stable_sort(tabelas.ClientDataSetEventosDepois.begin(), tabelas.ClientDataSetEventosDepois.end(), porIndice);
}

}  // namespace zel
