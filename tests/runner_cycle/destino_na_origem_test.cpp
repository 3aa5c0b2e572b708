// A local destination inside a file source: three whole runs of every kind, with the archives of this task and of
// another one lying in the source, and the newest archive holding the source's files and never an archive.
#include <gtest/gtest.h>

#include <filesystem>

#include "ciclo_fixture.h"
#include "task_runner/executa_tarefa.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

using Arquivos = std::set<std::string>;

class DestinoNaOrigemTeste : public CicloTeste, public ::testing::WithParamInterface<int> {
protected:
    // One run of a task, as a new runner process makes it.
    int Roda(int tarefa) {
        relogio_.Avanca(std::chrono::minutes(10));
        Painel().LimpaLog();
        DadosTarefa dados = Dados(tarefa);
        ListaArquivosTemp lista;
        return ExecutaTarefaTask(Contexto(), dados, lista);
    }

    // The archive that the task's last run left at its destination.
    std::string UltimoArquivo(int tarefa) {
        const ResultadoConsulta r = banco_.Consulta(
            "select d.destino, a.nomearquivobkp from tb_tarefas_arquivos a join tb_tarefas_destinos_p d "
            "on d.id_tarefa_destino_p = a.id_tarefa_destino_p where a.id_tarefa = ? order by a.id_tarefa_arquivo",
            {tarefa});
        if (r.linhas.empty()) return "";
        return r.linhas.back()[0].AsString() + "/" + r.linhas.back()[1].AsString();
    }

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
        const char* destino;  // likewise
    };
    const std::vector<Caso> casos = {
        {"abaixo da pasta sem máscara", "", "/bk"},
        {"abaixo da pasta com máscara", "/*.*", "/bk"},
        {"a própria pasta", "/*.*", ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::string("tipo ") + std::to_string(tipo) + ": " + caso.nome);
        const std::string docs = Caminho(std::string("casos/") + caso.nome + "/Docs");
        EscreveArquivo(docs + "/a.txt", "a1");
        EscreveArquivo(docs + "/sub/b.txt", "b1");
        DefineModificacao(docs + "/a.txt", 0);
        DefineModificacao(docs + "/sub/b.txt", 0);
        fs::create_directories(docs + caso.destino);
        fs::create_directories(docs + "/outra");
        EscreveArquivo(Caminho(std::string("casos/") + caso.nome + "/outra_fonte/x.txt"), "x");

        const int tarefa = InsereTarefa("Docs", tipo, 3);
        InsereOrigem(tarefa, docs + caso.origem);
        InsereDestino(tarefa, docs + caso.destino);
        // Another task whose archives land in the source too.
        const int outra = InsereTarefa("Outra", 0, 3);
        InsereOrigem(outra, Caminho(std::string("casos/") + caso.nome + "/outra_fonte"));
        InsereDestino(outra, docs + "/outra");

        for (int execucao = 1; execucao <= 3; ++execucao) {
            SCOPED_TRACE("execução " + std::to_string(execucao));
            if (execucao > 1) {
                EscreveArquivo(docs + "/a.txt", "a" + std::to_string(execucao));
                DefineModificacao(docs + "/a.txt", 10 * execucao);
            }
            ASSERT_EQ(Roda(outra), 0) << Painel().TextoLog();
            ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();

            Arquivos daFonte, rars;
            Le(UltimoArquivo(tarefa), docs, daFonte, rars);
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
