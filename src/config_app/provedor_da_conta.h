#pragma once
// The cloud provider of one stored account of this computer, for the configuration program's pickers and tests.
// The account's credentials are read from the database by the account's key on the worker that uses the provider
// (never from a widget), and a token the provider renews goes back into the account's row (a change the program's
// end waits for, even in a work it leaves).
#include <memory>
#include <string>

#include "cloud/provedor_nuvem.h"
#include "shared/settings.h"

namespace zel {

class Conexao;
class TDMConexao;

class ProvedorDaConta {
public:
    // fabrica: the tests' own factory, or null for the real providers (it must outlive this object).
    ProvedorDaConta(TDMConexao& modulo, AjustesInstalacao ajustes, std::string pastaPrograma, Nuvem nuvem,
                    int idConta, const FabricaNuvem* fabrica = nullptr);
    ~ProvedorDaConta();

    // On a worker: the provider, made at the first call. Throws std::runtime_error when the account is not among
    // this computer's accounts, and what the database throws.
    ProvedorNuvem& Provedor();

private:
    TDMConexao& modulo_;
    AjustesInstalacao ajustes_;
    std::string pastaPrograma_;
    std::string computador_;
    Nuvem nuvem_;
    int idConta_;
    const FabricaNuvem* fabrica_;
    std::unique_ptr<Espera> espera_;
    std::unique_ptr<AmbienteNuvem> ambiente_;
    std::shared_ptr<Conexao> banco_;
    std::unique_ptr<ProvedorNuvem> provedor_;
};

}  // namespace zel
