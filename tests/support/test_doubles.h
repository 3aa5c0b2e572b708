#pragma once
// The clock, sleepers and process launchers that tests hand to the code instead of the real ones, and local times
// to set them to.
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/seams.h"

namespace zel::teste {

// A local date and time (the zone of the test process).
std::chrono::system_clock::time_point HoraLocal(int ano, int mes, int dia, int hora, int minuto, int segundo,
                                                int milissegundos = 0);

// Shows what the test sets in agora; Avanca moves it on.
class RelogioTeste : public Relogio {
public:
    RelogioTeste() = default;
    explicit RelogioTeste(std::chrono::system_clock::time_point momento) : agora(momento) {}
    std::chrono::system_clock::time_point Agora() const override { return agora; }
    void Avanca(std::chrono::system_clock::duration tempo) { agora += tempo; }

    std::chrono::system_clock::time_point agora{};
};

// Never sleeps.
class SemEspera : public Espera {
public:
    void Dorme(std::chrono::milliseconds) override {}
};

// Never sleeps; keeps every wait asked for, in order.
class EsperaGravada : public Espera {
public:
    void Dorme(std::chrono::milliseconds tempo) override { esperas.push_back(tempo); }
    // The waits in milliseconds.
    std::vector<long long> Milissegundos() const;

    std::vector<std::chrono::milliseconds> esperas;
};

// Keeps every command line it is asked to start, starting nothing.
class LancadorGravado : public LancadorProcessos {
public:
    void Inicia(const std::vector<std::string>& argv) override { chamadas.push_back(argv); }
    std::vector<std::vector<std::string>> chamadas;
};

// Keeps every command line and fails to start it.
class LancadorFalho : public LancadorProcessos {
public:
    explicit LancadorFalho(std::string mensagem) : mensagem_(std::move(mensagem)) {}
    void Inicia(const std::vector<std::string>& argv) override {
        chamadas.push_back(argv);
        throw std::runtime_error(mensagem_);
    }
    std::vector<std::vector<std::string>> chamadas;

private:
    std::string mensagem_;
};

}  // namespace zel::teste
