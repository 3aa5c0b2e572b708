#pragma once
// Seams that tests replace: the clock and the sleeper.
#include <chrono>
#include <memory>

namespace zel {

class Relogio {
public:
    virtual ~Relogio() = default;
    virtual std::chrono::system_clock::time_point Agora() const = 0;
};

class RelogioSistema : public Relogio {
public:
    std::chrono::system_clock::time_point Agora() const override { return std::chrono::system_clock::now(); }
};

// Fixed waits of the design go through here; the installation's escala_esperas scales them.
class Espera {
public:
    virtual ~Espera() = default;
    virtual void Dorme(std::chrono::milliseconds tempo) = 0;
};

class EsperaReal : public Espera {
public:
    explicit EsperaReal(double escala = 1.0) : escala_(escala) {}
    void Dorme(std::chrono::milliseconds tempo) override;
    double Escala() const { return escala_; }

private:
    double escala_;
};

}  // namespace zel
