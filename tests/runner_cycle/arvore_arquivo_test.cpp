// The layout of a run's archive: whichever routine adds an entry (the per-item adds of the source phases or the
// final compression of the work folder), every entry lands in the one tree of the work folder's full path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ciclo_fixture.h"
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

TEST(CaminhoNoArquivo, CaminhoCompletoSemRaizNemBarraFinal) {
    EXPECT_EQ(CaminhoNoArquivo("/tmp/x/ZelBackup/T/arquivos/home/ana/"), "tmp/x/ZelBackup/T/arquivos/home/ana");
    EXPECT_EQ(CaminhoNoArquivo("//tmp//x/"), "tmp/x");
    EXPECT_EQ(CaminhoNoArquivo("/"), "");
}

}  // namespace
}  // namespace zel::teste
