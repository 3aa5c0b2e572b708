/*
 * Turns the argument list into an Opcoes, or throws ErroFatal at the first thing it cannot accept.
 * LeOpcoes handles the command and the positional arguments and passes each switch to LeChave. The
 * password and the work-file flag come from the environment, once the arguments have been read.
 */
#include "archiver/options.h"

#include <cstdlib>

namespace zel::arquivador {

namespace {

bool ComecaCom(const std::string& texto, const std::string& inicio) {
    return texto.compare(0, inicio.size(), inicio) == 0;
}

// Turns "\docs\2024\" into "docs/2024"; a prefix of slashes alone becomes empty.
std::string LimpaPrefixo(std::string prefixo) {
    for (char& c : prefixo)
        if (c == '\\') c = '/';
    while (!prefixo.empty() && prefixo.front() == '/') prefixo.erase(0, 1);
    while (!prefixo.empty() && prefixo.back() == '/') prefixo.pop_back();
    return prefixo;
}

// The order of the tests matters: exact "-p" comes before the "-p" prefix that is refused, and
// "-x@" before "-x", which would otherwise take the list for a path to exclude. The refusal leaves
// arg out of its message, as that would print the password.
void LeChave(const std::string& arg, Opcoes& opcoes) {
    if (arg == "-r") {
        opcoes.recursivo = true;
    } else if (arg == "-ep") {
        opcoes.semCaminhos = true;
    } else if (arg == "-p") {
        opcoes.criptografa = true;
    } else if (ComecaCom(arg, "-p")) {
        // A password on a command line is visible to every user of the machine.
        throw ErroFatal("the password is not accepted on the command line: use -p and ZEL_RAR_SENHA");
    } else if (ComecaCom(arg, "-ap")) {
        opcoes.prefixo = LimpaPrefixo(arg.substr(3));
    } else if (arg.size() == 3 && ComecaCom(arg, "-m") && arg[2] >= '0' && arg[2] <= '5') {
        opcoes.nivel = arg[2] - '0';
    } else if (ComecaCom(arg, "-x@") && arg.size() > 3) {
        opcoes.listas.push_back(arg.substr(3));
    } else if (ComecaCom(arg, "-x") && arg.size() > 2) {
        opcoes.excluidos.push_back(arg.substr(2));
    } else if (ComecaCom(arg, "-logF=") && arg.size() > 6) {
        opcoes.log = arg.substr(6);
    } else {
        throw ErroFatal("unknown switch " + arg);
    }
}

}  // namespace

Opcoes LeOpcoes(const std::vector<std::string>& argumentos) {
    if (argumentos.empty() || (argumentos[0] != "a" && argumentos[0] != "t"))
        throw ErroFatal("usage: rar a [-r] [-ep] [-p] [-ap<prefix>] [-m0..-m5] [-x<path>]... [-x@<list>]... "
                        "<archive> <item>... [-logF=<file>] | rar t <archive>");
    Opcoes opcoes;
    if (argumentos[0] == "t") {
        if (argumentos.size() == 2 && !argumentos[1].empty() && argumentos[1][0] != '-') {
            opcoes.testa = true;
            opcoes.arquivo = argumentos[1];
            return opcoes;
        }
        // After "--" the archive's name may begin with "-".
        if (argumentos.size() == 3 && argumentos[1] == "--" && !argumentos[2].empty()) {
            opcoes.testa = true;
            opcoes.arquivo = argumentos[2];
            return opcoes;
        }
        throw ErroFatal("usage: rar t <archive>");
    }
    // Switches are accepted anywhere until "--", even after the items. A lone "-" counts as a
    // name.
    bool chaves = true;
    for (size_t i = 1; i < argumentos.size(); ++i) {
        const std::string& arg = argumentos[i];
        if (chaves && arg == "--") {
            chaves = false;
        } else if (chaves && arg.size() > 1 && arg[0] == '-') {
            LeChave(arg, opcoes);
        } else if (opcoes.arquivo.empty()) {
            // The first name is the archive and later ones are items, so "a -r x.zip docs" gives
            // arquivo "x.zip" and one item.
            opcoes.arquivo = arg;
        } else {
            opcoes.itens.push_back(arg);
        }
    }
    if (opcoes.arquivo.empty()) throw ErroFatal("no archive name given");
    if (opcoes.itens.empty()) throw ErroFatal("no files to add given");
    if (opcoes.criptografa) {
        const char* senha = std::getenv("ZEL_RAR_SENHA");
        // An empty password is refused here because Pool takes an empty senha to mean no
        // encryption.
        if (senha == nullptr || *senha == '\0') throw ErroFatal("-p given but ZEL_RAR_SENHA is empty");
        opcoes.senha = senha;
    }
    const char* transitorio = std::getenv("ZEL_RAR_TRANSITORIO");
    opcoes.transitorio = transitorio != nullptr && std::string(transitorio) == "1";
    return opcoes;
}

}  // namespace zel::arquivador
