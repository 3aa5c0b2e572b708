#pragma once
// The run history of a task (tab "Histórico da Tarefa"), its totals, and one run's full log.
#include <string>
#include <vector>

namespace zel {

class Conexao;
class TDMConexao;

struct ItemHistorico {
    int id_tarefa_log = 0;
    std::string texto;    // "dd/mm/yyyy hh:nn:ss - <task>"
    std::string detalhe;  // "<n> erros   (clique para visualizar o log completo)"
    int erros = 0;
};

struct TotaisHistorico {
    int backups = 0;
    int sucesso = 0;
    int erro = 0;
    std::string Aproveitamento() const;  // "67%", "0%" with no rows
};

// Appends the history rows of the task of this computer (idComputador), newest first, read through log, a connection
// to the log database. Throws on a failure; the rows read before it are in `itens`.
void ListaHistoricoTarefa(Conexao& log, const std::string& idComputador, int id_tarefa,
                          std::vector<ItemHistorico>& itens);
TotaisHistorico Totaliza(const std::vector<ItemHistorico>& itens);

struct RegistroLog {
    bool achou = false;
    std::string tarefa, data, erros, log;
};
// One run of this computer (Logs filtered to the id). Throws on a database failure.
RegistroLog LeRegistroLog(TDMConexao& modulo, int id_tarefa_log);

// Deletes one history row of this computer; false on any error.
bool DeletaLog(TDMConexao& modulo, int id_tarefa_log);

// data_hora as the program shows it (dd/mm/yyyy hh:nn:ss) from the stored text.
std::string DataHoraLog(const std::string& armazenada);

}  // namespace zel
