#pragma once
// What the reporting tests share: a run context with a fixed clock and a recording sleeper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/data_module.h"
#include "support/installation.h"
#include "support/temp_folder.h"
#include "support/test_doubles.h"
#include "task_runner/contexto_execucao.h"
#include "task_runner/painel_execucao.h"

namespace zel::teste {

inline constexpr const char* kSenhaBanco = kSenhaTeste;
inline constexpr const char* kIdComputador = "4242";

// A run context over a program folder (databases only when the test makes them).
struct ContextoTeste {
    explicit ContextoTeste(const std::string& pasta)
        : painel(&relogio),
          dm(pasta, kSenhaBanco, std::string(kIdComputador)),
          contexto{painel, dm, espera, relogio, pasta, kSenhaBanco, {}} {}

    // The run-log lines after the first n.
    std::vector<std::string> LinhasDepois(size_t n) const {
        const auto& linhas = painel.Linhas();
        return {linhas.begin() + static_cast<long>(n), linhas.end()};
    }

    RelogioTeste relogio{HoraLocal(2024, 3, 5, 14, 7, 9)};
    EsperaGravada espera;
    PainelExecucao painel;
    TDMConexao dm;
    ContextoExecucao contexto;
};

}  // namespace zel::teste
