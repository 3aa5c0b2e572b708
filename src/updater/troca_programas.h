#pragma once
// Putting new files in place in the program folder, each by one rename, and putting every replaced file back.
#include <string>
#include <vector>

namespace zel {

class TrocaProgramas {
public:
    // Descriptors of the program folder, of the folder that holds the new files and of the (empty) folder that
    // keeps the replaced ones; all on the same file system. The caller keeps them open.
    TrocaProgramas(int pasta, int novos, int anteriores) : pasta_(pasta), novos_(novos), anteriores_(anteriores) {}

    // Keeps the current file `nome` (a second name for it in the kept folder, so a process that runs it keeps
    // its file) and renames the new one over it, with the current file's owner and mode. False with erro.
    bool Troca(const std::string& nome, std::string& erro);
    // Keeps a copy of the file `nome` of the program folder as it is now (or that it is missing), for Reverte.
    bool GuardaCopia(const std::string& nome, std::string& erro);
    // Puts back every kept file and removes every file that was not there, last change first. Returns one line
    // for each file that could not be put back (empty: all restored).
    std::vector<std::string> Reverte();

    bool Mudou() const { return !mudancas_.empty(); }

private:
    struct Mudanca {
        std::string nome;
        bool existia;
    };
    int pasta_, novos_, anteriores_;
    std::vector<Mudanca> mudancas_;
};

}  // namespace zel
