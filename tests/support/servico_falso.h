#pragma once
// A service manager in memory for the tests; thread-safe, as the windows call it from workers.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/controle_servico.h"

namespace zel::teste {

class ServicoFalso : public ServiceControl {
public:
    int Estado() override;
    std::string Conta() override;
    ResultadoServico Inicia() override;
    ResultadoServico Para() override;
    ResultadoServico Instala(const std::string& usuario) override;
    ResultadoServico Remove() override;

    void Define(int estado, const std::string& conta = "LocalSystem");
    std::vector<std::string> Comandos() const;
    // Stop leaves the service "stopping" for this many state reads.
    int leiturasParando = 0;
    bool falhaInicio = false;
    // The next this many starts fail (after falhaInicio).
    int iniciosQueFalham = 0;
    bool falhaParada = false;
    // Called (under no lock) when a start or a stop succeeds: a test looks at the program folder there.
    std::function<void()> aoIniciar;
    std::function<void()> aoParar;

private:
    mutable std::mutex mutex_;
    int estado_ = kServicoNaoInstalado;
    std::string conta_;
    int parando_ = 0;
    std::vector<std::string> comandos_;
};

}  // namespace zel::teste
