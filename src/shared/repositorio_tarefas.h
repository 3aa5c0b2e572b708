#pragma once
// One whole task of this computer (its row, its schedule and every detail list) read from and written to the main
// database. Each operation is one transaction with bound parameters; the detail tables, their order and the columns
// written are listed once, in the .cpp. The runner's loader, the details report, the task summary, the task editor,
// the deletion and the test seeders go through here.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shared/arquivos_indice.h"
#include "shared/database.h"
#include "shared/task_model.h"

namespace zel {

// A save that failed and was rolled back. what() is the text for the user: for a detail list the list's prefix
// and the error between double quotes ("Erro ao gravar os agendamentos \"...\""); for the task row itself
// "Erro ao gravar a tarefa", a line break and the error (NaTarefa).
class ErroGravacaoTarefa : public ErroBanco {
public:
    ErroGravacaoTarefa(const std::string& mensagem, bool naTarefa) : ErroBanco(mensagem), naTarefa_(naTarefa) {}
    bool NaTarefa() const { return naTarefa_; }

private:
    bool naTarefa_;
};

class RepositorioTarefas {
public:
    // banco: the main database, open; idComputador: whose tasks these are.
    RepositorioTarefas(Conexao& banco, std::string idComputador);

    // This computer's task ids: active first, then by name ignoring case.
    std::vector<int> Ids();

    // The task with every list in its order (schedule by time, events by indice, the others as the editor and the
    // runner list them) and the runner's retention rows; nullopt when it is not one of this computer's tasks.
    // Cloud rows come all, each with its account when that exists (contaEncontrada). Throws ErroBanco.
    std::optional<DadosTarefa> Carrega(int id_tarefa);

    // Writes the task: a new one when tarefa.id_tarefa is 0 or less, else the stored task of that id. Every list is
    // reconciled with its table: rows with a key above 0 are updated in place (skipped when the row is gone), the
    // others inserted, and the task's rows missing from the list deleted (cloud rows of an unknown id_nuvem stay).
    // New ids are written back into dados. The columns that come from accounts and the retention rows are never
    // written. Returns the index files made stale; the caller removes them. Throws ErroGravacaoTarefa (nothing
    // written) on any failure, also for a text longer than its column.
    std::vector<IndiceObsoleto> Grava(DadosTarefa& dados);
    // A new task under tarefa.id_tarefa when that is above 0 (for seeding), else under a new id.
    void Insere(DadosTarefa& dados);

    // Deletes the task with all its rows; nullopt when it is not one of this computer's tasks. Returns the index
    // files of its sources, for the caller to remove after this commit. Throws ErroBanco (nothing deleted).
    std::optional<std::vector<IndiceObsoleto>> Exclui(int id_tarefa);

private:
    std::vector<IndiceObsoleto> Escreve(DadosTarefa& dados, bool nova);
    void VerificaLargura(const std::string& tabela, const std::string& coluna, const Valor& valor);

    Conexao& banco_;
    std::string idComputador_;
    std::map<std::string, std::map<std::string, int>> larguras_;  // declared text widths, by table and column
};

// The task as a new task to be saved: no id, every row keyed -1, no retention rows, and the name "Copia de "
// followed by the name, cut to the column's width.
DadosTarefa CopiaDaTarefa(DadosTarefa dados);

// The first `caracteres` characters of a UTF-8 text.
std::string CortaCaracteres(const std::string& texto, size_t caracteres);

}  // namespace zel
