#include "shared/data_module.h"

#include <stdexcept>

#include "platform/system.h"
#include "shared/caminhos.h"
#include "shared/consultas_modulos.h"

namespace zel {
namespace {

constexpr const char* kMestre = "cast(:id_tarefa as integer)";

std::string DaMaquina(const std::string& tabela) {
    return std::string("select * from ") + tabela + " where id_computador = " + kIdProprio;
}

std::string DaTarefa(const std::string& tabela, const std::string& ordem = "") {
    return std::string("select * from ") + tabela + " where id_tarefa = " + kMestre +
           (ordem.empty() ? "" : " order by " + ordem);
}

std::unique_ptr<TDMConexao>& Instancia() {
    static std::unique_ptr<TDMConexao> instancia;
    return instancia;
}

}  // namespace

TDMConexao::TDMConexao(const std::string& pasta, const std::string& senha,
                       const std::optional<std::string>& idComputador)
    : TDMConexao(pasta, [senha] { return senha; }, idComputador) {}

TDMConexao::TDMConexao(const std::string& pasta, std::function<std::string()> senha,
                       const std::optional<std::string>& idComputador)
    : FDConnection(ComBarra(pasta) + kArquivoBancoPrincipal, senha),
      FDConnectionLog(ComBarra(pasta) + kArquivoBancoLog, senha),
      Opcoes(FDConnection, "Opcoes", SqlOpcoes(), "tb_opcoes", "id_computador"),
      Tarefas(FDConnection, "Tarefas", DaMaquina("tb_tarefas") + " order by status, upper(nome)", "tb_tarefas",
              "id_tarefa"),
      Logs(FDConnectionLog, "Logs", DaMaquina("tb_tarefas_log") + " order by id_tarefa_log desc", "tb_tarefas_log",
           "id_tarefa_log"),
      TarefasAgenda(FDConnection, "TarefasAgenda", DaTarefa("tb_tarefas_agenda", "id_tarefa, horario"),
                    "tb_tarefas_agenda", "id_tarefa_agenda"),
      TarefasArquivos(FDConnection, "TarefasArquivos", DaTarefa("tb_tarefas_arquivos"), "tb_tarefas_arquivos",
                      "id_tarefa_arquivo"),
      TarefasBackups(FDConnection, "TarefasBackups", DaTarefa("tb_tarefas_backups"), "tb_tarefas_backups",
                     "id_tarefa_backup"),
      TarefasDestinosFTP(FDConnection, "TarefasDestinosFTP",
                         DaTarefa("tb_tarefas_destinos_ftp", "id_tarefa, host, diretorio"),
                         "tb_tarefas_destinos_ftp", "id_tarefa_destino_ftp"),
      TarefasDestinosNuvem(FDConnection, "TarefasDestinosNuvem",
                           DaTarefa("tb_tarefas_destinos_nuvem", "id_tarefa, destino"), "tb_tarefas_destinos_nuvem",
                           "id_tarefa_destino_nuvem"),
      TarefasDestinosPastas(FDConnection, "TarefasDestinosPastas",
                            DaTarefa("tb_tarefas_destinos_p", "id_tarefa, destino"), "tb_tarefas_destinos_p",
                            "id_tarefa_destino_p"),
      TarefasEventosAntes(FDConnection, "TarefasEventosAntes",
                          DaTarefa("tb_tarefas_eventos_antes", "id_tarefa, indice, evento"),
                          "tb_tarefas_eventos_antes", "id_evento"),
      TarefasEventosDepois(FDConnection, "TarefasEventosDepois",
                           DaTarefa("tb_tarefas_eventos_depois", "id_tarefa, indice, evento"),
                           "tb_tarefas_eventos_depois", "id_evento"),
      TarefasOrigens(FDConnection, "TarefasOrigens", DaTarefa("tb_tarefas_origens", "id_tarefa, origem"),
                     "tb_tarefas_origens", "id_tarefa_origem"),
      TarefasOrigensBancos(FDConnection, "TarefasOrigensBancos",
                           DaTarefa("tb_tarefas_origens_b", "id_tarefa, banco_host, banco_banco"),
                           "tb_tarefas_origens_b", "id_tarefa_origem_b"),
      TarefasOrigensFTP(FDConnection, "TarefasOrigensFTP",
                        DaTarefa("tb_tarefas_origens_ftp", "id_tarefa, host, origem"), "tb_tarefas_origens_ftp",
                        "id_tarefa_origem_ftp"),
      DropboxContas(FDConnection, "DropboxContas", DaMaquina("tb_dropbox_contas"), "tb_dropbox_contas",
                    "id_dropbox_conta"),
      AmazonS3Contas(FDConnection, "AmazonS3Contas", DaMaquina("tb_amazons3_contas"), "tb_amazons3_contas",
                     "id_amazons3_conta"),
      OneDriveContas(FDConnection, "OneDriveContas", DaMaquina("tb_onedrive_contas"), "tb_onedrive_contas",
                     "id_onedrive_conta"),
      GoogleContas(FDConnection, "GoogleContas", DaMaquina("tb_google_contas"), "tb_google_contas",
                   "id_google_conta"),
      SQL(FDConnection, "SQL", ""),
      FDQueryTarefas(FDConnection, "FDQueryTarefas", SqlAgendaTarefas()),
      idComputador_(IdComputadorModulo(idComputador)) {
    DataModuleCreate();
}

void TDMConexao::DataModuleCreate() {
    FDConnection.Close();
    FDConnectionLog.Close();
    for (ConsultaCache* detalhe :
         {&TarefasAgenda, &TarefasArquivos, &TarefasBackups, &TarefasDestinosFTP, &TarefasDestinosNuvem,
          &TarefasDestinosPastas, &TarefasEventosAntes, &TarefasEventosDepois, &TarefasOrigens, &TarefasOrigensBancos,
          &TarefasOrigensFTP})
        detalhe->SetMestre(&Tarefas, "id_tarefa");
    for (ConsultaCache* propria :
         {&Opcoes, &Tarefas, &DropboxContas, &AmazonS3Contas, &GoogleContas, &OneDriveContas, &FDQueryTarefas, &Logs})
        propria->SetParametro("id_computador", Valor(idComputador_));
    // Required fields that differ from some files' layout: bucket is always demanded, conta and parametros never.
    AmazonS3Contas.SetObrigatorio("bucket", true);
    GoogleContas.SetObrigatorio("conta", false);
    OneDriveContas.SetObrigatorio("conta", false);
    TarefasEventosAntes.SetObrigatorio("parametros", false);
    TarefasEventosDepois.SetObrigatorio("parametros", false);
}

TDMConexao::~TDMConexao() {
    try {
        FDConnection.Close();
        FDConnectionLog.Close();
    } catch (const std::exception&) {
    }
}

TDMConexao& DMConexao() {
    auto& instancia = Instancia();
    if (!instancia) throw std::logic_error("O módulo de dados não foi criado.");
    return *instancia;
}

void DefineDMConexao(std::unique_ptr<TDMConexao> modulo) { Instancia() = std::move(modulo); }

bool DeletaLogsTarefa(int id_tarefa) { return DeletaLogsTarefa(DMConexao(), id_tarefa); }

bool DeletaLogsTarefa(TDMConexao& modulo, int id_tarefa) {
    ConsultaCache& logs = modulo.Logs;
    bool resultado = false;
    try {
        modulo.FDConnectionLog.Open();
        logs.Close();
        logs.SetFilter(FiltroIgual("id_tarefa", Valor(id_tarefa)));
        logs.SetFiltered(true);
        logs.Open();
        const int linhas = logs.RecordCount();
        logs.First();
        for (int i = 0; i < linhas; ++i) {
            logs.Delete();
            logs.ApplyUpdates();
            logs.CommitUpdates();
            logs.First();
        }
        resultado = true;
    } catch (const std::exception&) {
        resultado = false;
    }
    // The shared query and connection are left closed and unfiltered also after a failure.
    try {
        logs.Close();
        logs.SetFilter({});
        logs.SetFiltered(false);
        modulo.FDConnectionLog.Close();
    } catch (const std::exception&) {
        resultado = false;
    }
    return resultado;
}

}  // namespace zel
