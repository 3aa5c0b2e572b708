// rar: adds files and folders to a ZIP archive under the archiver command line the runner builds.
// Exit status: 0 done, 1 done with files that could not be opened, 2 fatal (nothing written).
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "archiver/archive.h"
#include "archiver/collect.h"
#include "archiver/options.h"
#include "archiver/output.h"

using namespace zel::arquivador;

int main(int argc, char** argv) {
    umask(077);  // archives are private, whoever started us
    // A closed output pipe or a file-size limit must fail a write, not kill us in the middle of one.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // A line per file added: into a pipe, in large writes.
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);

    Saida saida;
    try {
        const Opcoes opcoes = LeOpcoes(std::vector<std::string>(argv + 1, argv + argc));
        saida = Saida(opcoes.log);
        struct stat info {};
        const bool existe = stat(opcoes.arquivo.c_str(), &info) == 0;
        saida.Linha((existe ? "Updating archive " : "Creating archive ") + opcoes.arquivo);

        const ListaEntradas entradas = ColetaItens(opcoes, saida);
        if (entradas.empty() && saida.avisos() == 0) throw ErroFatal("No files to add");
        if (!GravaArquivo(opcoes, entradas, saida)) return 2;
    } catch (const std::exception& erro) {
        saida.Erro(erro.what());
        return 2;
    }
    saida.Linha("Done");
    return saida.avisos() > 0 ? 1 : 0;
}
