#pragma once
// The service's data module: the main database only, its connection kept open between timer ticks.
#include <functional>
#include <optional>
#include <string>

#include "shared/dataset.h"

namespace zel {

class TDMService {
public:
    // The module over pasta/zelbackup.db3; idComputador defaults to SerialHd.
    TDMService(const std::string& pasta, std::function<std::string()> senha,
               const std::optional<std::string>& idComputador = std::nullopt);
    ~TDMService();  // closes the connection
    TDMService(const TDMService&) = delete;
    TDMService& operator=(const TDMService&) = delete;

    const std::string& Pasta() const { return pasta_; }
    const std::string& IdComputador() const { return idComputador_; }
    const std::function<std::string()>& Senha() const { return senha_; }

    ConexaoBanco FDConnection;
    // Each restricted to this computer by the parameter id_computador; all read-only.
    ConsultaCache Opcoes;          // the options row
    ConsultaCache TarefasAgenda;   // every column of the schedule rows of this computer's active tasks
    ConsultaCache FDQueryTarefas;  // those rows joined with their task, as the task summary sends them

private:
    void DataModuleCreate();

    std::string pasta_;
    std::function<std::string()> senha_;
    std::string idComputador_;
};

}  // namespace zel
