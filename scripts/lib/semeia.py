#!/usr/bin/python3
"""Seeds the configuration database of a program folder for the scripts (demo, benchmarks).

    semeia.py PASTA computador
        prints the computer id the programs of PASTA use
    semeia.py PASTA opcoes --dirtemp DIR [--nome-computador NOME] [--compressao N]
        writes this computer's options row (an existing row keeps all but dirtemp)
    semeia.py PASTA tarefa --nome NOME [--id N] [--tipo 0..3] [--manter N] [--origem O]... [--destino D]...
        writes a task (a task of the same name on this computer is replaced) and prints its id

The database password is read from PASTA/zelbackup.conf and reaches sqlcipher on its standard input only.
"""
import argparse
import os
import subprocess
import sys


def id_computador(pasta):
    # SerialHd: the low 32 bits of the file system id of the program folder.
    return str(os.statvfs(pasta).f_fsid & 0xFFFFFFFF)


def senha_banco(pasta):
    with open(os.path.join(pasta, "zelbackup.conf"), encoding="utf-8") as conf:
        for linha in conf:
            chave, igual, valor = linha.partition("=")
            if igual and chave.strip() == "senha_banco":
                return valor.strip()
    sys.exit("zelbackup.conf sem senha_banco")


def texto(valor):
    return "'" + str(valor).replace("'", "''") + "'"


def executa(pasta, sql):
    entrada = "PRAGMA key = %s;\nPRAGMA foreign_keys = ON;\n.bail on\n%s\n" % (texto(senha_banco(pasta)), sql)
    resultado = subprocess.run(["sqlcipher", os.path.join(pasta, "zelbackup.db3")], input=entrada,
                               capture_output=True, text=True)
    if resultado.returncode != 0:
        sys.exit("sqlcipher: " + resultado.stderr.strip())
    return resultado.stdout


def opcoes(pasta, args):
    computador = texto(id_computador(pasta))
    # An existing row keeps its other settings (e-mail, compression, ...); only the folder and name are set.
    executa(pasta, f"""
insert or ignore into tb_opcoes (id_computador, nome_computador, dirtemp, emailsomenteerros, compactacao_compressao,
  compactacao_senha, proxy, proxy_porta, verificarversaoauto, audio, validade_logs)
  values ({computador}, {texto(args.nome_computador) if args.nome_computador is not None else 'NULL'}, {texto(args.dirtemp)}, 'S', {int(args.compressao)}, '',
          'N', 0, 'N', 'N', 90);
update tb_opcoes set dirtemp = {texto(args.dirtemp)} where id_computador = {computador};""")

def tarefa(pasta, args):
    computador = texto(id_computador(pasta))
    nome = texto(args.nome)
    coluna_id, valor_id = ("id_tarefa, ", "%d, " % args.id) if args.id is not None else ("", "")
    sql = [f"delete from tb_tarefas where id_computador = {computador} and nome = {nome};",
           f"""insert into tb_tarefas ({coluna_id}id_computador, nome, status, manter_copias, tipo_backup)
  values ({valor_id}{computador}, {nome}, 'A', {int(args.manter)}, {int(args.tipo)});""",
           "create temp table semeada as select last_insert_rowid() as id;"]
    sql += [f"insert into tb_tarefas_origens (id_tarefa, origem) select id, {texto(o)} from semeada;"
            for o in args.origem]
    sql += [f"insert into tb_tarefas_destinos_p (id_tarefa, destino) select id, {texto(d)} from semeada;"
            for d in args.destino]
    sql.append("select id from semeada;")
    print(executa(pasta, "\n".join(sql)).strip().splitlines()[-1])


def main():
    analisador = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    analisador.add_argument("pasta")
    comandos = analisador.add_subparsers(dest="comando", required=True)
    comandos.add_parser("computador")
    p = comandos.add_parser("opcoes")
    p.add_argument("--dirtemp", required=True)
    p.add_argument("--nome-computador")
    p.add_argument("--compressao", default=3, type=int)
    p = comandos.add_parser("tarefa")
    p.add_argument("--nome", required=True)
    p.add_argument("--id", type=int)
    p.add_argument("--tipo", default=0, type=int, choices=range(4))
    p.add_argument("--manter", default=0, type=int)
    p.add_argument("--origem", action="append", default=[])
    p.add_argument("--destino", action="append", default=[])
    args = analisador.parse_args()
    if args.comando == "computador":
        print(id_computador(args.pasta))
    elif args.comando == "opcoes":
        opcoes(args.pasta, args)
    else:
        tarefa(args.pasta, args)


if __name__ == "__main__":
    main()
