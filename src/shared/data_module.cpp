/*
 * Ties the main and log databases to cached queries, each narrowed to one computer by a bound
 * parameter. The connections are built before the queries that use them, and DataModuleCreate then
 * binds the computer id before a caller can open any query. One process-wide instance is shared:
 * DMConexao throws until DefineDMConexao has set it. Deleting a task's log borrows the shared Logs
 * query, so its filter and open state change until the function puts them back.
 */
#include "shared/data_module.h"

#include <stdexcept>

#include "platform/system.h"
#include "shared/caminhos.h"
#include "shared/consultas_modulos.h"

namespace zel {
namespace {

std::string DaMaquina(const std::string& tabela) {
    return std::string("select * from ") + tabela + " where id_computador = " + kIdProprio;
}

std::unique_ptr<TDMConexao>& Instancia() {
    static std::unique_ptr<TDMConexao> instancia;
    return instancia;
}

}  // namespace

// The lambda keeps its own copy of senha, so it can be called after the caller's string is gone.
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
      FDQueryTarefas(FDConnection, "FDQueryTarefas", SqlAgendaTarefas()),
      idComputador_(IdComputadorModulo(idComputador)) {
    DataModuleCreate();
}

// Binds the id here because idComputador_ is initialised last, after the queries.
void TDMConexao::DataModuleCreate() {
    FDConnection.Close();
    FDConnectionLog.Close();
    for (ConsultaCache* propria : {&Opcoes, &Tarefas, &FDQueryTarefas, &Logs})
        propria->SetParametro("id_computador", Valor(idComputador_));
}

TDMConexao::~TDMConexao() {
    try {
        // An exception leaving a destructor would end the program, so close failures are
        // swallowed.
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
        // The count is taken once, so the loop ends even if a row fails to disappear. With 3 rows
        // it deletes the first row three times.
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
        // Failing to restore the query also returns false, even when the rows are already deleted.
        resultado = false;
    }
    return resultado;
}

}  // namespace zel
