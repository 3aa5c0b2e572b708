// The run's archive is checked before it goes to any destination: an archiver that died in the middle of an
// append never gets a damaged archive delivered, recorded or counted as a kept copy.
#include <filesystem>
#include <string>
#include <vector>

#include "ciclo_fixture.h"
#include "task_runner/executa_tarefa.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// How the archiver of the program folder misbehaves, through a script put in its place.
struct CasoArquivador {
    const char* titulo;
    const char* script;  // shell lines before the real archiver runs; $REAL is its path, $MARCA a fresh folder
    bool entregue;       // the run's archive reaches the destination
};

void PrintTo(const CasoArquivador& caso, std::ostream* saida) { *saida << caso.titulo; }

// An append: the archive named on the command line already has bytes.
constexpr const char* kEhAcrescimo =
    "acrescimo=; for a; do case \"$a\" in *.rar) [ -s \"$a\" ] && acrescimo=1;; esac; done\n";

class EntregaArquivoTeste : public CicloTeste, public ::testing::WithParamInterface<CasoArquivador> {
protected:
    void SetUp() override {
        CicloTeste::SetUp();
        destino_ = Caminho("destino");
        fs::create_directories(destino_);
        for (const char* fonte : {"um", "dois", "tres"})
            EscreveArquivo(Caminho(std::string(fonte) + "/" + fonte + ".txt"), fonte);
        const std::string rar = Programa() + "rar";
        fs::rename(rar, rar + ".real");
        EscreveArquivo(rar, std::string("#!/bin/sh\nREAL='") + rar + ".real'\nMARCA='" + Caminho("marca") + "'\n" +
                                kEhAcrescimo + GetParam().script + "exec \"$REAL\" \"$@\"\n");
        fs::permissions(rar, fs::perms::owner_all);
    }

    std::string destino_;
};

TEST_P(EntregaArquivoTeste, ArquivoDanificadoNaoChegaAoDestinoNemApagaCopiaAntiga) {
    const CasoArquivador caso = GetParam();
    const int tarefa = InsereTarefa("Contas", 0, 1);
    for (const char* fonte : {"um", "dois", "tres"}) InsereOrigem(tarefa, Caminho(fonte) + "/*.*");
    const int destino = InsereDestino(tarefa, destino_);
    // A good copy of an earlier run, which a keep count of 1 would remove.
    EscreveArquivo(destino_ + "/Velha.rar", "cópia anterior");
    banco_.Executa("insert into tb_tarefas_arquivos (id_tarefa, id_tarefa_destino_p, nomearquivobkp, data_hora, "
                   "tamanho) values (?, ?, 'Velha.rar', '2025-03-09 08:00:00', 14)",
                   {tarefa, destino});

    DadosTarefa dados = Dados(tarefa);
    ListaArquivosTemp lista;
    const int erros = ExecutaTarefaTask(Contexto(), dados, lista);

    EXPECT_GT(erros, 0) << Painel().TextoLog();
    // Nothing old goes: the run had errors.
    EXPECT_EQ(LeArquivo(destino_ + "/Velha.rar"), "cópia anterior");
    std::vector<std::string> novos;
    for (const auto& e : fs::directory_iterator(destino_))
        if (e.path().filename() != "Velha.rar") novos.push_back(e.path().string());
    const ResultadoConsulta registradas = banco_.Consulta(
        "select nomearquivobkp from tb_tarefas_arquivos where id_tarefa = ? order by id_tarefa_arquivo", {tarefa});
    if (caso.entregue) {
        // The next archiver run undid the killed append and added its own source: the archive delivered reads
        // whole, with the two sources whose archiving did not fail.
        ASSERT_EQ(novos.size(), 1u) << Painel().TextoLog();
        int fontes = 0;
        for (const std::string& nome : NomesNoZip(novos[0])) {
            for (const std::string fonte : {"um", "dois", "tres"}) {
                if (!nome.ends_with("/" + fonte + "/" + fonte + ".txt")) continue;
                ++fontes;
                EXPECT_EQ(Conteudo(novos[0], nome), fonte);
            }
        }
        EXPECT_EQ(fontes, 2) << Painel().TextoLog();
        EXPECT_TRUE(TemLinha(" - Erro ao compactar pasta: \"")) << Painel().TextoLog();
        EXPECT_EQ(registradas.linhas.size(), 2u);
        EXPECT_FALSE(TemLinha("Erro na verificação do arquivo de backup"));
    } else {
        EXPECT_TRUE(novos.empty()) << novos.front();
        ASSERT_EQ(registradas.linhas.size(), 1u);
        EXPECT_EQ(registradas.linhas[0][0].AsString(), "Velha.rar");
        EXPECT_TRUE(TemLinha(" - Erro na verificação do arquivo de backup: \"")) << Painel().TextoLog();
        EXPECT_TRUE(TemLinha("\" O arquivo não será enviado aos destinos.")) << Painel().TextoLog();
        EXPECT_FALSE(TemLinha("Início das cópias locais:"));
    }
    // Whatever happened, the work root keeps nothing of the run (archive, journal, work folder).
    EXPECT_TRUE(fs::is_empty(Raiz())) << fs::directory_iterator(Raiz())->path();
}

INSTANTIATE_TEST_SUITE_P(
    Casos, EntregaArquivoTeste,
    ::testing::Values(
        // Killed while it moves the old central directory, at every append.
        CasoArquivador{"MortoEmTodoAcrescimo", "export ZEL_RAR_INTERROMPE=copia\n", false},
        // Dies after cutting the archive's end short (the end records gone), at every append.
        CasoArquivador{"CortaOFimEMorre",
                       "if [ \"$1\" = a ] && [ -n \"$acrescimo\" ]; then \"$REAL\" \"$@\" >/dev/null; "
                       "for a; do case \"$a\" in *.rar) truncate -s -30 \"$a\";; esac; done; kill -9 $$; fi\n",
                       false},
        // Killed in the first append only (the second source): the archiver's run for the third undoes it first.
        CasoArquivador{"MortoNoPrimeiroAcrescimo",
                       "if [ \"$1\" = a ] && [ -n \"$acrescimo\" ] && mkdir \"$MARCA\" 2>/dev/null; then "
                       "export ZEL_RAR_INTERROMPE=copia; fi\n",
                       true}),
    [](const auto& caso) { return std::string(caso.param.titulo); });

}  // namespace
}  // namespace zel::teste
