#pragma once
// A virtual X display for the screenshot tests: Xvfb on a display number it picks itself (a free one), stopped
// with the object.
#include <string>

#include "support/server_process.h"

namespace zel::teste {

class TelaVirtual {
public:
    // Starts Xvfb (one 1024x768 screen, the smallest the windows are made for; 24 bits, no TCP); throws std::runtime_error when it does not come up.
    // log: the file that receives Xvfb's messages.
    explicit TelaVirtual(const std::string& log);
    // ":N", for DISPLAY.
    const std::string& Nome() const { return nome_; }

private:
    ProcessoServidor xvfb_;
    std::string nome_;
};

}  // namespace zel::teste
