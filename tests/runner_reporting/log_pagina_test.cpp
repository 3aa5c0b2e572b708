// The run report to the vendor's web service (the real service over HTTPS with the test CA).
#include <httplib.h>
#include <gtest/gtest.h>

#include <thread>

#include "apoio_relatorio.h"
#include "platform/system.h"
#include "shared/files.h"
#include "shared/settings.h"
#include "support/peer_https.h"
#include "support/vendor_server.h"
#include "task_runner/relatorio.h"

namespace zel::teste {
namespace {

// Checks EnviaLogPagina, which posts the run's log, arguments and error counts to the web service
// and gives 1 when the log is accepted, 0 otherwise. The first tests use the fixture's server and
// read the stored row back from computador_log. The later ones overwrite the addresses in ajustes,
// either with a local peer that sends a fixed reply or with a closed port. SetUp puts these lines
// in the panel first, so whatever follows them was written by the call.
const std::vector<std::string> kLinhasLog{"Zel Backup (3.0.0.1)", "", "Tipo de execução: Execução iniciada por agendamento.",
                                          "05/03/2024 14:07:09 - Fim do backup: 0 erros."};

// Distinct counts, so a field sent under the wrong name shows.
ContagemErros Contagem() {
    ContagemErros c;
    c.erros_oa = 1;
    c.erros_ob = 2;
    c.erros_of = 3;
    c.erros_c = 4;
    c.erros_dp = 5;
    c.erros_df = 6;
    c.erros_dn = 7;
    c.erros_ea = 8;
    c.erros_ed = 9;
    return c;
}

// Turns a missing column into an exception that names it, so it can't be mistaken for an empty
// value. The check must come before the cast, which would make a huge index of a negative one;
// at() then guards the row and the cell.
std::string Campo(const ResultadoConsulta& r, size_t linha, const std::string& coluna) {
    const int indice = r.Coluna(coluna);
    if (indice < 0) throw std::runtime_error("coluna ausente: " + coluna);
    return r.linhas.at(linha).at(static_cast<size_t>(indice)).AsString();
}

class EnviaLogPaginaTest : public ComServidorVendedor<> {
protected:
    // Does not call a SetUp of the base class, so servidor_ has to exist before this runs.
    void SetUp() override {
        ctx_.contexto.ajustes = servidor_->ConfiguracaoCliente().Ajustes();
        for (const auto& linha : kLinhasLog) ctx_.painel.AdicionaLinha(linha);
        // The bar stands at 1 of 4, so the single step made by EnviaLogPagina gives 2 of 4, or
        // 50%.
        ctx_.painel.BarraGeral.maximo = 4;
        ctx_.painel.BarraGeral.posicao = 1;
    }

    std::vector<std::string> LinhasNovas() const { return ctx_.LinhasDepois(kLinhasLog.size()); }

    PastaTemporaria pasta_{"zel_relatorio_"};
    ContextoTeste ctx_{pasta_.Caminho()};
};

TEST_F(EnviaLogPaginaTest, EnviaTodosOsCamposEEscreveAResposta) {
    // The entries are the task ids, the execution type, the time and the day. The id sent is the
    // one passed to the call, not the list "7,3".
    ctx_.contexto.argumentos = {"7,3", "S", "02:30", "1"};
    // Copied before the call, because the call adds lines of its own to the panel and the log sent
    // must not contain them.
    const std::string logAntes = ctx_.painel.TextoLog();
    const size_t antes = servidor_->Linhas("computador_log").linhas.size();

    EXPECT_EQ(EnviaLogPagina(ctx_.contexto, 7, "Contabilidade_Mensal", 0, Contagem()), 1);

    const ResultadoConsulta r = servidor_->Linhas("computador_log");
    ASSERT_EQ(r.linhas.size(), antes + 1);
    // The old row count is the index of the new row: with 5 rows before, it is row 5.
    const size_t i = antes;
    const std::vector<std::string> macs = MacAddressLista();
    // Contagem adds up to 45 errors, yet sucesso is "S": the flag follows the total passed as 0,
    // not the separate counts.
    const std::vector<std::pair<std::string, std::string>> esperados{
        {"sys", "ZEL"},
        {"computador", SerialHd()},
        {"log", logAntes},
        {"tarefa", "Contabilidade_Mensal"},
        {"tipo_execucao", "S"},
        {"horario", "02:30"},
        {"dia", "1"},
        {"sucesso", "S"},
        {"versao", VersaoCompilada()},
        {"id_tarefa", "7"},
        {"erros_oa", "1"},
        {"erros_ob", "2"},
        {"erros_of", "3"},
        {"erros_c", "4"},
        {"erros_dp", "5"},
        {"erros_df", "6"},
        {"erros_dn", "7"},
        {"erros_ea", "8"},
        {"erros_ed", "9"},
        {"mac", macs.empty() ? std::string() : macs[0]},
    };
    for (const auto& [coluna, valor] : esperados) EXPECT_EQ(Campo(r, i, coluna), valor) << coluna;
    // Makes sure the log compared above had CR LF in it, so that the comparison also covers the
    // line ends.
    EXPECT_NE(logAntes.find("\r\n"), std::string::npos);

    EXPECT_EQ(LinhasNovas(), (std::vector<std::string>{"", "Envio do log a página de monitoramento:",
                                                       "Log recebido com sucesso."}));
    EXPECT_EQ(ctx_.painel.BarraGeral.posicao, 2);
    EXPECT_EQ(ctx_.painel.Titulo(), "Zel Backup Pró - Executar Backup [" + ctx_.painel.BarraGeral.rotulo + "]");
    EXPECT_EQ(ctx_.painel.BarraGeral.rotulo, "50%");
}

TEST_F(EnviaLogPaginaTest, ComErrosEnviaSucessoNEHorarioEDiaVaziosSemOsArgumentos) {
    ctx_.contexto.argumentos = {"7", "M", "", ""};

    // Here the total is 3 and the separate counts are zero, the reverse of the test above. Id 12
    // also differs from the "7" in the arguments.
    EXPECT_EQ(EnviaLogPagina(ctx_.contexto, 12, "Fotos", 3, ContagemErros{}), 1);

    const ResultadoConsulta r = servidor_->Linhas("computador_log");
    // With no stored row the subtraction would wrap around, and at() in Campo would throw.
    const size_t i = r.linhas.size() - 1;
    EXPECT_EQ(Campo(r, i, "sucesso"), "N");
    EXPECT_EQ(Campo(r, i, "tipo_execucao"), "M");
    EXPECT_EQ(Campo(r, i, "horario"), "");
    EXPECT_EQ(Campo(r, i, "dia"), "");
    EXPECT_EQ(Campo(r, i, "id_tarefa"), "12");
    EXPECT_EQ(Campo(r, i, "erros_oa"), "0");
}

struct CasoResposta {
    const char* nome;
    const char* corpo;
    const char* tipo;
    std::vector<std::string> linhas;  // added after "Envio do log ..."
};

// Googletest calls this to show the parameter by its name in its messages.
void PrintTo(const CasoResposta& caso, std::ostream* os) { *os << caso.nome; }

class RespostaLogPaginaTest : public EnviaLogPaginaTest, public ::testing::WithParamInterface<CasoResposta> {};

TEST_P(RespostaLogPaginaTest, SoAceitaSuccessTrue) {
    const CasoResposta& caso = GetParam();
    PeerHttps peer;
    // Capturing caso by reference works because the parameter outlives the test body, and with it
    // the peer.
    peer.Servidor().Post("/apicomputadorlog/add", [&caso](const httplib::Request&, httplib::Response& res) {
        res.set_content(caso.corpo, caso.tipo);
    });
    peer.Inicia();
    // The test CA goes along with the peer's address so that the HTTPS connection is accepted and
    // the reply decides the result.
    ctx_.contexto.ajustes =
        Configuracao::DeTexto("urls_api=" + peer.Url() + "\nca_certificados=" + Certificados().ca + "\n").Ajustes();

    EXPECT_EQ(EnviaLogPagina(ctx_.contexto, 7, "Fotos", 0, ContagemErros{}), 0);

    std::vector<std::string> esperadas{"", "Envio do log a página de monitoramento:"};
    esperadas.insert(esperadas.end(), caso.linhas.begin(), caso.linhas.end());
    EXPECT_EQ(LinhasNovas(), esperadas);
    // The general bar moves on even when the log was not accepted.
    EXPECT_EQ(ctx_.painel.BarraGeral.posicao, 2);
}

// Only the reply with success false adds a line, taken from its error field; the info text in the
// other JSON replies must not appear. The names become part of the test names, so they must be
// unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Casos, RespostaLogPaginaTest,
    ::testing::Values(
        CasoResposta{"NaoJson", "<html><body>Serviço indisponível</body></html>", "text/html", {}},
        CasoResposta{"SemSuccess", R"({"info":"Log recebido com sucesso."})", "application/json", {}},
        CasoResposta{"SuccessOutroValor", R"({"success":"talvez","info":"x"})", "application/json", {}},
        CasoResposta{"SuccessFalse", R"({"success":false,"error":"Computador não cadastrado."})",
                     "application/json", {"Computador não cadastrado."}}),
    [](const ::testing::TestParamInfo<CasoResposta>& caso) { return std::string(caso.param.nome); });

TEST_F(EnviaLogPaginaTest, ServicoInalcancavelDaZeroSemLinhaEEsperaEntreOsEnderecos) {
    const std::string fechada = "https://127.0.0.1:" + std::to_string(PortaFechada()) + "/";
    // The same closed address is listed twice: two attempts have one gap, so a single wait is
    // expected, with none after the last attempt.
    ctx_.contexto.ajustes = Configuracao::DeTexto("urls_api=" + fechada + "," + fechada +
                                                  "\nca_certificados=" + Certificados().ca + "\n")
                                .Ajustes();

    EXPECT_EQ(EnviaLogPagina(ctx_.contexto, 7, "Fotos", 0, ContagemErros{}), 0);

    EXPECT_EQ(LinhasNovas(), (std::vector<std::string>{"", "Envio do log a página de monitoramento:"}));
    // The wait between the two addresses goes through the run's sleeper.
    EXPECT_EQ(ctx_.espera.Milissegundos(), (std::vector<long long>{15000}));
}

}  // namespace
}  // namespace zel::teste
