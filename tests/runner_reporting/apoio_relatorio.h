#pragma once
// What the reporting tests share: a fixed clock, a recording sleeper, a temporary folder and a run context.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/seams.h"
#include "shared/data_module.h"
#include "task_runner/contexto_execucao.h"
#include "task_runner/painel_execucao.h"

namespace zel::teste {

// 05/03/2024 14:07:09, local time.
class RelogioFixo : public Relogio {
public:
    RelogioFixo() {
        std::tm tm{};
        tm.tm_year = 2024 - 1900;
        tm.tm_mon = 2;
        tm.tm_mday = 5;
        tm.tm_hour = 14;
        tm.tm_min = 7;
        tm.tm_sec = 9;
        tm.tm_isdst = -1;
        agora_ = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    }
    std::chrono::system_clock::time_point Agora() const override { return agora_; }

private:
    std::chrono::system_clock::time_point agora_;
};

class EsperaGravada : public Espera {
public:
    void Dorme(std::chrono::milliseconds tempo) override { tempos.push_back(tempo.count()); }
    std::vector<long long> tempos;
};

class PastaTemporariaTeste {
public:
    PastaTemporariaTeste() {
        std::string modelo = "/tmp/zel_relatorio_XXXXXX";
        if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp falhou");
        caminho_ = modelo + "/";
    }
    ~PastaTemporariaTeste() {
        std::error_code erro;
        std::filesystem::remove_all(caminho_, erro);
    }
    const std::string& Caminho() const { return caminho_; }

private:
    std::string caminho_;
};

inline constexpr const char* kSenhaBanco = "senha-de-teste";
inline constexpr const char* kIdComputador = "4242";

// A run context over a program folder (databases only when the test makes them).
struct ContextoTeste {
    explicit ContextoTeste(const std::string& pasta)
        : painel(&relogio),
          dm(pasta, kSenhaBanco, std::string(kIdComputador)),
          contexto{painel, dm, espera, relogio, pasta, kSenhaBanco, {}} {}

    RelogioFixo relogio;
    EsperaGravada espera;
    PainelExecucao painel;
    TDMConexao dm;
    ContextoExecucao contexto;
};

}  // namespace zel::teste
