// rar: adds files and folders to a ZIP archive under the archiver command line the runner builds, or tests one.
// Exit status: 0 done, 1 done with files that could not be opened, 2 fatal (nothing written, or the test failed).
// Before "Done" it names the archive's entry count ("Archive entries: N"), which the runner checks the archive
// against before delivering it.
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
#include "archiver/verifica.h"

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
        if (opcoes.testa) {
            saida.Linha("Testing archive " + opcoes.arquivo);
            uint64_t total = 0;
            std::string motivo;
            if (!VerificaArquivo(opcoes.arquivo, total, motivo)) throw ErroFatal("Archive damaged: " + motivo);
            saida.Linha("Archive entries: " + std::to_string(total));
            saida.Linha("Done");
            return 0;
        }
        saida = Saida(opcoes.log);
        struct stat info {};
        const bool existe = stat(opcoes.arquivo.c_str(), &info) == 0;
        saida.Linha((existe ? "Updating archive " : "Creating archive ") + opcoes.arquivo);

        const ListaEntradas entradas = ColetaItens(opcoes, saida);
        if (entradas.empty() && saida.avisos() == 0) throw ErroFatal("No files to add");
        if (!GravaArquivo(opcoes, entradas, saida)) return 2;
        uint64_t total = 0;
        if (!EntradasNoArquivo(opcoes.arquivo, total)) throw ErroFatal("Cannot read archive " + opcoes.arquivo);
        saida.Linha("Archive entries: " + std::to_string(total));
    } catch (const std::exception& erro) {
        saida.Erro(erro.what());
        return 2;
    }
    saida.Linha("Done");
    return saida.avisos() > 0 ? 1 : 0;
}
