#pragma once
// A small SMTP sender over libcurl: one HTML message in UTF-8, every recipient in the envelope only (Bcc).
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/limites_remotos.h"

namespace zel {

class ErroEmail : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SegurancaSmtp {
    Nenhuma,       // plain SMTP, no TLS at all
    StartTls,      // plain connection upgraded by STARTTLS; refused when the server does not offer it
    TlsImplicito,  // TLS from the first byte (smtps)
};

// The TLS rule of the SMTP settings: "Sem SSL" is plain SMTP; any other method name means TLS, implicit on
// port 465 (the smtps port) and STARTTLS on every other port. Whatever the method name says, TLS is 1.2 or later.
SegurancaSmtp SegurancaParaMetodo(const std::string& emailssl, int porta);

struct ConexaoSmtp {
    std::string host;
    int porta = 0;  // 0: the default port of the scheme
    std::string usuario;  // empty: no login
    std::string senha;
    SegurancaSmtp seguranca = SegurancaSmtp::Nenhuma;
    std::string caCertificados;  // empty: the system's trusted roots
    LimitesRemotos limites;      // the whole session is one operation under them
};

struct MensagemEmail {
    std::string remetente;
    std::vector<std::string> destinatarios;  // envelope only: no To, Cc or Bcc header is written
    std::string assunto;
    std::string corpoHtml;
    std::chrono::system_clock::time_point data;
};

// The comma-separated list of addresses, trimmed, empty items dropped.
std::vector<std::string> ListaDestinatarios(const std::string& enderecos);

// The message as it goes on the wire: headers (the subject RFC 2047-encoded when it is not plain ASCII) and the
// body in base64, CR LF line breaks.
std::string MontaMensagem(const MensagemEmail& mensagem);

// Connects, logs in, sends and disconnects. aoConectar runs once the session is up (greeting, TLS, login) and
// before the message goes out. Throws ErroEmail with the failure's message (never the password).
void EnviaMensagemSmtp(const ConexaoSmtp& conexao, const MensagemEmail& mensagem,
                       const std::function<void()>& aoConectar = {});

}  // namespace zel
