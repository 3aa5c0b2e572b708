#pragma once
// The test e-mail of the options window, sent with the window's current SMTP values.
#include <string>

#include "shared/email_smtp.h"

namespace zel {

// The first missing value in the order the test button checks them ("Informe o Servidor!", ...); empty when
// everything is there. senhaDisponivel: a password was typed or is stored.
std::string ValidaTesteEmail(const std::string& servidor, const std::string& porta, const std::string& login,
                             bool senhaDisponivel, const std::string& metodo, const std::string& destinatarios);

// Sends the test message; result is "E-mail enviado!" or "Erro ao enviar E-Mail:" + line break + the error.
// The TLS rule is the run e-mail's (SegurancaParaMetodo): TLS 1.2 or later, verified, whatever the method says.
// The certificates are checked against caCertificados (empty: the system's roots); site goes into the body.
void TestaEmail(const std::string& caCertificados, const std::string& site, const std::string& servidor, int porta,
                const std::string& login, const std::string& senha,
                const std::string& destinatarios, const std::string& metodo, std::string& resultado);
// The same with the security chosen by the caller (tests: implicit TLS on a port other than 465).
void TestaEmail(const std::string& caCertificados, const std::string& site, const std::string& servidor, int porta,
                const std::string& login, const std::string& senha,
                const std::string& destinatarios, SegurancaSmtp seguranca, std::string& resultado);

// The HTML body of the test message.
std::string CorpoTesteEmail(const std::string& site);

}  // namespace zel
