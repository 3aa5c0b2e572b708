#pragma once
// Putting new files in place in the program folder, each by one rename, and putting every replaced file back.
// A replaced program stays beside the programs as <nome>.old, so a person can go back to it by hand; the <nome>.old
// of an earlier update goes first.
#include <string>
#include <vector>

namespace zel {

class TrocaProgramas {
public:
    // Descriptors of the program folder, of the folder that holds the new files and of the (empty) folder that
    // keeps what a revert puts back; all on the same file system. The caller keeps them open.
    TrocaProgramas(int pasta, int novos, int anteriores) : pasta_(pasta), novos_(novos), anteriores_(anteriores) {}

    // Takes <nome>.old out of the program folder (into the kept folder, for Reverte); none there is fine.
    bool TiraAntigo(const std::string& nome, std::string& erro);
    // TiraAntigo, then keeps the current file `nome` as <nome>.old (a second name for it, so a process that runs
    // it keeps its file) and renames the new one over it, with the current file's owner and mode. False with erro.
    bool Troca(const std::string& nome, std::string& erro);
    // Keeps a copy of the file `nome` of the program folder as it is now (or that it is missing), for Reverte.
    bool GuardaCopia(const std::string& nome, std::string& erro);
    // Puts back every kept file and removes every file that was not there, last change first: the program folder
    // is as it was, earlier .old files included. Returns one line for each file that could not be put back (empty:
    // all restored); what could not be put back stays where it was kept.
    std::vector<std::string> Reverte();

private:
    enum class Mudanca { Substituido, Novo, CopiaGuardada, CopiaDeAusente, AntigoTirado };
    struct Registro {
        std::string nome;
        Mudanca mudanca;
    };
    int pasta_, novos_, anteriores_;
    std::vector<Registro> mudancas_;
};

}  // namespace zel
