/*
 * Checks, changes and removes the login kept in this computer's row of tb_opcoes. LeLinha and
 * GravaSenha each open the module's connection for one statement and close it again, so checking a
 * password and storing a new one are separate steps. RemoveSenha asks for no password itself: its
 * caller must have passed ConfereSenhaAtual first.
 */
#include "config_app/login.h"

#include "shared/data_module.h"
#include "shared/senha_login.h"

namespace zel {
namespace {

struct LinhaLogin {
    // Tells a missing options row from a row without login data, which is the state RemoveSenha
    // leaves.
    bool existe = false;
    std::string usuario, senha;
};

LinhaLogin LeLinha(TDMConexao& m) {
    ConexaoBanco& banco = m.FDConnection;
    banco.Open();
    const auto r = banco.Consulta("select usuario, senha from tb_opcoes where id_computador = ?",
                                  {Valor(m.IdComputador())});
    banco.Close();
    if (r.linhas.empty()) return {};
    return {true, r.linhas[0][0].AsString(), r.linhas[0][1].AsString()};
}

void GravaSenha(TDMConexao& m, const std::string& forma) {
    ConexaoBanco& banco = m.FDConnection;
    banco.Open();
    banco.Executa("update tb_opcoes set senha = ? where id_computador = ?", {Valor(forma), Valor(m.IdComputador())});
    banco.Close();
}

}  // namespace

ResultadoLogin VerificaLogin(TDMConexao& modulo, const std::string& usuario, const std::string& senha) {
    if (usuario.empty() || senha.empty()) return ResultadoLogin::SemDados;
    const LinhaLogin linha = LeLinha(modulo);
    if (!linha.existe) return ResultadoLogin::SemOpcoes;
    const ConferenciaSenha c = ConfereSenha(senha, linha.senha, modulo.IdComputador());
    // A wrong user and a wrong password give the same result, so the message does not say which
    // one failed.
    if (usuario != linha.usuario || !c.confere) return ResultadoLogin::Incorreta;
    // The typed password is at hand only during a login, so an older stored form is replaced here,
    // once user and password have both matched. A database failure at this point throws although
    // the login was right.
    if (c.formaAntiga) GravaSenha(modulo, GeraHashSenha(senha));
    return ResultadoLogin::Ok;
}

std::string MensagemLogin(ResultadoLogin resultado) {
    switch (resultado) {
        case ResultadoLogin::SemDados: return "Informe o Login e Senha";
        case ResultadoLogin::SemOpcoes: return "Login Inválido";
        case ResultadoLogin::Incorreta: return "Senha Incorreta";
        default: return "";
    }
}

ResultadoSenha ConfereSenhaAtual(TDMConexao& modulo, const std::string& atual) {
    if (atual.empty()) return {false, "Informe a senha atual!"};
    const LinhaLogin linha = LeLinha(modulo);
    if (!linha.existe || !ConfereSenha(atual, linha.senha, modulo.IdComputador()).confere)
        return {false, "A senha atual não confere"};
    return {true, ""};
}

ResultadoSenha AlteraSenha(TDMConexao& modulo, const std::string& atual, const std::string& nova,
                           const std::string& confirmacao) {
    if (atual.empty()) return {false, "Informe a senha atual!"};
    if (nova.empty()) return {false, "Informe a nova senha!"};
    if (confirmacao.empty()) return {false, "Informe a confirmação!"};
    if (nova != confirmacao) return {false, "A senha não confere com a confirmação!"};
    // Comes last because it is the first check that needs the database. The empty test it repeats
    // was already made above to keep the order of the messages.
    ResultadoSenha r = ConfereSenhaAtual(modulo, atual);
    if (!r.ok) return r;
    GravaSenha(modulo, GeraHashSenha(nova));
    return {true, ""};
}

void RemoveSenha(TDMConexao& modulo) {
    ConexaoBanco& banco = modulo.FDConnection;
    banco.Open();
    // Only the two columns are cleared; the row stays because it also holds other options, such as
    // the temporary folder and the proxy.
    banco.Executa("update tb_opcoes set usuario = null, senha = null where id_computador = ?",
                  {Valor(modulo.IdComputador())});
    banco.Close();
}

}  // namespace zel
