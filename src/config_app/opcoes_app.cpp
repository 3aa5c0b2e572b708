/*
 * Reads, checks and writes the computer's tb_opcoes row for the options window. CarregaOpcoes
 * turns letter codes into list indexes and stored passwords into yes/no flags; GravaOpcoes turns
 * the indexes back into letters. The two mappings must stay in step, or a load followed by a save
 * changes the setting. GravaOpcoes makes its checks before it opens the database and then writes
 * in one transaction, so a refusal costs no database work.
 */
#include "config_app/opcoes_app.h"

#include <regex>

#include "shared/data_module.h"
#include "shared/email_smtp.h"
#include "shared/senha_login.h"

namespace zel {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& MetodosSsl() {
    static const std::vector<std::string> metodos{"Sem SSL",   "sslvSSLv2",   "sslvSSLv23", "sslvSSLv3",
                                                  "sslvTLSv1", "sslvTLSv1_1", "sslvTLSv1_2"};
    return metodos;
}

// The invalid part goes to invalido only on a refusal; on success the string stays as the caller
// passed it.
bool DestinatariosValidos(const std::string& lista, std::string& invalido) {
    static const std::regex endereco(R"(^[^\s@,<>"]+@[^\s@,<>"]+\.[^\s@,<>"]+$)");
    // Line breaks are looked for in the whole list before it is split, so the entire list is
    // reported as the invalid part.
    if (lista.find_first_of("\r\n") != std::string::npos) {
        invalido = lista;
        return false;
    }
    for (const auto& d : ListaDestinatarios(lista))
        if (!std::regex_match(d, endereco)) {
            invalido = d;
            return false;
        }
    return true;
}

std::optional<DadosOpcoes> CarregaOpcoes(TDMConexao& modulo) {
    ConsultaCache& o = modulo.Opcoes;
    o.Close();
    o.Open();
    // Closes the query and then the connection on each way out from here: the empty result, the
    // normal return or an exception while reading. Errors from closing are swallowed because an
    // exception leaving a destructor would end the program.
    struct Fecha {
        TDMConexao& m;
        ~Fecha() {
            try {
                m.Opcoes.Close();
                m.FDConnection.Close();
            } catch (...) {
            }
        }
    } fecha{modulo};
    if (o.IsEmpty()) return std::nullopt;
    auto s = [&](const char* c) { return o.FieldByName(c).AsString(); };
    auto i = [&](const char* c) { return static_cast<int>(o.FieldByName(c).AsInteger()); };
    DadosOpcoes d;
    const std::string v = s("verificarversaoauto");
    // An unknown or empty letter gives -1, which GravaOpcoes takes as "do not write this column".
    d.atualizacao = v == "X" ? 0 : v == "S" ? 1 : v == "N" ? 2 : -1;
    const std::string a = s("audio");
    // Unlike the update setting, an unknown letter here becomes 2, so the next save stores 'N'.
    d.audio = a == "S" ? 0 : a == "E" ? 1 : 2;
    d.validadeLogs = i("validade_logs");
    d.usuario = s("usuario");
    d.emailHost = s("emailhost");
    d.emailPorta = i("emailport");
    d.emailSsl = s("emailssl");
    // A stored method name that is not in MetodosSsl is shown as "Sem SSL", and a later save
    // writes that name to the row.
    bool conhecido = false;
    for (const auto& m : MetodosSsl()) conhecido |= m == d.emailSsl;
    if (!conhecido) d.emailSsl = "Sem SSL";
    d.emailLogin = s("emaillogin");
    d.temEmailSenha = !s("emailsenha").empty();
    d.emailDestinatarios = s("emaildest");
    d.emailSomenteErros = s("emailsomenteerros") == "S";
    d.temCompactacaoSenha = !s("compactacao_senha").empty();
    d.compactacaoNivel = i("compactacao_compressao");
    d.dirTemp = s("dirtemp");
    d.proxy = s("proxy") == "S";
    d.proxyHost = s("proxy_host");
    d.proxyPorta = i("proxy_porta");
    d.proxyUsuario = s("proxy_usuario");
    d.temProxySenha = !s("proxy_senha").empty();
    return d;
}

// The checks run in a fixed order and the first one that fails supplies the message: temporary
// folder, login, recipients, e-mail login.
ResultadoGravacao GravaOpcoes(TDMConexao& modulo, const DadosOpcoes& d, const LoginOpcoes& login) {
    if (d.dirTemp.empty()) return {false, "Informe o diretório temporário!"};
    std::string senhaLogin;  // the stored form when a login is being set
    // A filled user name that is not editable skips these checks; the stored login is then left
    // alone further down.
    if (!login.usuario.empty() && login.editavel) {
        if (login.senha.empty()) return {false, "Para ativar a segurança é necessário preencher Usuário e Senha."};
        if (login.senha != login.confirmacao) return {false, "A senha não confere com a confirmação!"};
        senhaLogin = GeraHashSenha(login.senha);
    }
    std::string invalido;
    if (!DestinatariosValidos(d.emailDestinatarios, invalido))
        return {false, "Destinatário de e-mail inválido: " + invalido};
    // Line breaks are refused here as in the recipient list; an empty login passes and is stored
    // as null.
    if (d.emailLogin.find_first_of("\r\n") != std::string::npos) return {false, "Login de e-mail inválido."};

    ConexaoBanco& banco = modulo.FDConnection;
    const Valor id(modulo.IdComputador());
    banco.Open();
    try {
        banco.Transacao([&] {
            // Empty text is stored as null, not as an empty string.
            auto texto = [](const std::string& t) { return t.empty() ? Valor() : Valor(t); };
            // The positions here mirror the indexes CarregaOpcoes hands out, so 1 is 'S' in this
            // list but 'E' in audios.
            static const char* atualizacoes[] = {"X", "S", "N"};
            static const char* audios[] = {"S", "E", "N"};
            if (d.atualizacao >= 0 && d.atualizacao <= 2)
                banco.Executa("update tb_opcoes set verificarversaoauto = ? where id_computador = ?",
                              {Valor(atualizacoes[d.atualizacao]), id});
            banco.Executa(
                "update tb_opcoes set audio = ?, validade_logs = ?, emailhost = ?, emailport = ?, emailssl = ?, "
                "emaillogin = ?, emaildest = ?, emailsomenteerros = ?, compactacao_compressao = ?, dirtemp = ?, "
                "proxy = ?, proxy_host = ?, proxy_porta = ?, proxy_usuario = ? where id_computador = ?",
                {Valor(audios[d.audio < 0 || d.audio > 2 ? 2 : d.audio]), Valor(d.validadeLogs), texto(d.emailHost),
                 Valor(d.emailPorta), Valor(d.emailSsl), texto(d.emailLogin), texto(d.emailDestinatarios),
                 Valor(d.emailSomenteErros ? "S" : "N"), Valor(d.compactacaoNivel), Valor(d.dirTemp),
                 Valor(d.proxy ? "S" : "N"), texto(d.proxyHost), Valor(d.proxyPorta), texto(d.proxyUsuario), id});
            // Typed text is stored, even when clearing was asked for too; empty text with limpa
            // stores null; empty text without limpa runs no statement. The column name is joined
            // into the SQL because a parameter cannot stand for a name, so it must come from
            // constants in the code.
            auto senha = [&](const char* coluna, const std::string& digitada, bool limpa) {
                if (limpa || !digitada.empty())
                    banco.Executa(std::string("update tb_opcoes set ") + coluna + " = ? where id_computador = ?",
                                  {limpa && digitada.empty() ? Valor() : Valor(digitada), id});
            };
            senha("emailsenha", d.emailSenha, d.limpaEmailSenha);
            senha("compactacao_senha", d.compactacaoSenha, d.limpaCompactacaoSenha);
            senha("proxy_senha", d.proxySenha, d.limpaProxySenha);
            // An empty user name removes the login, an editable one stores name and hash together,
            // and a filled one that is not editable changes neither column.
            if (login.usuario.empty())
                banco.Executa("update tb_opcoes set usuario = null, senha = null where id_computador = ?", {id});
            else if (login.editavel)
                banco.Executa("update tb_opcoes set usuario = ?, senha = ? where id_computador = ?",
                              {Valor(login.usuario), Valor(senhaLogin), id});
        });
    } catch (...) {
        // The connection is closed here as well, and the exception goes on to the caller instead
        // of becoming a refusal message.
        banco.Close();
        throw;
    }
    banco.Close();
    return {true, ""};
}

}  // namespace zel
