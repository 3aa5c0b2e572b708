#pragma once
// This computer's options row at start-up: created with the defaults on the first start, or moved over from the
// row of another computer id (a database copied from another machine).
#include <string>

namespace zel {

class TDMConexao;

enum class InicioOpcoes {
    Existente,  // the row was there
    Criada,     // first start: "Bem vindo ao Zel Backup!"
    Movida,     // taken over from another computer id: "Bem vindo de volta ao Zel Backup!"
};

// In one transaction: creates or moves this computer's row, moves every task and cloud account of other ids to
// this id, and deletes the other options rows. A moved row keeps every setting (login, archive password,
// e-mail, proxy), not only the general ones. A created row's temporary root is the program folder's "temp" (made by
// ZelBackupUpdate Y). Throws ErroBanco; nothing changes then.
InicioOpcoes PreparaOpcoesComputador(TDMConexao& modulo, const std::string& pastaPrograma);

// The welcome text for a created or moved row; empty for an existing one.
std::string MensagemBoasVindas(InicioOpcoes inicio);

// The user name stored in this computer's row (empty: no login).
std::string UsuarioCadastrado(TDMConexao& modulo);

}  // namespace zel
