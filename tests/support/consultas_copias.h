#pragma once
// The look-up of kept copies as tests see it: a made-up mount table, and every call on disk recorded.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shared/arquivos_proprios.h"

namespace zel::teste {

// A mount table (the text of /proc/self/mountinfo): "/" on a device that no file reports (as btrfs gives), and a
// mount of its own for each (mount point, type). The mount IDs are far from any the kernel hands out, so a file's
// real mount ID is never taken for one of them.
std::string MontagensDeTeste(const std::vector<std::pair<std::string, std::string>>& montagens);

// Makes each call for real and records it: "lstat <path>", "readlink <path>" or "stat <path>". Safe from several
// threads.
class ChamadasGravadas {
public:
    ConsultaCaminho Consulta();
    void Limpa();
    // The paths of the stat calls: the archives followed to their end, in order.
    std::vector<std::string> Olhadas() const;
    // The calls on pasta or on a path below it.
    std::vector<std::string> Abaixo(const std::string& pasta) const;

private:
    mutable std::mutex trava_;
    std::vector<std::pair<Chamada, std::string>> chamadas_;
};

}  // namespace zel::teste
