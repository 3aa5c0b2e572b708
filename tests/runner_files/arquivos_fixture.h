#pragma once
// A temporary folder, a run context over it (fixed clock, recorded waits, the build's archiver) and helpers to
// read the archives the runner writes.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/seams.h"
#include "shared/data_module.h"
#include "task_runner/contexto_execucao.h"
#include "task_runner/painel_execucao.h"

namespace zel::teste {

class RelogioFixo : public Relogio {
public:
    std::chrono::system_clock::time_point Agora() const override;
    // The text of Agora() in the run log: "16/12/2025 09:30:00".
    static const char* Texto() { return "16/12/2025 09:30:00"; }
};

class EsperaGravada : public Espera {
public:
    void Dorme(std::chrono::milliseconds tempo) override { esperas.push_back(tempo); }
    std::vector<std::chrono::milliseconds> esperas;
};

class ArquivosTeste : public ::testing::Test {
protected:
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

    // Creates the file (and its folders) with this content.
    static void Escreve(const std::string& caminho, const std::string& conteudo);
    static bool Existe(const std::string& caminho);
    // Sets the modification time to this local date and time.
    static void DefineModificacao(const std::string& caminho, int ano, int mes, int dia, int hora, int minuto,
                                  int segundo);

    // Stored names of a ZIP archive.
    static std::vector<std::string> Nomes(const std::string& arquivo);
    // The listing of zipinfo with these options (for example "-v" or "-T").
    static std::string ZipInfo(const std::string& arquivo, const std::string& opcoes);
    // A path without its leading "/", as the archive stores full paths.
    static std::string SemRaiz(const std::string& caminho) { return caminho.substr(1); }

    // Removes a tree, also one deeper than PATH_MAX.
    static void RemoveArvore(const std::string& caminho);

    std::string raiz_;
    RelogioFixo relogio_;
    EsperaGravada espera_;
    PainelExecucao painel_{&relogio_};
    std::unique_ptr<TDMConexao> dm_;
    std::unique_ptr<ContextoExecucao> contexto_;
};

}  // namespace zel::teste
