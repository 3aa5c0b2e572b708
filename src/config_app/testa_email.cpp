/*
 * Checks the SMTP values typed by the user, builds a fixed HTML message and sends it, leaving a
 * text to show in resultado. The overload that takes a method name maps it to a security mode and
 * hands over to the one that sends. Neither calls ValidaTesteEmail, so checking the values and
 * turning the port into a number are the caller's part.
 */
#include "config_app/testa_email.h"

#include <chrono>

#include "config_app/opcoes_app.h"

namespace zel {

std::string ValidaTesteEmail(const std::string& servidor, const std::string& porta, const std::string& login,
                             bool senhaDisponivel, const std::string& metodo, const std::string& destinatarios) {
    if (servidor.empty()) return "Informe o Servidor!";
    if (porta.empty()) return "Informe a Porta!";
    if (login.empty()) return "Informe o Login!";
    // Only the presence of a password is passed in, so this check never handles the password
    // itself.
    if (!senhaDisponivel) return "Informe a Senha!";
    if (metodo.empty()) return "Selecione uma opção SSL!";
    if (destinatarios.empty()) return "Informe um destinatário!";
    std::string invalido;
    if (!DestinatariosValidos(destinatarios, invalido)) return "Destinatário de e-mail inválido: " + invalido;
    // A line break would split an SMTP command or header in two; a slash or a space has no place
    // in a host name either.
    if (login.find_first_of("\r\n") != std::string::npos || servidor.find_first_of("\r\n/ ") != std::string::npos)
        return "Servidor ou login de e-mail inválido.";
    return "";
}

// site is used as the link's target, as the image's alternative text and as the base of the
// image's address, where a final slash in it would give "//images".
std::string CorpoTesteEmail(const std::string& site) {
    return "<div style=\"width: 90%; border: 1px solid #c3c3c3; border-radius: 5px; padding: 0px 30px 0px 30px; "
           "box-shadow: 1px 1px 1px #c3c3c3; margin: 10px 10px 10px 10px;\">\r\n"
           "<div><p><small>Este é um e-mail automático, por favor não responda.</small><p></div>\r\n"
           "<hr><div>\r\n"
           "<p>Olá!</p>\r\n"
           "<br><p>O seu aplicativo está configurado corretamente para o envio de notificações por e-mails.</p>\r\n"
           "<br><br><p>Atenciosamente<br>Zel Backup</p>\r\n"
           "</div><hr><div>\r\n"
           "<a href=\"" + site + "\">\r\n"
           "<img style=\"margin-right: 1px; margin-left: 1px; margin-top: 10px; margin-bottom: 10px; "
           "vertical-align: middle; border: 0;\" alt=\"" + site + "\" width=\"140\" src=\"" + site +
           "/images/Azul_Site.png\">\r\n"
           "</a></div></div>";
}

void TestaEmail(const std::string& caCertificados, const std::string& site, const std::string& servidor, int porta,
                const std::string& login, const std::string& senha,
                const std::string& destinatarios, SegurancaSmtp seguranca, std::string& resultado) {
    // This text remains if something not derived from std::exception is thrown, since the handler
    // below does not catch it and it goes on to the caller.
    resultado = "Erro desconhecido!";
    try {
        ConexaoSmtp conexao;
        conexao.host = servidor;
        conexao.porta = porta;
        conexao.usuario = login;
        conexao.senha = senha;
        conexao.seguranca = seguranca;
        conexao.caCertificados = caCertificados;
        MensagemEmail mensagem;
        // The login doubles as the sender, so it has to be an address the server accepts in that
        // role.
        mensagem.remetente = login;
        mensagem.destinatarios = ListaDestinatarios(destinatarios);
        mensagem.assunto = "Zelbackup - Teste de E-mail";
        mensagem.corpoHtml = CorpoTesteEmail(site);
        mensagem.data = std::chrono::system_clock::now();
        EnviaMensagemSmtp(conexao, mensagem);
        resultado = "E-mail enviado!";
    } catch (const std::exception& e) {
        resultado = std::string("Erro ao enviar E-Mail:\n") + e.what();
    }
}

void TestaEmail(const std::string& caCertificados, const std::string& site, const std::string& servidor, int porta,
                const std::string& login, const std::string& senha,
                const std::string& destinatarios, const std::string& metodo, std::string& resultado) {
    TestaEmail(caCertificados, site, servidor, porta, login, senha, destinatarios, SegurancaParaMetodo(metodo, porta),
               resultado);
}

}  // namespace zel
