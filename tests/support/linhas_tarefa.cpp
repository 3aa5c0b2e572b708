/*
 * Fills in task rows for tests, one function per kind of row, and returns them by value without
 * touching a database. Each row starts from its type's defaults, so a column not set here keeps
 * the value the task model gives it. The two FTP kinds share a template for the server columns and
 * then add their own.
 */
#include "support/linhas_tarefa.h"

namespace zel::teste {
namespace {

// Works for a row type that has these five members. The key and the folder are left at their
// defaults, so the caller has to set them.
template <typename Linha>
Linha ServidorFtp(const std::string& host, int porta, const std::string& login, const std::string& senha,
                  const std::string& passivo) {
    Linha f;
    f.host = host;
    f.porta = porta;
    f.login = login;
    f.senha = senha;
    f.passivo = passivo;
    return f;
}

}  // namespace

LinhaAgenda NovaAgenda(const std::string& horario, const std::array<bool, 7>& dias) {
    LinhaAgenda a;
    a.id_tarefa_agenda = -1;
    a.horario = horario;
    a.dias = dias;
    return a;
}

LinhaOrigemArquivo NovaOrigem(const std::string& origem) {
    LinhaOrigemArquivo o;
    o.id_tarefa_origem = -1;
    o.origem = origem;
    return o;
}

// The login is fixed; a test that needs another one has to change the returned row.
LinhaOrigemBanco NovaOrigemBanco(int sgbd, const std::string& host, const std::string& banco,
                                 const std::string& senha) {
    LinhaOrigemBanco b;
    b.id_tarefa_origem_b = -1;
    b.banco_sgbd = sgbd;
    b.banco_host = host;
    b.banco_login = "usuario";
    b.banco_senha = senha;
    b.banco_banco = banco;
    b.banco_teste_restore = "N";
    b.banco_backup_todos = "N";
    return b;
}

LinhaOrigemFtp NovaOrigemFtp(const std::string& host, int porta, const std::string& origem, const std::string& login,
                             const std::string& senha, const std::string& passivo) {
    auto f = ServidorFtp<LinhaOrigemFtp>(host, porta, login, senha, passivo);
    f.id_tarefa_origem_ftp = -1;
    f.origem = origem;
    return f;
}

LinhaDestinoPasta NovoDestinoPasta(const std::string& destino) {
    LinhaDestinoPasta d;
    d.id_tarefa_destino_p = -1;
    d.destino = destino;
    return d;
}

LinhaDestinoFtp NovoDestinoFtp(const std::string& host, int porta, const std::string& diretorio,
                               const std::string& login, const std::string& senha, const std::string& passivo) {
    auto f = ServidorFtp<LinhaDestinoFtp>(host, porta, login, senha, passivo);
    f.id_tarefa_destino_ftp = -1;
    f.diretorio = diretorio;
    f.tentativas = 1;
    f.intervalo_tentativas = 30000;
    return f;
}

LinhaDestinoNuvem NovoDestinoNuvem(int idNuvem, const std::string& destino, int LinhaDestinoNuvem::*conta,
                                   int idConta) {
    LinhaDestinoNuvem n;
    n.id_tarefa_destino_nuvem = -1;
    n.id_nuvem = idNuvem;
    n.destino = destino;
    // conta picks which account column receives the id. When it is null, idConta is ignored and
    // the account columns keep their defaults.
    if (conta) n.*conta = idConta;
    return n;
}

LinhaEvento NovoEvento(const std::string& evento, const std::string& parametros, int minutos, int indice) {
    LinhaEvento e;
    e.id_evento = -1;
    e.evento = evento;
    e.parametros = parametros;
    e.esperar_minutos = minutos;
    e.indice = indice;
    return e;
}

}  // namespace zel::teste
