#!/usr/bin/python3
"""SMTP server for the tests: aiosmtpd on 127.0.0.1, plain, STARTTLS or implicit TLS.

Prints "porta=N" once it listens. Each message received is saved in --pasta as mensagem_NNNN.eml (the bytes as
received) and mensagem_NNNN.json (envelope, TLS state, login and the message as a mail reader decodes it).
Stops on SIGTERM.
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import signal
import socket
import ssl

from aiosmtpd.smtp import SMTP, AuthResult


class Gravador:
    def __init__(self, pasta):
        self.pasta = pasta
        self.contador = 0

    async def handle_DATA(self, server, session, envelope):
        self.contador += 1
        base = os.path.join(self.pasta, "mensagem_%04d" % self.contador)
        bruta = envelope.original_content or envelope.content
        mensagem = email.message_from_bytes(bruta, policy=email.policy.default)
        tls = server.transport.get_extra_info("ssl_object")
        login = session.login_data
        dados = {
            "remetente": envelope.mail_from,
            "destinatarios": list(envelope.rcpt_tos),
            "tls": tls is not None,
            "versao_tls": tls.version() if tls is not None else "",
            "login": login.decode("utf-8", "replace") if isinstance(login, bytes) else (login or ""),
            "cabecalhos": [nome for nome, _ in mensagem.raw_items()],
            "assunto": str(mensagem["subject"] or ""),
            "tipo": next((v for n, v in mensagem.raw_items() if n.lower() == "content-type"), ""),
            "corpo": mensagem.get_content(),
        }
        # Written under a temporary name and renamed, so a reader never sees half a file.
        for extensao, conteudo in ((".eml", bruta), (".json", json.dumps(dados).encode("utf-8"))):
            with open(base + extensao + ".tmp", "wb") as arquivo:
                arquivo.write(conteudo)
            os.replace(base + extensao + ".tmp", base + extensao)
        return "250 Message accepted for delivery"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--modo", choices=["simples", "starttls", "implicito"], required=True)
    p.add_argument("--pasta", required=True)
    p.add_argument("--usuario", default="")
    p.add_argument("--senha", default="")
    p.add_argument("--certificado", default="")
    p.add_argument("--chave", default="")
    a = p.parse_args()

    contexto = None
    if a.modo != "simples":
        contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        contexto.load_cert_chain(a.certificado, a.chave)

    def autentica(server, session, envelope, mecanismo, dados):
        aceito = dados.login == a.usuario.encode() and dados.password == a.senha.encode()
        return AuthResult(success=aceito, handled=False, auth_data=dados)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    gravador = Gravador(a.pasta)
    exige_login = bool(a.usuario)

    def protocolo():
        return SMTP(
            gravador,
            hostname="smtp.teste",
            tls_context=contexto if a.modo == "starttls" else None,
            require_starttls=a.modo == "starttls",
            auth_required=exige_login,
            # STARTTLS: login only after the upgrade; implicit TLS is encrypted from the start.
            auth_require_tls=a.modo == "starttls",
            authenticator=autentica if exige_login else None,
            loop=loop,
        )

    ouvinte = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    ouvinte.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ouvinte.bind(("127.0.0.1", 0))
    ouvinte.listen(16)
    servidor = loop.run_until_complete(
        loop.create_server(protocolo, sock=ouvinte, ssl=contexto if a.modo == "implicito" else None))
    print("porta=%d" % ouvinte.getsockname()[1], flush=True)
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    loop.run_forever()
    servidor.close()


if __name__ == "__main__":
    main()
