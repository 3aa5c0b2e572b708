// Whole runs with OneDrive destinations against a local Microsoft Graph peer: upload sessions in 5 MiB chunks,
// resumption after a 503 or a chunk without a reply, the failure limit, token exchange, deletes by path.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <utility>
#include <vector>

#include "nuvem_fixture.h"
#include "support/graph_peer.h"
#include "cloud/graph_onedrive.h"

namespace zel::teste {
namespace {

constexpr const char* kRefresh = "od-refresh-ana";
constexpr const char* kAcesso = "od-acesso-ana";

class OneDriveTeste : public NuvemTeste {
protected:
    static PeerGraph& Graph() {
        static PeerGraph peer;
        return peer;
    }

    void SetUp() override {
        NuvemTeste::SetUp();
        Graph().DefineTroca(kRefresh, kAcesso);
        Graph().Falha503(0);
        Graph().SemResposta(0);
        std::string url = Graph().Url();
        url.pop_back();
        Contexto().ajustes.nuvem.graph = url;
        UsaServicoEm(Graph().Url());
    }

    // A task whose archive is about 12 MiB (incompressible content): three chunks.
    int CriaTarefaGrande(int manter) {
        const int tarefa = CriaTarefa(manter);
        std::mt19937 gerador(11);
        std::string conteudo(12 * 1024 * 1024, '\0');
        for (char& c : conteudo) c = static_cast<char>(gerador());
        EscreveArquivo(Caminho("dados/grande.bin"), conteudo);
        return tarefa;
    }

    int InsereOneDrive(int tarefa, const std::string& destino, const std::string& token = kRefresh) {
        banco_.Executa("insert into tb_onedrive_contas (id_computador, conta, token) values (?, ?, ?)",
                       {kComputadorCiclo, "ana.one", token});
        const int conta = static_cast<int>(banco_.UltimoId());
        banco_.Executa(
            "insert into tb_tarefas_destinos_nuvem (id_tarefa, id_nuvem, destino, id_onedrive_conta) values (?, 3, "
            "?, ?)",
            {tarefa, destino, conta});
        return static_cast<int>(banco_.UltimoId());
    }

    // The Content-Range of the PUTs of this run.
    std::vector<std::string> FaixasDesde(size_t inicio) const {
        const auto faixas = Graph().Faixas();
        return {faixas.begin() + static_cast<std::ptrdiff_t>(inicio), faixas.end()};
    }

    void SemSegredos() {
        const std::string log = Painel().TextoLog();
        EXPECT_EQ(log.find(kRefresh), std::string::npos);
        EXPECT_EQ(log.find(kAcesso), std::string::npos);
    }
};

TEST_F(OneDriveTeste, EnviaEmTresPedacosERemoveACopiaAntigaPeloCaminho) {
    Graph().AcrescentaArquivo("/Backup/velho.rar", "antigo");
    const int tarefa = CriaTarefaGrande(1);
    const int linha = InsereOneDrive(tarefa, "/Backup/");
    InsereCopia(tarefa, linha, "velho.rar");
    const size_t antes = Graph().Faixas().size();

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    const std::string local = LeArquivo(ArquivoLocal());
    const auto arquivos = Graph().Arquivos();
    ASSERT_TRUE(arquivos.count("/Backup/" + Ultimo() + ".rar")) << Painel().TextoLog();
    EXPECT_EQ(arquivos.at("/Backup/" + Ultimo() + ".rar"), local);
    const std::string total = std::to_string(local.size());
    EXPECT_EQ(FaixasDesde(antes), (std::vector<std::string>{
                                      "bytes 0-5242879/" + total, "bytes 5242880-10485759/" + total,
                                      "bytes 10485760-" + std::to_string(local.size() - 1) + "/" + total}));
    EXPECT_FALSE(arquivos.count("/Backup/velho.rar"));
    EXPECT_TRUE(TemLinha(" - Enviando arquivo ao OneDrive para o destino: \"ana.one/Backup/\""));
    EXPECT_TRUE(TemLinha(" - Arquivo enviado ao OneDrive para o destino: \"ana.one/Backup/\""));
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido do OneDrive: \"velho.rar\""));
    EXPECT_EQ(CopiasRegistradas(linha), std::vector<std::string>{Ultimo() + ".rar"});
    SemSegredos();
}

// The exchange hands back a new refresh token: the account's row keeps it, and the removal's exchange uses it.
TEST_F(OneDriveTeste, TokenRenovadoNaTrocaFicaNaContaEServeARemocao) {
    Graph().DefineTroca(kRefresh, kAcesso, "od-refresh-novo");
    Graph().AcrescentaArquivo("/Renovado/velho.rar", "antigo");
    const int tarefa = CriaTarefa(1);
    const int linha = InsereOneDrive(tarefa, "/Renovado");
    InsereCopia(tarefa, linha, "velho.rar");

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_TRUE(Graph().Arquivos().count("/Renovado/" + Ultimo() + ".rar"));
    EXPECT_FALSE(Graph().Arquivos().count("/Renovado/velho.rar")) << Painel().TextoLog();
    EXPECT_EQ(banco_.Escalar("select token from tb_onedrive_contas where conta = 'ana.one'").AsString(),
              "od-refresh-novo");
    EXPECT_EQ(Painel().TextoLog().find("od-refresh-novo"), std::string::npos);
}

// A 503 and a chunk whose answer never arrives: each is resent from where the session says, and the upload ends.
TEST_F(OneDriveTeste, RetomaDepoisDe503EDePedacoSemResposta) {
    for (const bool semResposta : {false, true}) {
        SCOPED_TRACE(semResposta ? "sem resposta" : "503");
        const int tarefa = CriaTarefaGrande(0);
        const int linha = InsereOneDrive(tarefa, "/Retoma" + std::string(semResposta ? "B" : "A") + "/");
        const size_t antes = Graph().Faixas().size();
        if (semResposta) {
            Graph().SemResposta(1);
        } else {
            Graph().Falha503(1);
        }
        ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
        const auto faixas = FaixasDesde(antes);
        // 503: nothing was stored, the first chunk goes again; no reply: it was stored, the next one follows.
        ASSERT_EQ(faixas.size(), semResposta ? 3u : 4u);
        EXPECT_EQ(faixas[1].rfind(semResposta ? "bytes 5242880-" : "bytes 0-", 0), 0u) << faixas[1];
        const auto arquivos = Graph().Arquivos();
        const std::string caminho = "/Retoma" + std::string(semResposta ? "B" : "A") + "/" + Ultimo() + ".rar";
        ASSERT_TRUE(arquivos.count(caminho));
        EXPECT_EQ(arquivos.at(caminho), LeArquivo(ArquivoLocal()));
        EXPECT_EQ(CopiasRegistradas(linha), std::vector<std::string>{Ultimo() + ".rar"});
    }
}

// A 503 storm ends after ten failed chunks, a token the exchange refuses gets no session: one error each, with its
// line, and the Amazon S3 row after it still runs.
TEST_F(OneDriveTeste, FalhasSaoUmErroEODestinoSeguinteRoda) {
    struct Caso {
        const char* nome;
        std::string token;
        int falhas;
        const char* linha;
        size_t puts;
    };
    for (const auto& caso : std::vector<Caso>{
             {"tempestade", kRefresh, 1000, " - Erro no envio ao OneDrive para o destino: \"ana.one/Falha/\" ", 10},
             {"token vencido", "od-vencido", 0,
              " - Erro no envio ao OneDrive para o destino: \"ana.one/Falha/\" Erro ao obter a URL de upload do "
              "OneDrive",
              0}}) {
        SCOPED_TRACE(caso.nome);
        Graph().Falha503(caso.falhas);
        const int tarefa = CriaTarefa(1);
        const int linha = InsereOneDrive(tarefa, "/Falha/", caso.token);
        const int s3 = InsereNuvem(tarefa, 2, "depois-onedrive/");
        const size_t antes = Graph().Faixas().size();
        EXPECT_EQ(Roda(tarefa), 1) << Painel().TextoLog();
        Graph().Falha503(0);
        EXPECT_TRUE(TemLinha(caso.linha)) << Painel().TextoLog();
        EXPECT_EQ(FaixasDesde(antes).size(), caso.puts);
        EXPECT_TRUE(CopiasRegistradas(linha).empty());
        EXPECT_EQ(CopiasRegistradas(s3), std::vector<std::string>{Ultimo() + ".rar"});
        SemSegredos();
    }
}

// The chunk counters and the requests that report progress: 12 MiB counts 1, 2, 3 of 3; exactly one chunk's size
// goes in one request while the count says 2; a chunk sent again after a 503 is not counted twice.
TEST_F(OneDriveTeste, ContadoresDePartesEProgressoDeCadaPedaco) {
    constexpr int64_t k5MiB = 5242880;
    struct Caso {
        const char* nome;
        int64_t tamanho;
        int falhas503;
        std::vector<std::pair<int, int>> partes;
        std::vector<int64_t> tamanhos;
    };
    const std::vector<Caso> casos{
        {"12 MiB", 12 * 1024 * 1024, 0, {{0, 0}, {1, 3}, {2, 3}, {3, 3}, {0, 0}}, {k5MiB, k5MiB, 2 * 1024 * 1024}},
        {"um pedaço exato", k5MiB, 0, {{0, 0}, {1, 2}, {0, 0}}, {k5MiB}},
        {"503 no primeiro", 12 * 1024 * 1024, 1, {{0, 0}, {1, 3}, {2, 3}, {3, 3}, {0, 0}},
         {k5MiB, k5MiB, k5MiB, 2 * 1024 * 1024}},
        {"arquivo ausente", -1, 0, {{0, 0}, {0, 0}}, {}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const std::string arquivo = Caminho(std::string("partes/") + caso.nome + ".rar");
        if (caso.tamanho >= 0) EscreveArquivo(arquivo, std::string(static_cast<size_t>(caso.tamanho), 'p'));
        std::vector<std::pair<int, int>> partes;
        std::vector<int64_t> tamanhos;
        int64_t ultimo = 0;
        ProgressoEnvio progresso;
        progresso.partes = [&](int atual, int total) { partes.emplace_back(atual, total); };
        progresso.http.inicio = [&](int64_t tamanho) { tamanhos.push_back(tamanho); };
        progresso.http.andamento = [&](int64_t bytes) { ultimo = bytes; };
        Graph().Falha503(caso.falhas503);

        const std::string erro =
            OneDriveSessionUpload(Contexto().ajustes, espera_, arquivo, "/Partes", kAcesso, &progresso);
        EXPECT_EQ(erro, caso.tamanho >= 0 ? "" : "Arquivo não encontrado.");
        EXPECT_EQ(partes, caso.partes);
        EXPECT_EQ(tamanhos, caso.tamanhos);
        if (!tamanhos.empty()) {
            EXPECT_EQ(ultimo, tamanhos.back());
        }
    }
}

// What the window is sent while a 12 MiB archive goes up: the item bar's label names each of the three chunks in
// turn, and the counters are back at 0 once the upload is done.
TEST_F(OneDriveTeste, JanelaMostraAsTresPartesDoEnvio) {
    struct PainelGravado : PainelExecucao {
        using PainelExecucao::PainelExecucao;
        void ProcessaMensagens() override { rotulos.push_back(BarraItem.rotulo); }
        std::vector<std::string> rotulos;
    } painel(&relogio_);
    const int tarefa = CriaTarefaGrande(0);
    InsereOneDrive(tarefa, "/Janela/");

    ASSERT_EQ(Roda(tarefa, painel), 0) << painel.TextoLog();
    ASSERT_TRUE(Graph().Arquivos().count("/Janela/" + Ultimo() + ".rar")) << painel.TextoLog();
    std::vector<std::string> partes;
    const std::regex formato(R"(\d+% \(([1-3])/3\))");
    for (const std::string& rotulo : painel.rotulos) {
        std::smatch m;
        if (!std::regex_match(rotulo, m, formato)) continue;
        if (partes.empty() || partes.back() != m[1].str()) partes.push_back(m[1].str());
    }
    EXPECT_EQ(partes, (std::vector<std::string>{"1", "2", "3"})) << ::testing::PrintToString(painel.rotulos);
    EXPECT_EQ(painel.OneDriveParteAtual, 0);
    EXPECT_EQ(painel.OneDriveTotalPartes, 0);
}

TEST(CaminhoGraph, SegmentosCodificadosEBarrasDuplasUnidas) {
    EXPECT_EQ(CaminhoGraph("/"), "/me/drive/root:");
    EXPECT_EQ(CaminhoGraph("//nome.rar"), "/me/drive/root:/nome.rar");
    EXPECT_EQ(CaminhoGraph("/Backup//nome.rar"), "/me/drive/root:/Backup/nome.rar");
    EXPECT_EQ(CaminhoGraph("/Cópias 2025/a#b?c.rar"), "/me/drive/root:/C%C3%B3pias%202025/a%23b%3Fc.rar");
}

}  // namespace
}  // namespace zel::teste
