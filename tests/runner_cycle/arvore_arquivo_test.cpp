// The layout of a run's archive: whichever routine adds an entry (the per-item adds of the source phases or the
// final compression of the work folder), every entry lands in the one tree of the work folder's full path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ciclo_fixture.h"
#include "shared/caminhos.h"
#include "task_runner/compactacao.h"
#include "task_runner/executa_tarefa.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

class ArvoreArquivoTeste : public CicloTeste {};

TEST_F(ArvoreArquivoTeste, CompletoGuardaUmaArvoreSemPastasVaziasForaDela) {
    const std::string origem = Caminho("dados");
    const std::string nota = Caminho("docs/nota.txt");
    const std::string destino = Caminho("destino");
    EscreveArquivo(origem + "/a.txt", "a");
    EscreveArquivo(origem + "/sub/b.txt", "b");
    EscreveArquivo(nota, "n");
    fs::create_directories(destino);
    const int tarefa = InsereTarefa("Mensal", 0, 0);
    InsereOrigem(tarefa, origem + "/*.*");
    InsereOrigem(tarefa, nota);
    InsereDestino(tarefa, destino);

    DadosTarefa dados = Dados(tarefa);
    ListaArquivosTemp lista;
    ASSERT_EQ(ExecutaTarefaTask(Contexto(), dados, lista), 0) << Painel().TextoLog();

    std::vector<std::string> arquivos;
    for (const auto& e : fs::directory_iterator(destino)) arquivos.push_back(e.path().string());
    ASSERT_EQ(arquivos.size(), 1u);
    const std::string nomeTrabalho = Raiz() + "/" + fs::path(arquivos[0]).stem().string();
    const std::string raizArquivo = CaminhoNoArquivo(nomeTrabalho) + "/";
    const std::string copias = CaminhoNoArquivo(nomeTrabalho + "/arquivos");

    std::vector<std::string> guardados;
    for (const std::string& nome : NomesNoZip(arquivos[0])) {
        EXPECT_EQ(nome.compare(0, raizArquivo.size(), raizArquivo), 0) << "fora da árvore: " << nome;
        if (nome.back() != '/') guardados.push_back(nome);
    }
    std::sort(guardados.begin(), guardados.end());
    EXPECT_EQ(guardados, (std::vector<std::string>{copias + origem + "/a.txt", copias + origem + "/sub/b.txt",
                                                   copias + nota}));
}

// Runs of a task through an archiver that counts its runs; the archive the run left at the destination.
class UmaPassagemTeste : public CicloTeste {
protected:
    void SetUp() override {
        CicloTeste::SetUp();
        origem_ = Caminho("dados");
        nota_ = Caminho("docs/nota.txt");
        destino_ = Caminho("destino");
        fs::create_directories(destino_);
        EscreveArquivo(origem_ + "/a.txt", "a");
        EscreveArquivo(origem_ + "/sub/fundo/b.txt", "b");
        EscreveArquivo(origem_ + "/outra/c.txt", "c");
        fs::create_directories(origem_ + "/vazia");
        EscreveArquivo(nota_, "n");
        for (const char* f : {"/a.txt", "/sub/fundo/b.txt", "/outra/c.txt"}) DefineModificacao(origem_ + f, 0);
        DefineModificacao(nota_, 0);
        // The archiver as a script that notes each run (its command) and hands over to the real one.
        const std::string rar = Programa() + "rar";
        fs::rename(rar, rar + ".real");
        EscreveArquivo(rar,
                       "#!/bin/sh\necho \"$1\" >> '" + Caminho("execucoes") + "'\nexec '" + rar + ".real' \"$@\"\n");
        fs::permissions(rar, fs::perms::owner_all);
    }

    int CriaTarefa(int tipo) {
        const int tarefa = InsereTarefa("Contas", tipo, 0);
        InsereOrigem(tarefa, origem_ + "/*.*");
        InsereOrigem(tarefa, nota_);
        InsereDestino(tarefa, destino_);
        return tarefa;
    }

    // One run; sets nomeTrabalho_ and arquivo_ (the archive at the destination), and counts the archiver's runs.
    int Roda(int tarefa) {
        relogio_.Avanca(std::chrono::minutes(10));
        Painel().LimpaLog();
        fs::remove(Caminho("execucoes"));
        DadosTarefa dados = Dados(tarefa);
        ListaArquivosTemp lista;
        const int erros = ExecutaTarefaTask(Contexto(), dados, lista);
        // The newest archive at the destination.
        arquivo_.clear();
        fs::file_time_type maisNovo{};
        for (const auto& e : fs::directory_iterator(destino_)) {
            if (arquivo_.empty() || e.last_write_time() > maisNovo) {
                arquivo_ = e.path().string();
                maisNovo = e.last_write_time();
            }
        }
        nomeTrabalho_ = Raiz() + "/" + fs::path(arquivo_).stem().string();
        std::ifstream execucoes(Caminho("execucoes"));
        execucoesRar_ = testesRar_ = 0;
        for (std::string comando; std::getline(execucoes, comando);) ++(comando == "t" ? testesRar_ : execucoesRar_);
        return erros;
    }

    // The folder entries of the archive, without their trailing "/".
    std::set<std::string> Pastas() const {
        std::set<std::string> pastas;
        for (const std::string& nome : NomesNoZip(arquivo_))
            if (nome.back() == '/') pastas.insert(nome.substr(0, nome.size() - 1));
        return pastas;
    }
    // A path of the work tree as the archive names it.
    std::string NaArvore(const std::string& caminho) const { return CaminhoNoArquivo(nomeTrabalho_ + caminho); }
    // The work folder and the folders down to a source's subfolder.
    std::set<std::string> Camada(const std::string& pasta) const {
        std::set<std::string> pastas{NaArvore("")};
        for (fs::path p = "/arquivos" + pasta; p != "/"; p = p.parent_path()) pastas.insert(NaArvore(p.string()));
        return pastas;
    }

    std::string origem_, nota_, destino_, arquivo_, nomeTrabalho_;
    int execucoesRar_ = 0;  // runs that add to the archive
    int testesRar_ = 0;     // tests of the archive before it is delivered
};

TEST_F(UmaPassagemTeste, CompletoArquivaNumaSoPassagemComAsPastas) {
    ASSERT_EQ(Roda(CriaTarefa(0)), 0) << Painel().TextoLog();

    // One archiver run per source; the final compression finds every folder already in the archive; one test of
    // the archive before it goes to the destination.
    EXPECT_EQ(execucoesRar_, 2);
    EXPECT_EQ(testesRar_, 1);
    EXPECT_TRUE(TemLinha(" - Pasta compactada: \"" + fs::path(nomeTrabalho_).filename().string() + "\""))
        << Painel().TextoLog();
    EXPECT_TRUE(TemLinha("Fim da compactação RAR: 0 erros."));
    std::set<std::string> esperadas = Camada(origem_);
    for (const std::string& camada : Camada(PastaDoCaminho(nota_))) esperadas.insert(camada);
    for (const char* p : {"/sub", "/sub/fundo", "/outra", "/vazia"}) esperadas.insert(NaArvore("/arquivos" + origem_ + p));
    EXPECT_EQ(Pastas(), esperadas);
    EXPECT_EQ(ArquivosSob(arquivo_, NaArvore("/arquivos") + "/"),
              (std::set<std::string>{(origem_ + "/a.txt").substr(1), (origem_ + "/sub/fundo/b.txt").substr(1),
                                     (origem_ + "/outra/c.txt").substr(1), nota_.substr(1)}));
}

TEST_F(UmaPassagemTeste, EloSemAlteracaoNaoGuardaArvoreVazia) {
    for (const int tipo : {1, 2}) {
        SCOPED_TRACE(tipo);
        fs::remove_all(destino_);
        fs::create_directories(destino_);
        const int tarefa = CriaTarefa(tipo);
        ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();  // the cycle's full run keeps every folder
        EXPECT_TRUE(Pastas().count(NaArvore("/arquivos" + origem_ + "/vazia")));

        ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
        // The work folder and the folders down to each source's subfolder: nothing more.
        const auto camadas = [&] {
            std::set<std::string> pastas = Camada(origem_);
            for (const std::string& camada : Camada(PastaDoCaminho(nota_))) pastas.insert(camada);
            return pastas;
        };
        EXPECT_EQ(Pastas(), camadas());
        EXPECT_TRUE(ArquivosSob(arquivo_, "").empty());

        // A changed file brings only the folders on its way.
        EscreveArquivo(origem_ + "/sub/fundo/b.txt", "b2");
        DefineModificacao(origem_ + "/sub/fundo/b.txt", 10);
        ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
        std::set<std::string> esperadas = camadas();
        esperadas.insert(NaArvore("/arquivos" + origem_ + "/sub"));
        esperadas.insert(NaArvore("/arquivos" + origem_ + "/sub/fundo"));
        EXPECT_EQ(Pastas(), esperadas);
        EXPECT_EQ(ArquivosSob(arquivo_, ""), std::set<std::string>{NaArvore("/arquivos" + origem_ + "/sub/fundo/b.txt")});
        EscreveArquivo(origem_ + "/sub/fundo/b.txt", "b");
        DefineModificacao(origem_ + "/sub/fundo/b.txt", 0);
    }
}

TEST(CaminhoNoArquivo, CaminhoCompletoSemRaizNemBarraFinal) {
    EXPECT_EQ(CaminhoNoArquivo("/tmp/x/ZelBackup/T/arquivos/home/ana/"), "tmp/x/ZelBackup/T/arquivos/home/ana");
    EXPECT_EQ(CaminhoNoArquivo("//tmp//x/"), "tmp/x");
    EXPECT_EQ(CaminhoNoArquivo("/"), "");
}

}  // namespace
}  // namespace zel::teste
