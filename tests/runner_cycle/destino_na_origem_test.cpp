// A local destination inside a file source: three whole runs of every kind, with the archives of this task and of
// another one lying in the source, and the newest archive holding the source's files and never an archive.
#include <gtest/gtest.h>

#include <filesystem>

#include "ciclo_fixture.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

using Arquivos = std::set<std::string>;

class DestinoNaOrigemTeste : public CicloTeste, public ::testing::WithParamInterface<int> {
protected:
    // The files of an archive below the source folder, relative to it, and every stored name ending in ".rar".
    static void Le(const std::string& arquivo, const std::string& fonte, Arquivos& daFonte, Arquivos& rars) {
        const std::string marca = fonte.substr(1) + "/";
        for (const std::string& nome : NomesNoZip(arquivo)) {
            if (nome.size() >= 4 && nome.compare(nome.size() - 4, 4, ".rar") == 0) rars.insert(nome);
            const size_t pos = nome.find(marca);
            if (nome.back() != '/' && pos != std::string::npos) daFonte.insert(nome.substr(pos + marca.size()));
        }
    }
};

TEST_P(DestinoNaOrigemTeste, OArquivoNovoNuncaGuardaOsArquivosEntregues) {
    const int tipo = GetParam();
    struct Caso {
        const char* nome;
        const char* origem;   // below the source folder Docs ("" is Docs itself, typed without a mask)
        const char* destino;  // likewise; typed through a link to it when porLigacao
        bool porLigacao;
        // Where the other task delivers: in Docs (typed through a link when porLigacao) or, when "", outside it,
        // with a symbolic and a hard link to its newest archive in Docs.
        const char* outra;
    };
    const std::vector<Caso> casos = {
        {"abaixo da pasta sem máscara", "", "/bk", false, "/outra"},
        {"abaixo da pasta com máscara", "/*.*", "/bk", false, "/outra"},
        {"a própria pasta", "/*.*", "", false, "/outra"},
        {"destinos por ligações", "", "/bk", true, "/outra"},
        {"ligações para o arquivo da outra tarefa", "/*.*", "/bk", false, ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::string("tipo ") + std::to_string(tipo) + ": " + caso.nome);
        const std::string pasta = Caminho(std::string("casos/") + caso.nome);
        const std::string docs = pasta + "/Docs";
        EscreveArquivo(docs + "/a.txt", "a1");
        EscreveArquivo(docs + "/sub/b.txt", "b1");
        DefineModificacao(docs + "/a.txt", 0);
        DefineModificacao(docs + "/sub/b.txt", 0);
        fs::create_directories(docs + caso.destino);
        EscreveArquivo(pasta + "/outra_fonte/x.txt", "x");
        const std::string outraEntrega = *caso.outra ? docs + caso.outra : pasta + "/fora";
        fs::create_directories(outraEntrega);
        // A link beside Docs, to a folder inside it.
        const auto ligacao = [&](const std::string& nome, const std::string& alvo) {
            if (!caso.porLigacao) return alvo;
            fs::create_directory_symlink(alvo, pasta + "/" + nome);
            return pasta + "/" + nome;
        };

        const int tarefa = InsereTarefa("Docs", tipo, 3);
        InsereOrigem(tarefa, docs + caso.origem);
        InsereDestino(tarefa, ligacao("ate_bk", docs + caso.destino));
        // Another task whose archives land in the source too, or are linked from it.
        const int outra = InsereTarefa("Outra", 0, 3);
        InsereOrigem(outra, pasta + "/outra_fonte");
        InsereDestino(outra, ligacao("ate_outra", outraEntrega));

        for (int execucao = 1; execucao <= 3; ++execucao) {
            SCOPED_TRACE("execução " + std::to_string(execucao));
            if (execucao > 1) {
                EscreveArquivo(docs + "/a.txt", "a" + std::to_string(execucao));
                DefineModificacao(docs + "/a.txt", 10 * execucao);
            }
            ASSERT_EQ(RodaTarefa(outra), 0) << Painel().TextoLog();
            if (!*caso.outra) {
                // Other names, so only what they are tells them.
                fs::remove(docs + "/atalho.zip");
                fs::remove(docs + "/copia_fisica.dat");
                fs::create_symlink(UltimaCopiaLocal(outra), docs + "/atalho.zip");
                fs::create_hard_link(UltimaCopiaLocal(outra), docs + "/copia_fisica.dat");
            }
            ASSERT_EQ(RodaTarefa(tarefa), 0) << Painel().TextoLog();
            // The list handed to the archiver goes with the run.
            for (const auto& entrada : fs::directory_iterator(Raiz()))
                EXPECT_NE(entrada.path().extension(), ".entregues") << entrada.path();

            Arquivos daFonte, rars;
            Le(UltimaCopiaLocal(tarefa), docs, daFonte, rars);
            EXPECT_EQ(rars, Arquivos{});
            // Incremental and differential links hold the changed file only.
            const bool elo = execucao > 1 && (tipo == 1 || tipo == 2);
            EXPECT_EQ(daFonte, elo ? Arquivos{"a.txt"} : (Arquivos{"a.txt", "sub/b.txt"}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tipos, DestinoNaOrigemTeste, ::testing::Values(0, 1, 2, 3));

}  // namespace
}  // namespace zel::teste
