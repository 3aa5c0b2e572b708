#!/usr/bin/python3
"""FTP server for the tests: pyftpdlib on 127.0.0.1, one user, faults chosen at run time.

Prints "porta=N" once it listens. Serves --raiz to --usuario/--senha (every permission); more logins can be given
as extra --login usuario:senha pairs, split at the last ":" (proxy login tests). Each command received is appended
to --pasta/comandos.log (the argument of PASS is never written). Faults are read before each command from
--pasta/falhas.json, a JSON object with any of:
  "sem_mlsd": true            FEAT does not announce MLST and MLSD is answered with 500
  "estilo_lista": "windows"   LIST answers in the Windows/IIS style
  "linhas_extras": [str]      lines added at the end of every LIST and MLSD answer
  "resposta_envio": {"codigo": 451, "vezes": 1}
                              STOR and APPE answered with this code, that many times
  "queda_envio": {"bytes": N, "vezes": 1}
                              the control and data connections of STOR or APPE are closed once N bytes arrived
  "recusa_exclusao": {"vezes": 1}
                              DELE answered with 550, that many times (the file stays)
  "dados_lentos": N           data connections opened meanwhile send N bytes a second (listings, downloads)
  "retr_sem_fim": true        RETR sends bytes without end, whatever the file holds (and SIZE is refused)
  "recusa_renomear": true     RNFR answered with 550
  "lista_apos_renomear": true LIST, MLSD and NLST answered with 451 on a connection that has sent RNTO
  "resposta_lenta": {"comando": "CWD", "segundos": N}
                              that command is answered only N seconds later
  "resposta_envio_lenta": {"segundos": N, "vezes": 1}
                              STOR and APPE store the file whole but answer only N seconds later, that many times
Counted faults are decremented in the file as they are used. Stops on SIGTERM or when its parent goes away.
"""
import argparse
import json
import os
import signal
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

PASTA = None


def arquivo_falhas():
    return os.path.join(PASTA, "falhas.json")


def le_falhas():
    try:
        with open(arquivo_falhas(), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def consome(chave):
    """The counted fault under chave, decremented in the file; None when there is none left."""
    falhas = le_falhas()
    falha = falhas.get(chave)
    if not falha or falha.get("vezes", 0) <= 0:
        return None
    falha["vezes"] -= 1
    temporario = arquivo_falhas() + ".tmp"
    with open(temporario, "w", encoding="utf-8") as f:
        json.dump(falhas, f)
    os.replace(temporario, arquivo_falhas())
    return falha


class Sistema(AbstractedFS):
    def format_list(self, basedir, listing, ignore_err=True):
        falhas = le_falhas()
        if falhas.get("estilo_lista") == "windows":
            yield from self._formato_windows(basedir, listing)
        else:
            yield from super().format_list(basedir, listing, ignore_err)
        for linha in falhas.get("linhas_extras", []):
            yield (linha + "\r\n").encode("utf-8", "surrogateescape")

    def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
        yield from super().format_mlsx(basedir, listing, perms, facts, ignore_err)
        for linha in le_falhas().get("linhas_extras", []):
            yield (linha + "\r\n").encode("utf-8", "surrogateescape")

    def _formato_windows(self, basedir, listing):
        for nome in listing:
            caminho = os.path.join(basedir, nome)
            try:
                st = os.lstat(caminho)
            except OSError:
                continue
            quando = time.strftime("%m-%d-%y  %I:%M%p", time.gmtime(st.st_mtime))
            if os.path.isdir(caminho):
                linha = "%s       <DIR>          %s" % (quando, nome)
            else:
                linha = "%s %20d %s" % (quando, st.st_size, nome)
            yield (linha + "\r\n").encode("utf-8", "surrogateescape")


class CanalDados(DTPHandler):
    limite_queda = 0

    def handle_read(self):
        super().handle_read()
        if CanalDados.limite_queda and self.tot_bytes_received >= CanalDados.limite_queda:
            CanalDados.limite_queda = 0
            if self.file_obj is not None:
                self.file_obj.flush()
            canal = self.cmd_channel
            self.close()
            canal.close()

    handle_read_event = handle_read


def canal_lento(bytes_por_segundo):
    """A data channel class that sends at most this many bytes a second."""
    return type("CanalLento", (ThrottledDTPHandler,), {"write_limit": bytes_por_segundo})


class ProdutorSemFim:
    """Bytes for a data channel, without end."""

    def more(self):
        return b"x" * 65536


class Atendente(FTPHandler):
    dtp_handler = CanalDados
    abstracted_fs = Sistema
    renomeou = False  # this connection has sent RNTO
    enviando = False  # the transfer under way is a STOR or APPE

    def respond(self, resp, *args, **kwargs):
        if self.enviando and resp.startswith("226"):
            self.enviando = False
            falha = consome("resposta_envio_lenta")
            if falha:
                self.ioloop.call_later(float(falha["segundos"]), self._responde_se_aberto, resp, args, kwargs)
                return
        super().respond(resp, *args, **kwargs)

    def _responde_se_aberto(self, resp, args, kwargs):
        if self.connected:
            super().respond(resp, *args, **kwargs)

    def ftp_RETR(self, file):
        if le_falhas().get("retr_sem_fim"):
            self.push_dtp_data(ProdutorSemFim(), isproducer=True, cmd="RETR")
            return file
        return super().ftp_RETR(file)

    def pre_process_command(self, line, cmd, arg):
        registro = cmd if cmd == "PASS" else line
        with open(os.path.join(PASTA, "comandos.log"), "a", encoding="utf-8", errors="surrogateescape") as f:
            f.write(registro + "\n")
        falhas = le_falhas()
        if cmd == "MLSD" and falhas.get("sem_mlsd"):
            self.respond('500 Command "MLSD" not understood.')
            return
        if cmd == "DELE" and self.authenticated and consome("recusa_exclusao"):
            self.respond("550 Permission denied.")
            return
        lenta = falhas.get("resposta_lenta")
        if lenta and cmd == lenta.get("comando") and self.authenticated:
            self.ioloop.call_later(float(lenta.get("segundos", 0)), self._processa_se_aberto, line, cmd, arg)
            return
        if cmd == "SIZE" and falhas.get("retr_sem_fim"):
            self.respond("502 SIZE not implemented.")
            return
        if cmd == "RNFR" and falhas.get("recusa_renomear"):
            self.respond("550 Rename not allowed.")
            return
        if cmd == "RNTO" and self.authenticated:
            self.renomeou = True
        if cmd in ("LIST", "MLSD", "NLST") and falhas.get("lista_apos_renomear") and self.renomeou:
            self.respond("451 Listing aborted.")
            return
        if cmd in ("PASV", "EPSV", "PORT", "EPRT"):
            lentos = int(falhas.get("dados_lentos", 0))
            self.dtp_handler = canal_lento(lentos) if lentos else CanalDados
        if cmd in ("STOR", "APPE") and self.authenticated:
            self.enviando = True
            falha = consome("resposta_envio")
            if falha:
                codigo = int(falha["codigo"])
                textos = {451: "Requested action aborted: local error in processing.",
                          552: "Requested file action aborted: exceeded storage allocation.",
                          550: "Requested action not taken: file unavailable."}
                self.respond("%d %s" % (codigo, textos.get(codigo, "Falha de teste.")))
                return
            falha = consome("queda_envio")
            CanalDados.limite_queda = int(falha["bytes"]) if falha else 0
        super().pre_process_command(line, cmd, arg)

    def _processa_se_aberto(self, line, cmd, arg):
        if self.connected:
            super().pre_process_command(line, cmd, arg)

    def ftp_FEAT(self, line):
        if not le_falhas().get("sem_mlsd"):
            return super().ftp_FEAT(line)
        originais = self.proto_cmds
        self.proto_cmds = {k: v for k, v in originais.items() if k not in ("MLST", "MLSD")}
        try:
            return super().ftp_FEAT(line)
        finally:
            self.proto_cmds = originais


def main():
    global PASTA
    p = argparse.ArgumentParser()
    p.add_argument("--raiz", required=True)
    p.add_argument("--pasta", required=True)
    p.add_argument("--usuario", required=True)
    p.add_argument("--senha", required=True)
    p.add_argument("--login", action="append", default=[])
    a = p.parse_args()
    PASTA = a.pasta

    autorizador = DummyAuthorizer()
    autorizador.add_user(a.usuario, a.senha, a.raiz, perm="elradfmwMT")
    for par in a.login:
        usuario, _, senha = par.rpartition(":")
        autorizador.add_user(usuario, senha, a.raiz, perm="elradfmwMT")
    Atendente.authorizer = autorizador
    Atendente.banner = "Servidor FTP de teste."
    Atendente.timeout = 120
    Atendente.auth_failed_timeout = 0.1

    servidor = FTPServer(("127.0.0.1", 0), Atendente)
    servidor.max_cons = 64
    porta = servidor.socket.getsockname()[1]
    print("porta=%d" % porta, flush=True)

    pai = os.getppid()

    def vigia():
        if os.getppid() != pai:
            os._exit(0)
        servidor.ioloop.call_later(1.0, vigia)

    servidor.ioloop.call_later(1.0, vigia)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    servidor.serve_forever(handle_exit=False)


if __name__ == "__main__":
    sys.exit(main())
