#pragma once
// The data module of the configuration program and the task runner: the main and log connections and the
// cached-updates queries the programs open (the task editor and the runner read and write a task's rows through the
// task repository). A writer posts, then applies and commits the query's updates; a Post alone writes nothing to
// the file.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shared/dataset.h"

namespace zel {

class TDMConexao {
public:
    // The module over the files of pasta with the password given; idComputador defaults to SerialHd.
    TDMConexao(const std::string& pasta, const std::string& senha,
               const std::optional<std::string>& idComputador = std::nullopt);
    // Closes both connections.
    ~TDMConexao();
    TDMConexao(const TDMConexao&) = delete;
    TDMConexao& operator=(const TDMConexao&) = delete;

    const std::string& IdComputador() const { return idComputador_; }

    // Read-write, never created; SetConnected(true) throws ErroBanco with the driver's message.
    ConexaoBanco FDConnection;     // zelbackup.db3
    ConexaoBanco FDConnectionLog;  // zelbackup_log.db3

    // Each restricted to this computer by the parameter id_computador.
    ConsultaCache Opcoes;
    ConsultaCache Tarefas;
    ConsultaCache Logs;            // on FDConnectionLog
    ConsultaCache FDQueryTarefas;  // schedule rows of this computer's active tasks; read-only

private:
    TDMConexao(const std::string& pasta, std::function<std::string()> senha,
               const std::optional<std::string>& idComputador);
    void DataModuleCreate();

    std::string idComputador_;
};

// The program's instance, made at start-up by DefineDMConexao (throws std::logic_error before that).
TDMConexao& DMConexao();
// Replaces the program's instance (nullptr frees it).
void DefineDMConexao(std::unique_ptr<TDMConexao> modulo);

// Deletes this computer's history rows of the task through Logs; false on any failure (rows deleted before the
// failure stay deleted).
bool DeletaLogsTarefa(int id_tarefa);
bool DeletaLogsTarefa(TDMConexao& modulo, int id_tarefa);

}  // namespace zel
