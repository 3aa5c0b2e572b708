#pragma once
// What the data modules (TDMConexao, TDMService) share: this computer's id and the statements both hold.
#include <optional>
#include <string>

namespace zel {

// The parameter that restricts a statement to this computer.
inline constexpr const char* kIdProprio = "cast(:id_computador as varchar(15))";

// The options row of this computer.
std::string SqlOpcoes();
// The schedule rows of this computer's active tasks joined with their task, as the task summary sends them.
std::string SqlAgendaTarefas();

// The id given, else SerialHd (empty when that fails).
std::string IdComputadorModulo(const std::optional<std::string>& idComputador);

}  // namespace zel
