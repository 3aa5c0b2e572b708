// Whole runs of incremental and differential tasks on a real tree: what each archive at the destination holds,
// how the cycle rows end, and what happens when a run fails on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ciclo_fixture.h"
#include "support/ports.h"
#include "task_runner/executa_tarefa.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

using Arquivos = std::set<std::string>;

class ExecucaoCicloTeste : public CicloTeste {
protected:
    void SetUp() override {
        CicloTeste::SetUp();
        origem_ = Caminho("dados");
        nota_ = Caminho("docs/nota.txt");
        destino_ = Caminho("destino");
        fs::create_directories(destino_);
        Altera("a.txt", "a1", 0);
        Altera("b.txt", "b1", 0);
        Altera("sub/c.txt", "c1", 0);
        EscreveArquivo(nota_, "n1");
        DefineModificacao(nota_, 0);
    }

    int CriaTarefa(int tipo, int manter, bool remover) {
        const int tarefa = InsereTarefa("Contas Mensais", tipo, manter, remover);
        InsereOrigem(tarefa, origem_ + "/*.*");
        InsereOrigem(tarefa, nota_);
        InsereDestino(tarefa, destino_);
        return tarefa;
    }

    void Altera(const std::string& relativo, const std::string& conteudo, int segundos) {
        EscreveArquivo(origem_ + "/" + relativo, conteudo);
        DefineModificacao(origem_ + "/" + relativo, segundos);
    }

    // One run, as a new runner process would make it; remembers the archive it left at the destination.
    int Roda(int tarefa) {
        relogio_.Avanca(std::chrono::minutes(10));
        Painel().LimpaLog();
        DadosTarefa dados = Dados(tarefa);
        if (ajuste_) ajuste_(dados);
        ListaArquivosTemp lista;
        const int erros = ExecutaTarefaTask(Contexto(), dados, lista);
        const auto linhas = LinhasCiclo(tarefa);
        ultimo_ = linhas.empty() ? "" : linhas.back().nome;
        return erros;
    }

    // The files of the source folder and the single file in the archive of the last run (at the destination).
    Arquivos NoArquivo() const { return NoArquivo(ultimo_); }
    Arquivos NoArquivo(const std::string& nome) const {
        const std::string arquivo = destino_ + "/" + nome + ".rar";
        if (!fs::exists(arquivo)) return {{"(sem arquivo)"}};
        const std::string trabalho = (Raiz() + "/" + nome + "/arquivos").substr(1);
        Arquivos arquivos = ArquivosSob(arquivo, trabalho + origem_ + "/");
        for (const auto& nota : ArquivosSob(arquivo, trabalho + Caminho("docs/"))) arquivos.insert("docs/" + nota);
        return arquivos;
    }
    std::string Conteudo(const std::string& relativo) const {
        return CicloTeste::Conteudo(destino_ + "/" + ultimo_ + ".rar",
                                    (Raiz() + "/" + ultimo_ + "/arquivos" + origem_ + "/" + relativo).substr(1));
    }

    // Archives at the destination.
    Arquivos NaDestino() const {
        Arquivos nomes;
        for (const auto& e : fs::directory_iterator(destino_)) nomes.insert(e.path().filename().string());
        return nomes;
    }

    static std::string Marca(const std::string& nome) {
        return nome.substr(nome.find("Mensais_") + 8, nome.size() - nome.find("Mensais_") - 8 - 15);
    }

    std::string origem_, nota_, destino_, ultimo_;
    std::function<void(DadosTarefa&)> ajuste_;
};

TEST_F(ExecucaoCicloTeste, CicloIncrementalCompleto) {
    const int tarefa = CriaTarefa(1, 3, true);

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(Marca(ultimo_), "FULL");
    EXPECT_EQ(NoArquivo(), (Arquivos{"a.txt", "b.txt", "sub/c.txt", "docs/nota.txt"}));
    const std::string full = ultimo_;

    // Changed and created files.
    Altera("a.txt", "a2", 10);
    Altera("sub/novo.txt", "novo", 10);
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(Marca(ultimo_), "INC_1");
    EXPECT_EQ(NoArquivo(), (Arquivos{"a.txt", "sub/novo.txt"}));
    EXPECT_EQ(Conteudo("a.txt"), "a2");

    // Deleted and renamed files, a changed single file.
    fs::remove(origem_ + "/b.txt");
    fs::rename(origem_ + "/sub/c.txt", origem_ + "/sub/c2.txt");
    EscreveArquivo(nota_, "n2");
    DefineModificacao(nota_, 20);
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(Marca(ultimo_), "INC_2");
    EXPECT_EQ(NoArquivo(), (Arquivos{"sub/c2.txt", "docs/nota.txt"}));

    // Nothing changed: no file of the sources.
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(Marca(ultimo_), "INC_3");
    EXPECT_EQ(NoArquivo(), Arquivos{});
    EXPECT_EQ(NaDestino().size(), 4u);

    // The cycle is complete: a new full run, and the earlier archives and rows go.
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(Marca(ultimo_), "FULL");
    EXPECT_EQ(NoArquivo(), (Arquivos{"a.txt", "sub/c2.txt", "sub/novo.txt", "docs/nota.txt"}));
    EXPECT_EQ(NaDestino(), Arquivos{ultimo_ + ".rar"});
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido: \"" + destino_ + "/" + full + ".rar\""));
    const auto linhas = LinhasCiclo(tarefa);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].nome, ultimo_);
}

TEST_F(ExecucaoCicloTeste, DiferencialGuardaOCompletoQueOsElosPrecisam) {
    // Keep count 2, without removal of earlier cycles: the destination's keep count must not take the full archive.
    const int tarefa = CriaTarefa(2, 2, false);
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    const std::string full = ultimo_;

    Altera("a.txt", "a2", 10);
    ASSERT_EQ(Roda(tarefa), 0);
    EXPECT_EQ(Marca(ultimo_), "DIF_1");
    EXPECT_EQ(NoArquivo(), Arquivos{"a.txt"});

    Altera("b.txt", "b2", 10);
    ASSERT_EQ(Roda(tarefa), 0);
    EXPECT_EQ(Marca(ultimo_), "DIF_2");
    EXPECT_EQ(NoArquivo(), (Arquivos{"a.txt", "b.txt"}));
    EXPECT_EQ(NaDestino().size(), 3u);
    EXPECT_TRUE(fs::exists(destino_ + "/" + full + ".rar"));

    ASSERT_EQ(Roda(tarefa), 0);
    EXPECT_EQ(Marca(ultimo_), "FULL");
    EXPECT_EQ(NaDestino().size(), 4u);
}

TEST_F(ExecucaoCicloTeste, CompletoQueNaoChegouAoDestinoIniciaCicloEOEloLevaTudo) {
    // The full run's sources and compression were sound: it heads the cycle even though its archive never reached
    // the destination, and as its index rows were never confirmed the first link saves every file again.
    const int tarefa = CriaTarefa(1, 3, false);
    fs::remove_all(destino_);
    EXPECT_GT(Roda(tarefa), 0);
    EXPECT_EQ(Marca(ultimo_), "FULL");
    auto linhas = LinhasCiclo(tarefa);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].erros, 0);
    EXPECT_EQ(linhas[0].sucesso, "S");

    fs::create_directories(destino_);
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(Marca(ultimo_), "INC_1");
    EXPECT_EQ(NoArquivo(), (Arquivos{"a.txt", "b.txt", "sub/c.txt", "docs/nota.txt"}));
    linhas = LinhasCiclo(tarefa);
    EXPECT_EQ(linhas.back().erros, 0);
    EXPECT_EQ(linhas.back().sucesso, "S");
    ASSERT_EQ(Roda(tarefa), 0);
    EXPECT_EQ(NoArquivo(), Arquivos{});
}

TEST_F(ExecucaoCicloTeste, ErrosDepoisDaCompactacaoNaoParamOCiclo) {
    // Errors of the events after, the e-mail or one destination do not keep a full run from heading its cycle:
    // keep 2 gives FULL, link, link, FULL, and the new cycle removes the earlier one's archives.
    const int portaFechada = PortaFechada();
    struct Caso {
        const char* nome;
        std::function<void(DadosTarefa&)> ajusta;  // applied to the task as loaded, before each run
        bool destinoAusente;
    };
    const std::vector<Caso> casos = {
        {"evento depois falha",
         [](DadosTarefa& d) {
             LinhaEvento evento;
             evento.evento = "/caminho/inexistente/programa";
             d.eventosDepois.push_back(evento);
         },
         false},
        {"servidor SMTP fora do ar",
         [portaFechada](DadosTarefa& d) {
             d.opcoes.emailhost = "127.0.0.1";
             d.opcoes.emailport = portaFechada;
             d.opcoes.emaillogin = "backup@exemplo.com.br";
             d.opcoes.emaildest = "ana@exemplo.com.br";
             d.opcoes.emailsomenteerros = "N";
         },
         false},
        {"um de dois destinos ausente", [](DadosTarefa&) {}, true},
    };
    int numero = 0;
    for (const Caso& caso : casos) {
        for (const int tipo : {1, 2}) {
            SCOPED_TRACE(std::string(caso.nome) + (tipo == 1 ? " incremental" : " diferencial"));
            destino_ = Caminho("destino_" + std::to_string(++numero));
            fs::create_directories(destino_);
            const int tarefa = CriaTarefa(tipo, 2, true);
            if (caso.destinoAusente) InsereDestino(tarefa, Caminho("ausente_" + std::to_string(numero)));
            ajuste_ = caso.ajusta;

            const std::string elo = tipo == 1 ? "INC_" : "DIF_";
            std::vector<std::string> marcas, nomes;
            for (int i = 0; i < 4; ++i) {
                EXPECT_GT(Roda(tarefa), 0);
                marcas.push_back(Marca(ultimo_));
                nomes.push_back(ultimo_);
            }
            EXPECT_EQ(marcas, (std::vector<std::string>{"FULL", elo + "1", elo + "2", "FULL"}));
            // Every link kept the earlier cycle's archives; the new full run removed them.
            EXPECT_EQ(NaDestino(), Arquivos{ultimo_ + ".rar"});
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(TemLinha(" - Arquivo antigo removido: \"" + destino_ + "/" + nomes[i] + ".rar\""));
            const auto linhas = LinhasCiclo(tarefa);
            ASSERT_EQ(linhas.size(), 1u);
            EXPECT_EQ(linhas[0].nome, ultimo_);
            EXPECT_EQ(linhas[0].erros, 0);
        }
    }
}

TEST_F(ExecucaoCicloTeste, ParadaAntesDasFasesNaoContaComoEloDoCiclo) {
    // A run stopped before its phases (no archiver, a work root that cannot be used) keeps its row at -1: it is no
    // finished link, so with keep 2 the clean runs after it still make two links before the next full run.
    const std::string rar = Programa() + "rar";
    struct Caso {
        const char* nome;
        std::function<void()> impede, libera;
        std::string linha;  // the driver's line for the stop
    };
    const std::vector<Caso> casos = {
        {"arquivador ausente", [&] { fs::rename(rar, rar + ".fora"); }, [&] { fs::rename(rar + ".fora", rar); },
         "Executável Rar.exe não encontrado!"},
        {"raiz de trabalho recusada",
         [&] { fs::permissions(dirtemp_, fs::perms::others_write, fs::perm_options::add); },
         [&] { fs::permissions(dirtemp_, fs::perms::others_write, fs::perm_options::remove); },
         "Erro ao abrir o diretório temporário \"" + Raiz() + "\"! Diretório inseguro"},
    };
    int numero = 0;
    for (const Caso& caso : casos) {
        for (const int tipo : {1, 2}) {
            SCOPED_TRACE(std::string(caso.nome) + (tipo == 1 ? " incremental" : " diferencial"));
            destino_ = Caminho("destino_parada_" + std::to_string(++numero));
            fs::create_directories(destino_);
            const int tarefa = CriaTarefa(tipo, 2, false);
            const std::string elo = tipo == 1 ? "INC_" : "DIF_";
            ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
            EXPECT_EQ(Marca(ultimo_), "FULL");

            caso.impede();
            const int erros = Roda(tarefa);
            caso.libera();
            EXPECT_EQ(erros, 1) << Painel().TextoLog();
            EXPECT_TRUE(TemLinha(caso.linha)) << Painel().TextoLog();
            EXPECT_FALSE(TemLinha("Início da cópia para pasta temporária:"));
            auto linhas = LinhasCiclo(tarefa);
            ASSERT_EQ(linhas.size(), 2u);
            EXPECT_EQ(Marca(linhas[1].nome), elo + "1");
            EXPECT_EQ(linhas[1].erros, -1);
            EXPECT_EQ(linhas[1].sucesso, "N");

            std::vector<std::string> marcas;
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
                marcas.push_back(Marca(ultimo_));
            }
            EXPECT_EQ(marcas, (std::vector<std::string>{elo + "1", elo + "2", "FULL"}));
            linhas = LinhasCiclo(tarefa);
            ASSERT_EQ(linhas.size(), 5u);
            EXPECT_EQ(linhas[1].erros, -1);
            for (const size_t i : {size_t{0}, size_t{2}, size_t{3}, size_t{4}}) EXPECT_EQ(linhas[i].erros, 0) << i;
        }
    }
}

TEST_F(ExecucaoCicloTeste, AlteracaoDeUmEloQueNaoChegouVaiNoProximo) {
    const int tarefa = CriaTarefa(1, 5, false);
    ASSERT_EQ(Roda(tarefa), 0);

    Altera("a.txt", "a2", 10);
    EscreveArquivo(nota_, "n2");
    DefineModificacao(nota_, 20);
    const std::string guardado = destino_ + ".guardado";
    fs::rename(destino_, guardado);
    EXPECT_GT(Roda(tarefa), 0);
    EXPECT_EQ(Marca(ultimo_), "INC_1");
    fs::rename(guardado, destino_);

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(Marca(ultimo_), "INC_2");
    EXPECT_EQ(NoArquivo(), (Arquivos{"a.txt", "docs/nota.txt"}));
    ASSERT_EQ(Roda(tarefa), 0);
    EXPECT_EQ(NoArquivo(), Arquivos{});
}

TEST_F(ExecucaoCicloTeste, OrigemComErroNaoEntraNoArquivoEVaiNoProximo) {
    const int tarefa = CriaTarefa(1, 5, false);
    ASSERT_EQ(Roda(tarefa), 0);

    Altera("a.txt", "a2", 10);
    fs::create_symlink(origem_ + "/sumiu.txt", origem_ + "/ligacao.txt");  // listed, then it cannot be read
    EXPECT_EQ(Roda(tarefa), 1);
    EXPECT_TRUE(TemLinha(" - Erro ao copiar pasta: \"" + origem_ + "/*.*\"!"));
    EXPECT_EQ(NoArquivo(), Arquivos{});
    EXPECT_EQ(LinhasCiclo(tarefa).back().sucesso, "N");

    fs::remove(origem_ + "/ligacao.txt");
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(Marca(ultimo_), "INC_2");
    EXPECT_EQ(NoArquivo(), Arquivos{"a.txt"});
}

TEST_F(ExecucaoCicloTeste, IndiceApagadoLevaACopiaCompletaDaOrigem) {
    const int tarefa = CriaTarefa(1, 5, false);
    ASSERT_EQ(Roda(tarefa), 0);
    const int origem = static_cast<int>(Dados(tarefa).origensArquivos.front().id_tarefa_origem);
    fs::remove(ArquivoIndice(tarefa, origem));

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_EQ(Marca(ultimo_), "INC_1");
    EXPECT_EQ(NoArquivo(), (Arquivos{"a.txt", "b.txt", "sub/c.txt"}));
    EXPECT_TRUE(TemLinha(" - Índice da origem não encontrado: \"" + ArquivoIndice(tarefa, origem) + "\""));
    ASSERT_EQ(Roda(tarefa), 0);
    EXPECT_EQ(NoArquivo(), Arquivos{});
}

}  // namespace
}  // namespace zel::teste
