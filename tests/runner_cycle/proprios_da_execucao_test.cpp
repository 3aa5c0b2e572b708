// What a run leaves out of its archive besides the delivered archives: the work folders of the temporary root, how
// ever the source reaches them; and what it looks at on disk: another task's kept copies only when the walk meets a
// file that can be one, so a destination that stops answering holds no other task's run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>

#include "ciclo_fixture.h"
#include "support/montagem_parada.h"
#include "support/semeador_tarefas.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

using Nomes = std::set<std::string>;

class ProprioDaExecucaoTeste : public CicloTeste {
protected:
    // Every stored name (folders too) below the source folder pasta, relative to it: below its copy in the work
    // tree ("…/arquivos/<pasta>/") for kinds 0 to 2, whose archive keeps the work tree's own path (which may start
    // like pasta); below its own path for kind 3.
    static Nomes Abaixo(int tipo, const std::string& arquivo, const std::string& pasta) {
        const std::string marca = (tipo == 3 ? "" : "/arquivos/") + pasta.substr(1) + "/";
        Nomes nomes;
        for (const std::string& nome : NomesNoZip(arquivo)) {
            const size_t pos = tipo == 3 ? (nome.compare(0, marca.size(), marca) == 0 ? 0 : std::string::npos)
                                         : nome.find(marca);
            if (pos != std::string::npos && nome.size() > pos + marca.size()) nomes.insert(nome.substr(pos + marca.size()));
        }
        return nomes;
    }

    // A task of another user's kind of work: a local destination with two kept copies recorded (10 bytes each).
    struct TarefaAlheia {
        std::string pasta;
        std::vector<std::string> copias;
    };
    TarefaAlheia Alheia(const std::string& pasta) {
        const int tarefa = InsereTarefa("Alheia", 0, 3);
        InsereOrigem(tarefa, Caminho("alheia_fonte"));
        const int destino = InsereDestino(tarefa, pasta);
        TarefaAlheia alheia{pasta, {"Alheia_01012025080000.rar", "Alheia_02012025080000.rar"}};
        for (const std::string& nome : alheia.copias)
            SemeadorTarefas(banco_, kComputadorCiclo).CopiaGuardada(tarefa, "id_tarefa_destino_p", destino, nome);
        return alheia;
    }
};

// The temporary root as a source, typed or reached through a link: its work folders (this run's, the service's,
// another user's) and all they hold stay out, its other files go in (a link is no work folder, whatever its name),
// and the run has no error.
TEST_F(ProprioDaExecucaoTeste, PastasDeTrabalhoFicamForaEmTodosOsTipos) {
    for (int tipo = 0; tipo <= 3; ++tipo) {
        for (const bool porLigacao : {false, true}) {
            SCOPED_TRACE("tipo " + std::to_string(tipo) + (porLigacao ? ", por ligação" : ", digitada"));
            // Leftovers of other runs and users in their work folders, and a file of the user's own.
            EscreveArquivo(dirtemp_ + "/ZelBackup/Velha_01012025080000.rar", "velha");
            EscreveArquivo(dirtemp_ + "/ZelBackup-ana/Dela_01012025080000/arquivos/x.txt", "x");
            EscreveArquivo(dirtemp_ + "/nota.txt", "nota");
            const std::string caso = "t" + std::to_string(tipo) + (porLigacao ? "l" : "d");
            EscreveArquivo(Caminho(caso + "/fonte/f.txt"), "f");
            fs::create_directories(Caminho(caso + "/destino"));
            // A link named like a work folder is none: the source it leads to is saved.
            fs::create_directory_symlink(Caminho(caso + "/fonte"), dirtemp_ + "/ZelBackup-" + caso);
            std::string temporaria = dirtemp_;
            if (porLigacao) {
                temporaria = Caminho(caso + "/ate_temp");
                fs::create_directory_symlink(dirtemp_, temporaria);
            }

            const int tarefa = InsereTarefa("Tudo " + caso, tipo, 3);
            InsereOrigem(tarefa, Caminho(caso + "/fonte"));
            InsereOrigem(tarefa, temporaria);
            InsereDestino(tarefa, Caminho(caso + "/destino"));

            EXPECT_EQ(RodaTarefa(tarefa), 0) << Painel().TextoLog();
            const std::string arquivo = UltimaCopiaLocal(tarefa);
            ASSERT_FALSE(arquivo.empty()) << Painel().TextoLog();
            EXPECT_EQ(Abaixo(tipo, arquivo, Caminho(caso + "/fonte")), Nomes{"f.txt"});
            EXPECT_EQ(Abaixo(tipo, arquivo, temporaria), Nomes{"nota.txt"});
        }
    }
}

// A source that lies in a work folder saves nothing of it, and that is no error.
TEST_F(ProprioDaExecucaoTeste, OrigemDentroDeUmaPastaDeTrabalhoNadaGuarda) {
    for (int tipo = 0; tipo <= 3; ++tipo) {
        SCOPED_TRACE("tipo " + std::to_string(tipo));
        const std::string dentro = dirtemp_ + "/ZelBackup-ana/Dela_0" + std::to_string(tipo) + "012025080000";
        EscreveArquivo(dentro + "/arquivos/x.txt", "x");
        EscreveArquivo(Caminho("d" + std::to_string(tipo) + "/fonte/f.txt"), "f");
        fs::create_directories(Caminho("d" + std::to_string(tipo) + "/destino"));
        const int tarefa = InsereTarefa("Dentro " + std::to_string(tipo), tipo, 3);
        InsereOrigem(tarefa, Caminho("d" + std::to_string(tipo) + "/fonte"));
        InsereOrigem(tarefa, dentro + "/*.*");
        InsereDestino(tarefa, Caminho("d" + std::to_string(tipo) + "/destino"));

        EXPECT_EQ(RodaTarefa(tarefa), 0) << Painel().TextoLog();
        const std::string arquivo = UltimaCopiaLocal(tarefa);
        ASSERT_FALSE(arquivo.empty()) << Painel().TextoLog();
        EXPECT_EQ(Abaixo(tipo, arquivo, dentro), Nomes{}) << Painel().TextoLog();
        EXPECT_EQ(Abaixo(tipo, arquivo, Caminho("d" + std::to_string(tipo) + "/fonte")), Nomes{"f.txt"});
    }
}

// The walks look at another task's kept copy only for a file that can be it: one of its name, or a link to a file
// of its size. Every look-up of a kept copy goes through the context's seam, which records it.
TEST_F(ProprioDaExecucaoTeste, SoOlhaACopiaDeOutraTarefaQuandoUmArquivoPodeSerEla) {
    const TarefaAlheia alheia = Alheia(Caminho("alheia_destino"));
    std::mutex trava;
    std::vector<std::string> olhados;
    Contexto().consultaCopias = [&](const std::string& caminho, struct stat& info) {
        std::lock_guard<std::mutex> guarda(trava);
        olhados.push_back(caminho);
        return stat(caminho.c_str(), &info);
    };
    const std::string primeira = alheia.pasta + "/" + alheia.copias[0];
    struct Caso {
        const char* nome;
        // Adds to the source (beside a.txt and dez.txt, a plain file of 10 bytes).
        std::function<void(const std::string& fonte)> prepara;
        std::vector<std::string> olhados;
    };
    const std::vector<Caso> casos = {
        {"nada que possa ser uma cópia", [](const std::string&) {}, {}},
        {"um arquivo com o nome de uma cópia",
         [&](const std::string& fonte) { EscreveArquivo(fonte + "/" + alheia.copias[0], "outro conteúdo"); },
         {primeira}},
        {"uma ligação para um arquivo do tamanho das cópias",
         [&](const std::string& fonte) { fs::create_symlink(fonte + "/dez.txt", fonte + "/atalho"); },
         {primeira, alheia.pasta + "/" + alheia.copias[1]}},
    };
    for (int tipo = 0; tipo <= 2; ++tipo) {
        for (const Caso& caso : casos) {
            SCOPED_TRACE("tipo " + std::to_string(tipo) + ": " + caso.nome);
            const std::string pasta = Caminho("c" + std::to_string(tipo) + "/" + caso.nome);
            EscreveArquivo(pasta + "/fonte/a.txt", "a");
            EscreveArquivo(pasta + "/fonte/dez.txt", "0123456789");
            caso.prepara(pasta + "/fonte");
            fs::create_directories(pasta + "/destino");
            const int tarefa = InsereTarefa("Minha", tipo, 3);
            InsereOrigem(tarefa, pasta + "/fonte");
            InsereDestino(tarefa, pasta + "/destino");
            olhados.clear();

            EXPECT_EQ(RodaTarefa(tarefa), 0) << Painel().TextoLog();
            EXPECT_EQ(olhados, caso.olhados);
            // Not the same files: all of them are saved.
            const Nomes salvos = Abaixo(tipo, UltimaCopiaLocal(tarefa), pasta + "/fonte");
            EXPECT_EQ(salvos.count("a.txt") + salvos.count("dez.txt"), 2u);
            EXPECT_EQ(salvos.size(), 2u + (caso.olhados.empty() ? 0u : 1u));
        }
    }
}

// A kept copy of another task on a mount that blocks every call: runs of every kind with their own local source and
// destination end as usual.
TEST_F(ProprioDaExecucaoTeste, MontagemParadaDeOutraTarefaNaoSeguraAExecucao) {
    fs::create_directories(Caminho("parada"));
    MontagemParada montagem(Caminho("parada"));
    if (!montagem.Montada()) GTEST_SKIP() << "sem montagem FUSE aqui: " << montagem.Erro();
    Alheia(Caminho("parada/bk"));
    for (int tipo = 0; tipo <= 3; ++tipo) {
        SCOPED_TRACE("tipo " + std::to_string(tipo));
        const std::string pasta = Caminho("m" + std::to_string(tipo));
        EscreveArquivo(pasta + "/fonte/a.txt", "a");
        EscreveArquivo(pasta + "/fonte/sub/dez.txt", "0123456789");
        fs::create_directories(pasta + "/destino");
        const int tarefa = InsereTarefa("Livre", tipo, 3);
        InsereOrigem(tarefa, pasta + "/fonte");
        InsereDestino(tarefa, pasta + "/destino");

        std::future<int> execucao = std::async(std::launch::async, [&] { return RodaTarefa(tarefa); });
        if (execucao.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            montagem.Libera();
            execucao.wait();
            FAIL() << "a execução esperou pela montagem parada";
        }
        EXPECT_EQ(execucao.get(), 0) << Painel().TextoLog();
        EXPECT_EQ(Abaixo(tipo, UltimaCopiaLocal(tarefa), pasta + "/fonte"), (Nomes{"a.txt", "sub/", "sub/dez.txt"}));
    }
}

}  // namespace
}  // namespace zel::teste
