#pragma once
// The program's login and its password changes, against this computer's options row.
#include <string>

namespace zel {

class TDMConexao;

enum class ResultadoLogin { Ok, SemDados, SemOpcoes, Incorreta };

// Checks user and password; a password stored in an older form is replaced by the current one on success.
// Throws on a database failure.
ResultadoLogin VerificaLogin(TDMConexao& modulo, const std::string& usuario, const std::string& senha);
// "Informe o Login e Senha", "Login Inválido", "Senha Incorreta"; empty for Ok.
std::string MensagemLogin(ResultadoLogin resultado);

struct ResultadoSenha {
    bool ok = false;
    std::string mensagem;
};

// "Alterar" of the password window: checks in the window's order, then stores the new password.
ResultadoSenha AlteraSenha(TDMConexao& modulo, const std::string& atual, const std::string& nova,
                           const std::string& confirmacao);
// First step of "Remover senha": the current password must match.
ResultadoSenha ConfereSenhaAtual(TDMConexao& modulo, const std::string& atual);
// Removes user and password (no login from the next start on).
void RemoveSenha(TDMConexao& modulo);

}  // namespace zel
