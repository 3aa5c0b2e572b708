// ObtemLog: one notification per new line, its kind from the line, and the sound of the pass's last line by the
// sound mode.
#include <gtest/gtest.h>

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
    ASSERT_EQ(notificador_.notificacoes.size(), kNotificacoesPorPassagem);
    EXPECT_EQ(kNotificacoesPorPassagem, 5u);
    EXPECT_EQ(notificador_.Mensagens(), std::vector<std::string>(linhas.end() - 5, linhas.end()));
    EXPECT_EQ(notificador_.notificacoes.back().tipo, kErro);
    // The last line's sound still plays, once.
    EXPECT_EQ(Tocados(), std::vector<std::string>{kSomEncerradaErros});

    // A few new lines later: all of them, nothing of before again.
    AcrescentaLinhaLog(Log(), kInicio);
    AcrescentaLinhaLog(Log(), kFimSemErros);
    observador_.ObtemLog();
    ASSERT_EQ(notificador_.notificacoes.size(), 7u);
    EXPECT_EQ(notificador_.notificacoes[5].mensagem, kInicio);
    EXPECT_EQ(notificador_.notificacoes[6].mensagem, kFimSemErros);
    EXPECT_EQ(tocador_.tocados.size(), 1u);  // mode E: no sound for an end without errors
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
