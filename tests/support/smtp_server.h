#pragma once
// A real SMTP server (aiosmtpd under /usr/bin/python3, script smtp_server.py) on 127.0.0.1 and a free port, for
// tests that send e-mail. TLS variants use the test CA of vendor_server.h (certificate for 127.0.0.1 and
// localhost). Every message received is kept and can be read back, as received and as a mail reader decodes it.
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/temp_folder.h"

namespace zel::teste {

enum class ModoSmtpTeste {
    Simples,       // plain SMTP; login accepted without TLS
    StartTls,      // STARTTLS required before anything else
    TlsImplicito,  // TLS from the first byte
};

struct MensagemRecebida {
    std::string remetente;                  // MAIL FROM
    std::vector<std::string> destinatarios;  // RCPT TO, in order
    bool tls = false;                       // the session was encrypted
    std::string versaoTls;                  // "TLSv1.3", ...
    std::string login;                      // the user that logged in
    std::vector<std::string> cabecalhos;    // header names, in order
    std::string assunto;                    // decoded
    std::string tipo;                       // Content-Type header, as sent
    std::string corpo;                      // decoded (transfer encoding and charset)
    std::string bruta;                      // the message as received
};

class ServidorSmtpTeste {
public:
    static constexpr const char* kUsuario = "backup@exemplo.com.br";
    static constexpr const char* kSenha = "s3nha-smtp";

    // usuario empty: no login is asked. Throws std::runtime_error when the server does not come up.
    explicit ServidorSmtpTeste(ModoSmtpTeste modo = ModoSmtpTeste::Simples, const std::string& usuario = kUsuario,
                               const std::string& senha = kSenha);
    ~ServidorSmtpTeste();
    ServidorSmtpTeste(const ServidorSmtpTeste&) = delete;
    ServidorSmtpTeste& operator=(const ServidorSmtpTeste&) = delete;

    int Porta() const { return porta_; }
    // The CA that signed the server's certificate (for ca_certificados).
    const std::string& CaminhoCa() const;
    // The messages received so far, in arrival order.
    std::vector<MensagemRecebida> Mensagens() const;

private:
    PastaTemporaria pasta_;  // removed after the server has stopped
    ProcessoServidor processo_;
    int porta_ = 0;
};

}  // namespace zel::teste
