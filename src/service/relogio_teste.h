#pragma once
// The clock of the hidden option --relogio-teste: starts at a given local time and runs at real speed.
#include <chrono>
#include <optional>
#include <string>

#include "platform/seams.h"

namespace zel {

// "yyyy-mm-dd hh:nn:ss" in local time; empty when the text is not one.
std::optional<std::chrono::system_clock::time_point> LeDataHoraLocal(const std::string& texto);

class RelogioDeslocado : public Relogio {
public:
    explicit RelogioDeslocado(std::chrono::system_clock::time_point inicio)
        : inicio_(inicio), base_(std::chrono::steady_clock::now()) {}
    std::chrono::system_clock::time_point Agora() const override {
        return inicio_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::steady_clock::now() - base_);
    }

private:
    std::chrono::system_clock::time_point inicio_;
    std::chrono::steady_clock::time_point base_;
};

}  // namespace zel
