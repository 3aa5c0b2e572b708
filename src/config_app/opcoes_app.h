#pragma once
// This computer's options row as the options window edits it. Stored passwords are never handed back to the
// window (only whether one exists): an empty typed password keeps the stored one unless the window asks to clear it.
#include <optional>
#include <string>
#include <vector>

namespace zel {

class TDMConexao;

struct DadosOpcoes {
    int atualizacao = -1;  // 0 'X', 1 'S', 2 'N'; -1 none (the column stays)
    int audio = 2;         // 0 'S', 1 'E', 2 'N'
    int validadeLogs = 90;
    std::string usuario;
    std::string emailHost;
    int emailPorta = 0;
    std::string emailSsl = "Sem SSL";
    std::string emailLogin;
    std::string emailSenha;  // typed; empty keeps the stored one
    bool limpaEmailSenha = false;
    std::string emailDestinatarios;
    bool emailSomenteErros = true;
    std::string compactacaoSenha;  // typed; empty keeps the stored one
    bool limpaCompactacaoSenha = false;
    int compactacaoNivel = 5;
    std::string dirTemp;
    bool proxy = false;
    std::string proxyHost;
    int proxyPorta = 80;
    std::string proxyUsuario;
    std::string proxySenha;  // typed; empty keeps the stored one
    bool limpaProxySenha = false;

    // Loaded only: which stored passwords exist.
    bool temEmailSenha = false, temCompactacaoSenha = false, temProxySenha = false;
};

// The TLS method names the window offers, "Sem SSL" first.
const std::vector<std::string>& MetodosSsl();

// This computer's row; nullopt when there is none. Throws on a database failure.
std::optional<DadosOpcoes> CarregaOpcoes(TDMConexao& modulo);

// The login part of a save: the user field and whether it could be edited (no user was stored yet).
struct LoginOpcoes {
    std::string usuario;
    std::string senha;
    std::string confirmacao;
    bool editavel = false;
};

struct ResultadoGravacao {
    bool ok = false;
    std::string mensagem;  // the refusal shown to the user
};

// Checks and stores the row (one transaction); a refusal leaves the row unchanged. Throws on a database failure
// (nothing stored then).
ResultadoGravacao GravaOpcoes(TDMConexao& modulo, const DadosOpcoes& dados, const LoginOpcoes& login);

// A recipient list with an address that is not plain "local@domain" (or holds CR, LF or blanks) is refused.
bool DestinatariosValidos(const std::string& lista, std::string& invalido);

}  // namespace zel
