// ObtemLog: one notification per new line, its kind from the line, and the sound of the pass's last line by the
// sound mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "apoio_bandeja.h"
#include "support/temp_folder.h"
#include "shared/files.h"
#include "support/test_files.h"
#include "tray/observador_log.h"

namespace zel::teste {
namespace {

constexpr const char* kInicio = "05/03/2024 14:07:09 - Tarefa Fiscal iniciada";
constexpr const char* kFimSemErros = "05/03/2024 14:09:12 - Tarefa Fiscal encerrada [0]";
constexpr const char* kFimComErros = "05/03/2024 14:09:12 - Tarefa Fiscal encerrada [3]";

class ObservadorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* som : {kSomIniciada, kSomEncerrada, kSomEncerradaErros}) EscreveArquivo(pasta_ / som, "RIFF");
    }
    std::string Log() const { return pasta_ / "log.log"; }
    std::vector<std::string> Tocados() const {
        std::vector<std::string> nomes;
        for (const auto& t : tocador_.tocados) nomes.push_back(t.substr(pasta_.Caminho().size()));
        return nomes;
    }

    PastaTemporaria pasta_;
    NotificadorGravado notificador_;
    TocadorGravado tocador_;
    ObservadorLog observador_{pasta_.Caminho(), notificador_, tocador_};
};

TEST(SomDaLinhaTest, TabelaDeLinhasEModos) {
    struct Caso {
        const char* linha;
        const char* modo;
        TipoNotificacao tipo;
        std::string som;
    };
    const Caso casos[] = {
        {kInicio, "S", kInformacao, kSomIniciada},
        {kInicio, "E", kInformacao, ""},  // a start line in mode E: notification, no sound
        {kInicio, "N", kInformacao, ""},
        {kFimSemErros, "S", kInformacao, kSomEncerrada},
        {kFimSemErros, "E", kInformacao, ""},
        {kFimComErros, "S", kErro, kSomEncerradaErros},
        {kFimComErros, "E", kErro, kSomEncerradaErros},
        {kFimComErros, "N", kErro, ""},
        {kFimComErros, "", kErro, ""},  // no options row: no sounds
        {"05/03/2024 14:09:12 - Tarefa [Contas] iniciada", "S", kErro, kSomIniciada},
        {"qualquer outra linha", "S", kInformacao, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.linha) + " / " + c.modo);
        EXPECT_EQ(TipoDaLinha(c.linha), c.tipo);
        EXPECT_EQ(SomDaLinha(c.linha, c.modo), c.som);
    }
}

TEST_F(ObservadorLogTest, DuasExecucoesNoMesmoIntervaloDuasNotificacoesEOSomDaUltima) {
    observador_.modoSom = "S";
    AcrescentaLinhaLog(Log(), kInicio);
    AcrescentaLinhaLog(Log(), kFimComErros);
    AcrescentaLinhaLog(Log(), "05/03/2024 14:09:15 - Tarefa Contábil encerrada [0]");
    observador_.ObtemLog();
    ASSERT_EQ(notificador_.notificacoes.size(), 3u);
    EXPECT_EQ(notificador_.notificacoes[1].tipo, kErro);
    EXPECT_EQ(notificador_.notificacoes[2].tipo, kInformacao);
    EXPECT_EQ(notificador_.notificacoes[2].mensagem, "05/03/2024 14:09:15 - Tarefa Contábil encerrada [0]");
    for (const auto& n : notificador_.notificacoes) {
        EXPECT_EQ(n.titulo, "Zel Backup 3");
        EXPECT_EQ(n.url, "");
        EXPECT_EQ(n.duracaoMs, 10000);
    }
    EXPECT_EQ(Tocados(), std::vector<std::string>{kSomEncerrada});
    // Nothing new: nothing shown, nothing played.
    observador_.ObtemLog();
    EXPECT_EQ(notificador_.notificacoes.size(), 3u);
    EXPECT_EQ(tocador_.tocados.size(), 1u);
}

TEST_F(ObservadorLogTest, LogEsvaziadoRecomecaSemRepetirOSomAntigo) {
    observador_.modoSom = "S";
    AcrescentaLinhaLog(Log(), kInicio);
    AcrescentaLinhaLog(Log(), kFimComErros);
    observador_.ObtemLog();
    ASSERT_EQ(Tocados(), std::vector<std::string>{kSomEncerradaErros});

    // Emptied while the tray runs: no line, no sound (the old last line is not played again).
    EscreveArquivo(Log(), "");
    observador_.ObtemLog();
    EXPECT_EQ(notificador_.notificacoes.size(), 2u);
    EXPECT_EQ(tocador_.tocados.size(), 1u);

    // Emptied and written again before the next pass, shorter than before: every new line is shown.
    AcrescentaLinhaLog(Log(), kInicio);
    AcrescentaLinhaLog(Log(), kFimSemErros);
    observador_.ObtemLog();
    EXPECT_EQ(notificador_.Mensagens(),
              (std::vector<std::string>{kInicio, kFimComErros, kInicio, kFimSemErros}));
    EXPECT_EQ(Tocados(), (std::vector<std::string>{kSomEncerradaErros, kSomEncerrada}));
}

TEST_F(ObservadorLogTest, MuitasLinhasDeUmaVezSoAsMaisNovasViramJanela) {
    observador_.modoSom = "E";
    // 3,000 lines at once (they once opened about 1,800 windows); the last one ends with errors.
    std::vector<std::string> linhas;
    for (int i = 0; i < 2999; ++i) linhas.push_back("05/03/2024 14:07:09 - Tarefa " + std::to_string(i) + " iniciada");
    linhas.push_back(kFimComErros);
    AdLinhasTxt(Log(), linhas);
    observador_.ObtemLog();
    ASSERT_EQ(notificador_.notificacoes.size(), kNotificacoesPorPassagem + 1);
    EXPECT_EQ(kNotificacoesPorPassagem, 5u);
    // The count of the others first, then the newest lines.
    std::vector<std::string> esperadas{"Mais 2995 mensagens não exibidas."};
    esperadas.insert(esperadas.end(), linhas.end() - 5, linhas.end());
    EXPECT_EQ(notificador_.Mensagens(), esperadas);
    EXPECT_EQ(notificador_.notificacoes.front().tipo, kMensagem);
    EXPECT_EQ(notificador_.notificacoes.back().tipo, kErro);
    // The last line's sound still plays, once.
    EXPECT_EQ(Tocados(), std::vector<std::string>{kSomEncerradaErros});

    // A few new lines later: all of them, nothing of before again, no count.
    AcrescentaLinhaLog(Log(), kInicio);
    AcrescentaLinhaLog(Log(), kFimSemErros);
    observador_.ObtemLog();
    ASSERT_EQ(notificador_.notificacoes.size(), 8u);
    EXPECT_EQ(notificador_.notificacoes[6].mensagem, kInicio);
    EXPECT_EQ(notificador_.notificacoes[7].mensagem, kFimSemErros);
    EXPECT_EQ(tocador_.tocados.size(), 1u);  // mode E: no sound for an end without errors
}

// Many lines in one pass: every end with errors gets its notification (the newest ones when there are more than a
// pass shows), the rest go to the newest other lines, and one notification, first, counts the lines not shown.
TEST_F(ObservadorLogTest, MuitasLinhasNenhumFimComErrosFicaDeFora) {
    struct Caso {
        const char* nome;
        int linhas;
        std::set<int> erros;         // where the ends with errors are
        std::vector<int> mostradas;  // the lines shown, in order
        std::string resumo;          // empty: no count
        TipoNotificacao tipoResumo;
    };
    const Caso casos[] = {
        // 3,000 lines are more than one pass reads: the oldest are passed over by the reader, yet counted.
        {"inicio, meio e fim", 3000, {0, 1500, 2999}, {0, 1500, 2997, 2998, 2999}, "Mais 2995 mensagens não exibidas.",
         kMensagem},
        {"so entre as mais novas", 3000, {2990, 2999}, {2990, 2996, 2997, 2998, 2999},
         "Mais 2995 mensagens não exibidas.", kMensagem},
        // More ends with errors than windows: the newest of them, and the count says some errors are not shown.
        {"mais fins com erros que janelas", 3000, {3, 10, 11, 12, 13, 14, 15}, {11, 12, 13, 14, 15},
         "Mais 2995 mensagens não exibidas.", kErro},
        {"dos dois lados do limite da leitura", 3000, {3, 10, 100, 200, 2990, 2995, 2999}, {100, 200, 2990, 2995, 2999},
         "Mais 2995 mensagens não exibidas.", kErro},
        {"nenhum fim com erros", 3000, {}, {2995, 2996, 2997, 2998, 2999}, "Mais 2995 mensagens não exibidas.",
         kMensagem},
        {"cabem todas", 5, {0}, {0, 1, 2, 3, 4}, "", kMensagem},
        {"uma a mais", 6, {0}, {0, 2, 3, 4, 5}, "Mais 1 mensagem não exibida.", kMensagem},
        {"poucas linhas, fins com erros retidos", 8, {0, 1, 2, 3, 4, 5, 6}, {2, 3, 4, 5, 6},
         "Mais 3 mensagens não exibidas.", kErro},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::filesystem::remove(Log());
        NotificadorGravado notificador;
        TocadorGravado tocador;
        ObservadorLog observador(pasta_.Caminho(), notificador, tocador);
        // Starts, ends without errors and starts of a task with "[" in its name (error pictures, not ends with
        // errors) between the ends with errors.
        std::vector<std::string> linhas;
        for (int i = 0; i < c.linhas; ++i) {
            const std::string inicio = "05/03/2024 14:07:09 - Tarefa ";
            if (c.erros.count(i))
                linhas.push_back(inicio + std::to_string(i) + " encerrada [2]");
            else if (i % 3 == 0)
                linhas.push_back(inicio + std::to_string(i) + " iniciada");
            else if (i % 3 == 1)
                linhas.push_back(inicio + "[Contas] " + std::to_string(i) + " iniciada");
            else
                linhas.push_back(inicio + std::to_string(i) + " encerrada [0]");
        }
        AdLinhasTxt(Log(), linhas);
        observador.ObtemLog();

        std::vector<std::string> esperadas;
        if (!c.resumo.empty()) esperadas.push_back(c.resumo);
        for (const int i : c.mostradas) esperadas.push_back(linhas[static_cast<std::size_t>(i)]);
        EXPECT_EQ(notificador.Mensagens(), esperadas);
        ASSERT_LE(notificador.notificacoes.size(), kNotificacoesPorPassagem + 1);
        ASSERT_FALSE(notificador.notificacoes.empty());
        if (!c.resumo.empty()) {
            EXPECT_EQ(notificador.notificacoes.front().tipo, c.tipoResumo);
        }
        for (const auto& n : notificador.notificacoes) {
            EXPECT_EQ(n.titulo, "Zel Backup 3");
            EXPECT_EQ(n.duracaoMs, 10000);
        }
        // Nothing comes back at the next pass.
        observador.ObtemLog();
        EXPECT_EQ(notificador.notificacoes.size(), esperadas.size());
    }
}

TEST_F(ObservadorLogTest, SomSemArquivoNaoToca) {
    observador_.modoSom = "S";
    std::remove((pasta_ / kSomIniciada).c_str());
    AcrescentaLinhaLog(Log(), kInicio);
    observador_.ObtemLog();
    EXPECT_EQ(notificador_.notificacoes.size(), 1u);
    EXPECT_TRUE(tocador_.tocados.empty());
}

TEST_F(ObservadorLogTest, SemLogNadaAcontece) {
    observador_.modoSom = "S";
    observador_.ObtemLog();
    EXPECT_TRUE(notificador_.notificacoes.empty());
    EXPECT_TRUE(tocador_.tocados.empty());
}

}  // namespace
}  // namespace zel::teste
