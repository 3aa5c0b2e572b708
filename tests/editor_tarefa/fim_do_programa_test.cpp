// The program's end while works of the configuration program still run. Each case plays the program in a child
// process (this test program started again) that ends its event loop during the work: a work that only reads from
// a server that does not answer is left and does not hold the end; a destination's connection test that has sent
// its file is waited for until the file is gone from the destination and from the temporary root.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apoio_config.h"
#include "cloud/provedor_nuvem.h"
#include "config_app/arquivo_teste.h"
#include "config_app/form_contas_nuvem.h"
#include "config_app/form_principal_config.h"
#include "config_app/form_selecionar_diretorio_nuvem.h"
#include "config_app/ftp_editor.h"
#include "config_app/pagina_tarefa.h"
#include "config_app/teste_nuvem.h"
#include "platform/process.h"
#include "platform/seams.h"
#include "platform/system.h"
#include "shared/data_module.h"
#include "shared/database.h"
#include "shared_qt/aplicacao_qt.h"
#include "shared_qt/painel_aguarde.h"
#include "support/child_mode.h"
#include "support/cloud_peers.h"
#include "support/ftp_server.h"
#include "support/installation.h"
#include "support/ports.h"
#include "support/program_folder.h"
#include "support/temp_folder.h"
#include "support/vendor_server.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMarca = "--zel-fim-programa";
constexpr int kCodigoFilho = 7;
constexpr const char* kTokenDropbox = "dbx-do-teste";

// ---- The child ----

// Makes the application as the programs make it, runs `inicia` with a window, ends the event loop once `pronto`
// holds, and prints how long the end took, from the loop's end until the application is gone ("fim_ms=N").
void TerminaDuranteOTrabalho(const std::function<void(QWidget&)>& inicia, const std::function<bool()>& pronto) {
    static int argc = 1;
    static char nome[] = "fim-do-programa";
    static char* argv[] = {nome, nullptr};
    DialogosRoteiro dialogos;
    std::optional<AplicacaoQt> aplicacao(std::in_place, argc, argv);
    QElapsedTimer relogio;
    {
        QWidget janela;
        janela.show();
        inicia(janela);
        QTimer vigia;
        QObject::connect(&vigia, &QTimer::timeout, [&pronto] {
            if (pronto()) QCoreApplication::exit(kCodigoFilho);
        });
        vigia.start(10);
        aplicacao->exec();
        relogio.start();
    }
    aplicacao.reset();
    std::cout << "fim_ms=" << relogio.elapsed() << std::endl;
}

// A wait panel over a part of the window, as the pages have.
PainelAguarde* PainelNaJanela(QWidget& janela) { return new PainelAguarde(new QWidget(&janela)); }

// A server that takes connections and never answers, open until the process ends: a work left waiting on it stays
// blocked, whatever the child does after its end.
PortaEscuta& ServidorMudo() {
    static auto* mudo = new PortaEscuta;
    return *mudo;
}

// A destination's connection test run as its page runs it; the program ends when the test shows `etapa`.
void TestaETermina(const TesteConexao& teste, const std::string& etapa) {
    auto chegou = std::make_shared<std::atomic<bool>>(false);
    TerminaDuranteOTrabalho(
        [&](QWidget& janela) {
            TestaNaPagina(&janela, PainelNaJanela(janela), "Aguarde.",
                          [teste, etapa, chegou](const PassoTeste& passo) {
                              return teste([&passo, etapa, chegou](const std::string& texto) {
                                  passo(texto);
                                  if (texto == etapa) *chegou = true;
                              });
                          });
        },
        [chegou] { return chegou->load(); });
}

// The FTP destination test; the program ends while it removes the file (args: port, temporary root).
void TesteFtp(const std::vector<std::string>& a) {
    const ConfiguracaoFtp c = ConfiguracaoFtpEditor("127.0.0.1", std::stoi(a.at(1)), ServidorFtpTeste::kUsuario,
                                                    ServidorFtpTeste::kSenha, true, {});
    const std::string dirtemp = a.at(2);
    TestaETermina([c, dirtemp](const PassoTeste& passo) { return TestaDestinoFtp(c, "/", dirtemp, passo); },
                  "Removendo arquivo.");
}

// The Dropbox test through the real provider and the cloud program of a program folder; the program ends right
// after the upload (args: program folder, temporary root).
void TesteDropbox(const std::vector<std::string>& a) {
    struct Nuvem_ {
        AjustesInstalacao ajustes;
        std::unique_ptr<EsperaReal> espera;
        std::unique_ptr<AmbienteNuvem> ambiente;
        std::unique_ptr<ProvedorNuvem> provedor;
    };
    const std::string pasta = a.at(1), dirtemp = a.at(2);
    auto n = std::make_shared<Nuvem_>();
    n->ajustes = Configuracao::Carrega(pasta).Ajustes();
    n->espera = std::make_unique<EsperaReal>(n->ajustes.escalaEsperas);
    n->ambiente = std::make_unique<AmbienteNuvem>(AmbienteNuvem{n->ajustes, *n->espera, pasta, {}, nullptr});
    ContaNuvem conta;
    conta.nome = "ana@exemplo.com.br";
    conta.token = kTokenDropbox;
    n->provedor = FabricaNuvemPadrao()(Nuvem::Dropbox, conta, *n->ambiente);
    TestaETermina(
        [n, dirtemp](const PassoTeste& passo) {
            return TestaDestinoNuvem(*n->provedor, "/testes/", dirtemp, *n->espera, passo, false);
        },
        "Arquivo Enviado (2 de 3).");
}

// The FTP destination test against a server that never answers; the program ends while it connects (args:
// temporary root).
void TesteFtpMudo(const std::vector<std::string>& a) {
    PortaEscuta& mudo = ServidorMudo();
    const ConfiguracaoFtp c = ConfiguracaoFtpEditor("127.0.0.1", mudo.Porta(), "ana", "x", true, {});
    const std::string dirtemp = a.at(1);
    TerminaDuranteOTrabalho(
        [&](QWidget& janela) {
            TestaNaPagina(&janela, PainelNaJanela(janela), "Aguarde.", [c, dirtemp](const PassoTeste& passo) {
                return TestaDestinoFtp(c, "/", dirtemp, passo);
            });
        },
        [&mudo] { return mudo.RecebeuConexao(); });
}

// The Dropbox folder picker listing from an API that never answers (args: installation folder, account key).
void ListagemMuda(const std::vector<std::string>& a) {
    PortaEscuta& mudo = ServidorMudo();
    TDMConexao modulo(a.at(1), kSenhaTeste, std::string(InstalacaoTeste::kId));
    AjustesInstalacao ajustes = ConfiguracaoSemServidor().Ajustes();
    ajustes.nuvem.dropboxApi = "https://127.0.0.1:" + std::to_string(mudo.Porta());
    TerminaDuranteOTrabalho(
        [&](QWidget& janela) {
            (new TForm_SelecionarDiretorioNuvem(modulo, ajustes, a.at(1), Nuvem::Dropbox, std::stoi(a.at(2)),
                                                &janela))
                ->show();
        },
        [&mudo] { return mudo.RecebeuConexao(); });
}

// The Dropbox accounts brought in from a vendor site that never answers (args: installation folder).
void ContasDoSiteMudo(const std::vector<std::string>& a) {
    PortaEscuta& mudo = ServidorMudo();
    TDMConexao modulo(a.at(1), kSenhaTeste, std::string(InstalacaoTeste::kId));
    AjustesInstalacao ajustes = ConfiguracaoSemServidor().Ajustes();
    ajustes.urlsApi = {mudo.Url()};
    TerminaDuranteOTrabalho(
        [&](QWidget& janela) {
            auto* contas = new TFormContasNuvem(modulo, ajustes, Nuvem::Dropbox, &janela);
            contas->show();
            contas->TimerSincronizaTimer();
        },
        [&mudo] { return mudo.RecebeuConexao(); });
}

// The main window whose first report hangs in its look-up, as on a disk that stopped answering (args: installation
// folder).
void RelatorioPreso(const std::vector<std::string>& a) {
    TDMConexao modulo(a.at(1), kSenhaTeste, std::string(InstalacaoTeste::kId));
    ServicoFalso servico;
    auto comecou = std::make_shared<std::atomic<bool>>(false);
    TerminaDuranteOTrabalho(
        [&](QWidget& janela) {
            auto* principal = new TForm_ZelBackupPrincipal(modulo, servico, a.at(1),
                                                           ConfiguracaoSemServidor().Ajustes(), &janela);
            principal->leDetalhes = [comecou](Conexao&, int, const std::string&, std::vector<LinhaRelatorio>&) {
                *comecou = true;
                for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
            };
            principal->show();
        },
        [comecou] { return comecou->load(); });
}

const bool kModoFilho = [] {
    const auto a = ArgumentosModoFilho(kMarca);
    if (!a) return false;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string& modo = a->front();
    if (modo == "ftp") TesteFtp(*a);
    else if (modo == "dropbox") TesteDropbox(*a);
    else if (modo == "ftp-mudo") TesteFtpMudo(*a);
    else if (modo == "listagem-muda") ListagemMuda(*a);
    else if (modo == "contas-site-mudo") ContasDoSiteMudo(*a);
    else if (modo == "relatorio-preso") RelatorioPreso(*a);
    else std::_Exit(99);
    // As main returns: a work left at the end does not hold the process.
    std::exit(kCodigoFilho);
}();

// ---- The tests ----

ResultadoProcesso Filho(std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(), {CaminhoExecutavel(), kMarca});
    OpcoesProcesso opcoes;
    opcoes.prazo = std::chrono::seconds(90);
    return ExecutaAguardando(argumentos, opcoes);
}

// How long the child's end took, as it printed it; -1 when it did not.
long FimMs(const std::string& saida) {
    const size_t p = saida.find("fim_ms=");
    return p == std::string::npos ? -1 : std::stol(saida.substr(p + 7));
}

// Works that only read, blocked on a server that does not answer (for 15 s or more) or on a look-up that hangs, are
// left: the end takes a moment. The FTP test left before it sent anything leaves its local folder, which the next
// start removes.
TEST(FimDoPrograma, NaoEsperaOQueSoLeDeUmServidorMudo) {
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    inst.Principal().Executa("update tb_opcoes set app_versao_email = 'cliente@exemplo.com.br', "
                             "app_versao_senha = 'chave'");
    inst.InsereTarefa("Fiscal");
    inst.Principal().Executa("insert into tb_dropbox_contas (id_computador, dropbox_token, dropbox_conta, "
                             "dropbox_app) values (?, 'token', 'ana@exemplo.com.br', 1)",
                             {InstalacaoTeste::kId});
    const std::string conta = std::to_string(inst.Principal().UltimoId());
    PastaTemporaria dirtemp("zel_fim_temp_");
    const std::vector<std::vector<std::string>> casos{
        {"listagem-muda", inst.Pasta(), conta},
        {"contas-site-mudo", inst.Pasta()},
        {"ftp-mudo", dirtemp.Caminho()},
        {"relatorio-preso", inst.Pasta()},
    };
    for (const std::vector<std::string>& caso : casos) {
        SCOPED_TRACE(caso.front());
        const ResultadoProcesso r = Filho(caso);
        EXPECT_FALSE(r.prazoEsgotado);
        EXPECT_EQ(r.codigoSaida, kCodigoFilho) << r.saida;
        const long fim = FimMs(r.saida);
        EXPECT_GE(fim, 0) << r.saida;
        EXPECT_LT(fim, 5000) << r.saida;
    }
    // The FTP test, left before its upload, had made its local file: the end removed it.
    EXPECT_TRUE(fs::is_empty(dirtemp.Raiz()));
}

// The FTP test that has sent its file is waited for while the server takes its time to delete it: nothing is left
// on the server nor in the temporary root.
TEST(FimDoPrograma, EsperaOTesteFtpQueEnviouAteApagarOArquivo) {
    ServidorFtpTeste ftp;
    FalhasFtp falhas;
    falhas.comandoLento = "DELE";
    falhas.segundosResposta = 2;
    ftp.DefineFalhas(falhas);
    PastaTemporaria dirtemp("zel_fim_temp_");
    const ResultadoProcesso r = Filho({"ftp", std::to_string(ftp.Porta()), dirtemp.Caminho()});
    EXPECT_EQ(r.codigoSaida, kCodigoFilho) << r.saida;
    bool apagou = false;
    for (const std::string& c : ftp.Comandos()) apagou = apagou || c.rfind("DELE ", 0) == 0;
    EXPECT_TRUE(apagou) << "the test got to the removal";
    EXPECT_TRUE(fs::is_empty(ftp.Raiz())) << "the file is gone from the server";
    EXPECT_TRUE(fs::is_empty(dirtemp.Raiz())) << "and from the temporary root";
}

// The same for the Dropbox test: the end waits through its pause after the upload and its removal.
TEST(FimDoPrograma, EsperaOTesteDropboxQueEnviouAteApagarOArquivo) {
    PeerNuvem peer;
    peer.DefineTokensDropbox({kTokenDropbox});
    PastaProgramaTeste pasta{{"zelbackupcloud"}};
    std::string url = peer.Url();
    url.pop_back();
    // The test's pause of 5 s after the upload takes 2 s.
    pasta.EscreveConfiguracao({{"ca_certificados", Certificados().ca},
                               {"url_dropbox_api", url},
                               {"url_dropbox_content", url},
                               {"escala_esperas", "0.4"}});
    PastaTemporaria dirtemp("zel_fim_temp_");
    const ResultadoProcesso r = Filho({"dropbox", pasta.Caminho(), dirtemp.Caminho()});
    EXPECT_EQ(r.codigoSaida, kCodigoFilho) << r.saida;
    bool enviou = false;
    for (const PeerNuvem::Registro& registro : peer.Registros())
        enviou = enviou || registro.linha.find("/2/files/upload") != std::string::npos;
    EXPECT_TRUE(enviou) << "the test sent its file";
    for (const auto& [caminho, conteudo] : peer.ArquivosDropbox())
        EXPECT_EQ(caminho.find("Zel Backup_"), std::string::npos) << caminho << " stayed at the peer";
    EXPECT_TRUE(fs::is_empty(dirtemp.Raiz())) << "the local file is gone too";
}

}  // namespace
}  // namespace zel::teste
