#pragma once
// Starting the other programs without waiting for them: a seam the tests replace with a recorder.
#include <string>
#include <vector>

namespace zel {

class LancadorProcessos {
public:
    virtual ~LancadorProcessos() = default;
    // Starts argv[0] (an absolute path) with the arguments as given, not awaited. Throws std::runtime_error when the
    // program cannot be started.
    virtual void Inicia(const std::vector<std::string>& argv) = 0;
};

// Through IniciaProcesso: argv vector, never a shell.
class LancadorReal : public LancadorProcessos {
public:
    void Inicia(const std::vector<std::string>& argv) override;
};

}  // namespace zel
