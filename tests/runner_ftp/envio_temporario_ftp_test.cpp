// FTP destinations upload under a temporary name of the task, record the copy and rename only a complete file:
// runs killed at chosen points of an upload never leave a partial archive under a backup's name nor an archive that
// no record names, and the next send clears what they left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "ftp_fixture.h"
#include "task_runner/fases.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

class EnvioTemporarioFtp : public FtpTeste {
protected:
    void SetUp() override {
        FtpTeste::SetUp();
        fs::create_directories(Raiz());
        fs::create_directories(Servidor().Raiz() + "backups");
        tarefa_ = InsereTarefa("Contas FTP", 0, 1);
        destino_ = InsereDestinoFtp(tarefa_, "/backups/");
        InsereCopiaFtp(tarefa_, destino_, "Velha.rar");
        EscreveRemoto("backups/Velha.rar", "cópia anterior");
    }

    // The archive of run n: incompressible, large enough for several progress steps.
    std::string Arquivo(int n) {
        const std::string nome = Raiz() + "/Contas FTP_1003202508000" + std::to_string(n);
        if (!fs::exists(nome + ".rar")) {
            std::mt19937 gerador(static_cast<unsigned>(n));
            std::string conteudo(2000000, '\0');
            for (char& c : conteudo) c = static_cast<char>(gerador());
            EscreveArquivo(nome + ".rar", conteudo);
        }
        return nome;
    }
    static std::string Nome(const std::string& trabalho) { return fs::path(trabalho).filename().string() + ".rar"; }
    std::string Temporario(const std::string& trabalho) const {
        return Nome(trabalho) + ".parcial-" + kComputadorCiclo + "-" + std::to_string(tarefa_);
    }

    // The FTP phase of a run as a new runner process makes it, with this run log and keep count.
    int Envia(PainelExecucao& painel, const std::string& trabalho, int manter = 1) {
        ContextoExecucao contexto{painel, *dm_, esperas_, relogio_, pasta_->Caminho(), kSenhaCiclo, {"", "M", "", ""}};
        dados_ = Dados(tarefa_);
        return ExecutaCopiasFTP(contexto, dados_, trabalho, {manter, {}, true});
    }
    // The point "the run has recorded the copy of that archive".
    std::function<bool(const PainelExecucao&)> Registrada(const std::string& trabalho) {
        return [this, nome = Nome(trabalho)](const PainelExecucao&) {
            return std::any_of(dados_.tarefaArquivos.begin(), dados_.tarefaArquivos.end(),
                               [&](const LinhaTarefaArquivo& l) { return l.nomearquivobkp == nome; });
        };
    }

    std::vector<std::string> NoServidor() const { return NomesNaPasta(Servidor().Raiz() + "backups"); }

    int tarefa_ = 0;
    int destino_ = 0;
    DadosTarefa dados_;  // of the last Envia, as the phase leaves them
};

struct CasoMorteFtp {
    const char* titulo;
    std::function<bool(const PainelExecucao&)> ponto;  // none: right after the copy was recorded
    bool ficaComONome;  // the killed run's archive stands under its name
    bool registrada;    // the killed run's copy is recorded
};

void PrintTo(const CasoMorteFtp& caso, std::ostream* saida) { *saida << caso.titulo; }

class MorteNoEnvioFtp : public EnvioTemporarioFtp, public ::testing::WithParamInterface<CasoMorteFtp> {};

TEST_P(MorteNoEnvioFtp, NadaParcialComONomeFinalEAProximaLimpaOQueFicou) {
    const CasoMorteFtp caso = GetParam();
    const std::string primeiro = Arquivo(1);
    ASSERT_TRUE(MorreNoFilho([&] {
        PainelQueMorre painel(&relogio_, caso.ponto ? caso.ponto : Registrada(primeiro));
        Envia(painel, primeiro);
    }));

    const std::vector<std::string> deixados = NoServidor();
    const bool comNome = std::count(deixados.begin(), deixados.end(), Nome(primeiro)) > 0;
    EXPECT_EQ(comNome, caso.ficaComONome);
    if (comNome) {
        EXPECT_EQ(LeArquivo(Servidor().Raiz() + "backups/" + Nome(primeiro)), LeArquivo(primeiro + ".rar"));
    }
    const std::vector<std::string> registradas = CopiasRegistradas(destino_);
    EXPECT_EQ(std::count(registradas.begin(), registradas.end(), Nome(primeiro)), caso.registrada ? 1 : 0);

    // The next run sends its own archive, clears the dead run's temporary file and keeps one copy; a recorded copy
    // of the dead run goes with the removal's line, whether it was there or not.
    const std::string segundo = Arquivo(2);
    EXPECT_EQ(Envia(Painel(), segundo), 0) << Painel().TextoLog();
    EXPECT_EQ(TemLinha(" - Arquivo antigo removido do FTP: \"" + Nome(primeiro) + "\""), caso.registrada)
        << Painel().TextoLog();
    EXPECT_EQ(NoServidor(), std::vector<std::string>{Nome(segundo)});
    EXPECT_EQ(LeArquivo(Servidor().Raiz() + "backups/" + Nome(segundo)), LeArquivo(segundo + ".rar"));
    EXPECT_EQ(CopiasRegistradas(destino_), std::vector<std::string>{Nome(segundo)});
}

INSTANTIATE_TEST_SUITE_P(
    Pontos, MorteNoEnvioFtp,
    ::testing::Values(
        CasoMorteFtp{"MeioDoEnvio",
                     [](const PainelExecucao& p) {
                         return p.BarraItem.maximo > 1000 && p.BarraItem.posicao > 0 &&
                                p.BarraItem.posicao < p.BarraItem.maximo;
                     },
                     false, false},
        CasoMorteFtp{"FimDosDados",
                     [](const PainelExecucao& p) {
                         return p.BarraItem.maximo > 1000 && p.BarraItem.posicao == p.BarraItem.maximo;
                     },
                     false, false},
        CasoMorteFtp{"AoRegistrar", nullptr, false, true},
        CasoMorteFtp{"AposRenomear", NaLinha("Arquivo enviado ao FTP."), true, true},
        CasoMorteFtp{"AoRemoverAAntiga", NaLinha("Arquivo antigo removido do FTP"), true, true}),
    [](const auto& caso) { return std::string(caso.param.titulo); });

TEST_F(EnvioTemporarioFtp, EnviaComNomeTemporarioERenomeia) {
    const std::string trabalho = Arquivo(1);
    EXPECT_EQ(Envia(Painel(), trabalho), 0) << Painel().TextoLog();
    EXPECT_EQ(NoServidor(), std::vector<std::string>{Nome(trabalho)});
    const auto comandos = Servidor().Comandos();
    const auto posicao = [&](const std::string& comando) {
        return std::find_if(comandos.begin(), comandos.end(),
                            [&](const std::string& c) { return c.ends_with(comando); }) -
               comandos.begin();
    };
    const auto stor = posicao("STOR " + Temporario(trabalho)), rnfr = posicao("RNFR /backups/" + Temporario(trabalho)),
               rnto = posicao("RNTO /backups/" + Nome(trabalho));
    EXPECT_LT(stor, rnfr);
    EXPECT_EQ(rnfr + 1, rnto);
    EXPECT_LT(rnto, static_cast<long>(comandos.size()));
    EXPECT_TRUE(TemLinha(" - Arquivo enviado ao FTP."));
}

TEST_F(EnvioTemporarioFtp, ServidorQueNaoRenomeiaEhErroSemCopiaParcial) {
    FalhasFtp falhas;
    falhas.recusaRenomear = true;
    Servidor().DefineFalhas(falhas);
    const std::string trabalho = Arquivo(1);

    EXPECT_EQ(Envia(Painel(), trabalho), 1);
    EXPECT_TRUE(TemLinha(" - Erro ao enviar arquivo ao FTP! Não foi possível renomear \"" + Temporario(trabalho) +
                         "\" para \"" + Nome(trabalho) + "\": \"550 Rename not allowed.\"."))
        << Painel().TextoLog();
    EXPECT_FALSE(TemLinha("Arquivo enviado ao FTP."));
    // Neither the archive nor what was sent of it is left; the old copy stays, recorded alone.
    EXPECT_EQ(NoServidor(), std::vector<std::string>{"Velha.rar"});
    EXPECT_EQ(CopiasRegistradas(destino_), std::vector<std::string>{"Velha.rar"});
}

// The listing that checks the renamed copy fails: one error, nothing removed, and the copy keeps its record, which
// counts in the next run's keep count while the file is there and is dropped once it is not.
class ListagemQueFalhaAposRenomear : public EnvioTemporarioFtp, public ::testing::WithParamInterface<bool> {};

TEST_P(ListagemQueFalhaAposRenomear, UmErroEORegistroFicaAteAProximaListagem) {
    const bool apagadaDepois = GetParam();
    FalhasFtp falhas;
    falhas.recusaListaAposRenomear = true;
    Servidor().DefineFalhas(falhas);
    const std::string primeiro = Arquivo(1);

    EXPECT_EQ(Envia(Painel(), primeiro), 1) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Erro ao conferir o arquivo enviado ao FTP: \"" + Nome(primeiro) +
                         "\" \"451 Listing aborted.\"."))
        << Painel().TextoLog();
    EXPECT_FALSE(TemLinha("Arquivo enviado ao FTP.")) << Painel().TextoLog();
    EXPECT_FALSE(TemLinha("removido")) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha("Fim das cópias FTP: 1 erros."));
    EXPECT_EQ(NoServidor(), (std::vector<std::string>{Nome(primeiro), "Velha.rar"}));
    EXPECT_EQ(LeArquivo(Servidor().Raiz() + "backups/" + Nome(primeiro)), LeArquivo(primeiro + ".rar"));
    EXPECT_EQ(CopiasRegistradas(destino_), (std::vector<std::string>{"Velha.rar", Nome(primeiro)}));

    Servidor().DefineFalhas({});
    if (apagadaDepois) fs::remove(Servidor().Raiz() + "backups/" + Nome(primeiro));
    Painel().LimpaLog();
    const std::string segundo = Arquivo(2);
    EXPECT_EQ(Envia(Painel(), segundo, 2), 0) << Painel().TextoLog();
    EXPECT_EQ(TemLinha(" - Arquivo antigo removido do FTP: \"" + Nome(primeiro) + "\""), apagadaDepois)
        << Painel().TextoLog();
    EXPECT_EQ(TemLinha(" - Arquivo antigo removido do FTP: \"Velha.rar\""), !apagadaDepois) << Painel().TextoLog();
    const std::vector<std::string> esperadas = apagadaDepois
                                                   ? std::vector<std::string>{"Velha.rar", Nome(segundo)}
                                                   : std::vector<std::string>{Nome(primeiro), Nome(segundo)};
    EXPECT_EQ(CopiasRegistradas(destino_), esperadas);
}

INSTANTIATE_TEST_SUITE_P(ProximaExecucao, ListagemQueFalhaAposRenomear, ::testing::Bool(), [](const auto& caso) {
    return std::string(caso.param ? "ArquivoApagado" : "ArquivoNoServidor");
});

TEST_F(EnvioTemporarioFtp, SoOsTemporariosDestaTarefaNesteComputadorSaoLimpos) {
    const std::string outraTarefa = "Contas FTP_10032025070000.rar.parcial-777-" + std::to_string(tarefa_ + 1);
    const std::string outroComputador = "Contas FTP_10032025070000.rar.parcial-888-" + std::to_string(tarefa_);
    const std::string propria = "Contas FTP_10032025070000.rar.parcial-777-" + std::to_string(tarefa_);
    for (const std::string& nome : {outraTarefa, outroComputador, propria, std::string("notas.txt")})
        EscreveRemoto("backups/" + nome, "x");

    const std::string trabalho = Arquivo(1);
    EXPECT_EQ(Envia(Painel(), trabalho), 0) << Painel().TextoLog();
    std::vector<std::string> esperados{outraTarefa, outroComputador, Nome(trabalho), "notas.txt"};
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(NoServidor(), esperados);
}

}  // namespace
}  // namespace zel::teste
