/*
 * Plays a service manager with a state, an account and a list of the commands it got, all under
 * one mutex. Tests set the failure switches and counters, let the code under test act through the
 * ServiceControl interface, and read Comandos() to see what was asked and in which order. A stop
 * can take several state reads to finish, so waiting loops can be tried without real time passing.
 */
#include "support/servico_falso.h"

namespace zel::teste {

int ServicoFalso::Estado() {
    std::lock_guard<std::mutex> l(mutex_);
    // Each read counts down. With leiturasParando = 2, the first read after a stop leaves 1 and
    // says stopping, the second reaches 0 and says stopped.
    if (parando_ > 0 && --parando_ == 0) estado_ = kServicoParado;
    return parando_ > 0 ? kServicoParando : estado_;
}

std::string ServicoFalso::Conta() {
    std::lock_guard<std::mutex> l(mutex_);
    return estado_ == kServicoNaoInstalado ? "" : conta_;
}

ResultadoServico ServicoFalso::Inicia() {
    {
        std::lock_guard<std::mutex> l(mutex_);
        // Noted before the checks, so refused starts are in the list too.
        comandos_.push_back(parando_ > 0 ? "start(parando)" : "start");
        if (estado_ == kServicoNaoInstalado) return {false, "Unit ZelBackup3.service not found."};
        if (falhaInicio) return {false, "Job for ZelBackup3.service failed."};
        if (iniciosQueFalham > 0) {
            --iniciosQueFalham;
            return {false, "Job for ZelBackup3.service failed."};
        }
        estado_ = kServicoExecutando;
    }
    // Outside the block above: the mutex is not recursive, and a callback that calls Estado() or
    // Comandos() would deadlock under it.
    if (aoIniciar) aoIniciar();
    return {true, ""};
}

ResultadoServico ServicoFalso::Para() {
    {
        std::lock_guard<std::mutex> l(mutex_);
        comandos_.push_back("stop");
        if (estado_ == kServicoNaoInstalado) return {false, "Unit ZelBackup3.service not loaded."};
        if (falhaParada) return {false, "Job for ZelBackup3.service canceled."};
        // With 0 the service is stopped at once; otherwise estado_ stays as it was until Estado()
        // has counted down.
        parando_ = leiturasParando;
        if (parando_ == 0) estado_ = kServicoParado;
    }
    if (aoParar) aoParar();
    return {true, ""};
}

ResultadoServico ServicoFalso::Instala(const std::string& usuario) {
    std::lock_guard<std::mutex> l(mutex_);
    comandos_.push_back("install " + usuario);
    estado_ = kServicoParado;
    conta_ = usuario.empty() ? "LocalSystem" : usuario;
    return {true, ""};
}

ResultadoServico ServicoFalso::Remove() {
    std::lock_guard<std::mutex> l(mutex_);
    comandos_.push_back("remove");
    estado_ = kServicoNaoInstalado;
    return {true, ""};
}

void ServicoFalso::Define(int estado, const std::string& conta) {
    std::lock_guard<std::mutex> l(mutex_);
    estado_ = estado;
    conta_ = conta;
}

std::vector<std::string> ServicoFalso::Comandos() const {
    std::lock_guard<std::mutex> l(mutex_);
    return comandos_;
}

}  // namespace zel::teste
