#pragma once
// A temporary folder, a run context over it (fixed clock, recorded waits, the build's archiver) and helpers to
// read the archives the runner writes.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "shared/data_module.h"
#include "support/archives.h"
#include "support/test_files.h"
#include "support/temp_folder.h"
#include "support/test_doubles.h"
#include "task_runner/contexto_execucao.h"
#include "task_runner/painel_execucao.h"

namespace zel::teste {

class ArquivosTeste : public ::testing::Test {
protected:
    // The clock's time, as the run log writes it.
    static constexpr const char* kDataHora = "16/12/2025 09:30:00";

    void SetUp() override;
    void TearDown() override;

    // The temporary folder (no trailing "/") and a path below it.
    const std::string& Raiz() const { return raiz_; }
    std::string Caminho(const std::string& relativo) const { return raiz_ + "/" + relativo; }

    // Points the context at another program folder (for example one without the archiver).
    void UsaPastaPrograma(const std::string& pasta) { contexto_->pastaPrograma = pasta; }

    ContextoExecucao& Contexto() { return *contexto_; }
    PainelExecucao& Painel() { return painel_; }
    const std::vector<std::string>& Linhas() const { return painel_.Linhas(); }
    // A phase line: five blanks, the fixed date and time, " - " and the text.
    static std::string LinhaFase(const std::string& texto);

    static bool Existe(const std::string& caminho);

    // The listing of zipinfo with these options (for example "-v" or "-T").
    static std::string ZipInfo(const std::string& arquivo, const std::string& opcoes);
    // A path without its leading "/", as the archive stores full paths.
    static std::string SemRaiz(const std::string& caminho) { return caminho.substr(1); }

    PastaTemporaria pasta_{"zel_arquivos_"};
    std::string raiz_ = pasta_.Raiz();
    RelogioTeste relogio_{HoraLocal(2025, 12, 16, 9, 30, 0)};
    EsperaGravada espera_;
    PainelExecucao painel_{&relogio_};
    std::unique_ptr<TDMConexao> dm_;
    std::unique_ptr<ContextoExecucao> contexto_;
};

}  // namespace zel::teste
