#pragma once
// Command line: rar a [switches] <archive> <item>... [-logF=<file>], or rar t <archive> (test).
// -x<path>: that file, or that folder with everything in it, is left out wherever the items reach it (also through
// a link or another path). -x@<list>: the delivered archives of the list (ArquivosProprios::ListaCopias) are left
// out too; each is looked up only when the walk meets a file that can be it, and only on the mounts of the items,
// of the list's used paths and of the file met.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/arquivos_proprios.h"

namespace zel::arquivador {

struct Opcoes {
    bool testa = false;         // t: the archive is tested, nothing is written
    bool recursivo = false;     // -r
    bool semCaminhos = false;   // -ep
    bool criptografa = false;   // -p (password from ZEL_RAR_SENHA)
    std::string senha;
    std::string prefixo;        // -ap<prefix>, without leading or trailing "/"
    int nivel = 3;              // -m0..-m5
    std::string arquivo;
    std::vector<std::string> itens;
    std::string log;            // -logF=<file>
    std::vector<std::string> excluidos;  // -x<path>
    std::vector<std::string> listas;     // -x@<list>
    // The calls that follow a listed archive's path on disk; empty: the system's (tests see which paths are touched).
    ConsultaCaminho consulta;
    // The mount table that tells on which mount each path lies; empty: /proc/self/mountinfo, read once.
    std::function<std::string()> leMountinfo;
    // ZEL_RAR_TRANSITORIO=1: the archive is a work file that is copied elsewhere and deleted (a run's archive): a
    // new one is not flushed to disk, since a copy of it is what must last.
    bool transitorio = false;
};

// A fault that ends the run without writing the archive (exit status 2).
struct ErroFatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads argv; throws ErroFatal on a bad command line or a missing password.
Opcoes LeOpcoes(const std::vector<std::string>& argumentos);

}  // namespace zel::arquivador
