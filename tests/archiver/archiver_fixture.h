#pragma once
// A small tree to archive and helpers to run rar and read what it wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "run_tool.h"
#include "support/test_files.h"
#include "support/temp_folder.h"

namespace zel::teste {

class ArquivadorTeste : public ::testing::Test {
protected:
    // raiz/dados/{a.txt, README, "Relatório Ação.TXT", sub/{dado1.db, C.Txt, vazio/}} and raiz/arq/ (empty).
    void SetUp() override;

    std::string Raiz() const { return raiz_.string(); }
    std::string Caminho(const std::string& relativo) const { return (raiz_ / relativo).string(); }

    // rar with these arguments, started in raiz (or the given folder).
    Execucao Rar(const std::vector<std::string>& argumentos, OpcoesExecucao opcoes = {}) const;
    // Stored names, as unzip lists them.
    std::set<std::string> Nomes(const std::string& arquivo) const;
    // Contents of one stored file.
    std::string Conteudo(const std::string& arquivo, const std::string& nome) const;

    PastaTemporaria pasta_{"arquivador_"};
    std::filesystem::path raiz_;
};

// Lines end with CR LF and the last one is "Done".
::testing::AssertionResult TerminaComDone(const std::string& saida);

}  // namespace zel::teste
