// "Verificar" of the options window and the download window: the version answer from a local HTTPS peer, the
// installer downloaded, checked with a key made at test time and started (recorded) only while its signature holds.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "apoio_config.h"
#include "config_app/form_atualizar_fmx.h"
#include "config_app/form_opcoes.h"
#include "shared/assinatura.h"
#include "support/peer_https.h"
#include "support/test_doubles.h"
#include "support/test_files.h"
#include "support/versao_teste.h"
#include "ui_form_atualizar_fmx.h"
#include "ui_form_opcoes.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLocal = "3.4.0.0";
constexpr const char* kNova = "3.4.1.0";

// Public: the table of "Verificar" cases prepares the fixture from outside.
class AtualizacaoConfigTest : public ::testing::Test {
public:
    void SetUp() override {
        AplicacaoTeste();
        ::setenv("TMPDIR", temporaria_.Caminho().c_str(), 1);
        auto& s = peer_.Servidor();
        s.Post("/apiversao/get", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard trava(mutex_);
            res.set_content(resposta_, "application/json");
        });
        s.Get("/instalador.deb", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard trava(mutex_);
            const std::string corpo = instalador_;
            const auto pausa = pausa_;
            res.set_chunked_content_provider("application/octet-stream", [corpo, pausa](size_t posicao, httplib::DataSink& d) {
                if (posicao >= corpo.size()) {
                    d.done();
                    return true;
                }
                std::this_thread::sleep_for(pausa);
                return d.write(corpo.data() + posicao, std::min<size_t>(4096, corpo.size() - posicao));
            });
        });
        peer_.Inicia();
        Publica(kNova);
    }
    void TearDown() override {
        EsperaTrabalhosDasJanelas();
        ::unsetenv("TMPDIR");
    }

    void Responde(const std::string& texto) {
        std::lock_guard trava(mutex_);
        resposta_ = texto;
    }

    // The installer of versao, signed (alterado: one byte changed after signing).
    void Publica(const std::string& versao, bool alterado = false) {
        const std::string arquivo = temporaria_ / "publicado.deb";
        EscreveArquivo(arquivo, "!<arch>\n" + std::string(20000, 'd'));
        const std::string assinatura = AssinaArquivo(*chave_, versao, arquivo, kTipoInstalador);
        std::string bytes = LeArquivo(arquivo);
        if (alterado) bytes[100] ^= 1;
        std::lock_guard trava(mutex_);
        instalador_ = bytes;
        resposta_ = nlohmann::json{{"success", "true"},
                                   {"error", nullptr},
                                   {"versao", versao},
                                   {"urlzip", "https://exemplo/pacote.zip"},
                                   {"url", peer_.Url() + "instalador.deb"},
                                   {"tamanhoinstalador", std::to_string(bytes.size())},
                                   {"assinaturainstalador", assinatura}}
                        .dump();
    }

    AjustesInstalacao Ajustes(const std::string& chave) {
        return Configuracao::DeTexto("urls_api=" + peer_.Url() + "\nca_certificados=" + Certificados().ca +
                                     "\nescala_esperas=0\neditor_chave_publica=" + chave + "\n")
            .Ajustes();
    }
    OfertaAtualizacao Oferta() {
        SemEspera espera;
        const auto v = VerificaAtualizacaoDisponivel(AcessoApiDe(Ajustes(chave_->Publica())), chave_->Publica(), kLocal,
                                                     espera);
        EXPECT_EQ(v.resultado, VerificacaoAtualizacao::Resultado::Disponivel) << v.mensagem;
        return v.oferta;
    }
    std::unique_ptr<TFormAtualizarFMX> Janela() {
        auto janela = std::make_unique<TFormAtualizarFMX>(
            Oferta(), Ajustes(chave_->Publica()), lancador_,
            [this](const std::string& programa) { return runner_ && programa == "ZelBackupTask.exe"; });
        janela->encerraAplicacao = [this] { ++encerrada_; };
        return janela;
    }
    std::vector<std::string> ArquivosTemporarios() {
        std::vector<std::string> nomes;
        for (const auto& e : fs::recursive_directory_iterator(temporaria_.Caminho()))
            if (e.path().filename() != "publicado.deb" && e.path().filename() != "publicado.deb.sig")
                nomes.push_back(e.path().string());
        return nomes;
    }

    const ChaveTeste* chave_ = &ChaveEditor();
    PastaTemporaria temporaria_{"zel_tmp_"};
    PeerHttps peer_;
    std::mutex mutex_;
    std::string resposta_;
    std::string instalador_;
    std::chrono::milliseconds pausa_{0};
    LancadorGravado lancador_;
    bool runner_ = false;
    int encerrada_ = 0;
    DialogosRoteiro dialogos_;
};

struct CasoVerificar {
    const char* nome;
    std::function<void(AtualizacaoConfigTest&)> prepara;
    std::string versaoPropria;
    bool comChave;
    std::string mensagem;  // empty: the offer is asked instead
};

TEST_F(AtualizacaoConfigTest, MensagemOuOfertaConformeAResposta) {
    const CasoVerificar casos[] = {
        {"VersaoIgual", [](AtualizacaoConfigTest& t) { t.Publica(kLocal); }, kLocal, true, "O aplicativo está atualizado!"},
        {"VersaoMaisAntigaNaoEOferecida", [](AtualizacaoConfigTest& t) { t.Publica("3.3.9.9"); }, kLocal, true,
         "O aplicativo está atualizado!"},
        {"QuartaParteMaisNovaEOferecida", [](AtualizacaoConfigTest& t) { t.Publica("3.4.0.1"); }, kLocal, true, ""},
        {"ErroDoServico",
         [](AtualizacaoConfigTest& t) { t.Responde(R"({"success":"false","error":"Em manutenção"})"); },
         kLocal, true, "Erro de conexão: Em manutenção"},
        {"FalsoSemErroMostraARespostaComoVeio",
         [](AtualizacaoConfigTest& t) { t.Responde(R"({"success":"false","error":""})"); }, kLocal, true,
         R"({"success":"false","error":""})"},
        {"VersaoLocalIndefinida", [](AtualizacaoConfigTest&) {}, "0.0.0.0", true,
         "Não conseguimos determinar a versão local, por favor verifique se o Zel Backup está atualizado."},
        {"SemChave", [](AtualizacaoConfigTest&) {}, kLocal, false,
         "Atualização não permitida: Nenhuma chave pública do editor configurada (editor_chave_publica)."},
        {"InstaladorPorHttp",
         [](AtualizacaoConfigTest& t) {
             t.Responde(R"({"success":"true","error":null,"versao":"3.4.1.0","url":"http://exemplo/z.deb",)"
                        R"("tamanhoinstalador":"10","assinaturainstalador":"YQ=="})");
         },
         kLocal, true,
         "A versão 3.4.1.0 não pode ser baixada: Endereço recusado (somente https é aceito): http://exemplo/z.deb"},
    };
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    ServicoFalso servico;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Publica(kNova);
        c.prepara(*this);
        dialogos_.mensagens.clear();
        dialogos_.perguntas.clear();
        dialogos_.respostas = {true};
        TForm_Opcoes janela(inst.Modulo(), servico, Ajustes(c.comChave ? chave_->Publica() : ""));
        janela.show();
        ASSERT_TRUE(EsperaAte([&] { return !janela.Ocupado(); }));
        janela.versaoPropria = c.versaoPropria;
        std::vector<OfertaAtualizacao> abertas;
        janela.abreDownload = [&](const OfertaAtualizacao& o) { abertas.push_back(o); };
        janela.ui()->SpeedButtonAtualizacaoVerificar->click();
        ASSERT_TRUE(EsperaAte([&] { return !janela.Ocupado(); }));
        if (c.mensagem.empty()) {
            EXPECT_TRUE(dialogos_.mensagens.empty());
            ASSERT_EQ(dialogos_.perguntas.size(), 1u);
            EXPECT_EQ(dialogos_.perguntas[0], "Versão 3.4.0.1 Disponível! Iniciar Download?");
            ASSERT_EQ(abertas.size(), 1u);
            EXPECT_EQ(abertas[0].versao, "3.4.0.1");
            EXPECT_EQ(abertas[0].instalador.url, peer_.Url() + "instalador.deb");
        } else {
            EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{c.mensagem});
            EXPECT_TRUE(dialogos_.perguntas.empty());
            EXPECT_TRUE(abertas.empty());
        }
    }
}

TEST_F(AtualizacaoConfigTest, BaixaEmPastaPrivadaEIniciaOInstaladorAssinado) {
    auto janela = Janela();
    janela->show();
    ASSERT_TRUE(EsperaAte([&] { return !janela->Baixando(); }));
    auto* ui = janela->ui();
    EXPECT_EQ(ui->lblStatus->text(), "Download concluído. Clique em Atualizar para prosseguir.");
    EXPECT_TRUE(ui->BitBtnAtualizar->isVisible());
    const std::string arquivo = janela->Instalador().Arquivo();
    EXPECT_EQ(fs::path(arquivo).filename(), "zelbackup_3.4.1.0.deb");
    EXPECT_EQ(fs::path(arquivo).parent_path().parent_path().string() + "/", temporaria_.Caminho());
    struct stat st {};
    ASSERT_EQ(::stat(fs::path(arquivo).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(LeArquivo(arquivo), instalador_);

    dialogos_.respostas = {true};
    ui->BitBtnAtualizar->click();
    EXPECT_EQ(dialogos_.perguntas, std::vector<std::string>{"Iniciar Atualização?"});
    ASSERT_EQ(lancador_.chamadas.size(), 1u);
    EXPECT_EQ(lancador_.chamadas[0],
              (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y", arquivo}));
    EXPECT_EQ(encerrada_, 1);
    // apt-get reads the file after the program has ended: the window going leaves it.
    janela.reset();
    EXPECT_EQ(LeArquivo(arquivo), instalador_);
}

TEST_F(AtualizacaoConfigTest, BackupEmAndamentoPerguntaDeNovo) {
    auto janela = Janela();
    janela->show();
    ASSERT_TRUE(EsperaAte([&] { return !janela->Baixando(); }));
    runner_ = true;
    dialogos_.respostas = {true, false};
    janela->ui()->BitBtnAtualizar->click();
    EXPECT_EQ(dialogos_.perguntas,
              (std::vector<std::string>{"Iniciar Atualização?", "Existem backups em andamento!\n\nInciar Atualização?"}));
    EXPECT_TRUE(lancador_.chamadas.empty());
    dialogos_.respostas = {true, true};
    janela->ui()->BitBtnAtualizar->click();
    EXPECT_EQ(lancador_.chamadas.size(), 1u);
}

TEST_F(AtualizacaoConfigTest, InstaladorAlteradoNaoFicaNemEIniciado) {
    Publica(kNova, true);
    auto janela = Janela();
    janela->show();
    ASSERT_TRUE(EsperaAte([&] { return !janela->Baixando(); }));
    EXPECT_EQ(janela->ui()->lblStatus->text(), "Erro ao realizar download! A assinatura digital do arquivo não confere.");
    EXPECT_FALSE(janela->ui()->BitBtnAtualizar->isVisible());
    EXPECT_TRUE(ArquivosTemporarios().empty());
    janela->BitBtnAtualizarClick();
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"O arquivo não foi encontrado."});
    EXPECT_TRUE(lancador_.chamadas.empty());
}

TEST_F(AtualizacaoConfigTest, ArquivoMudadoDepoisDoDownloadNaoEIniciado) {
    auto janela = Janela();
    janela->show();
    ASSERT_TRUE(EsperaAte([&] { return !janela->Baixando(); }));
    AlteraUmByte(janela->Instalador().Arquivo(), 50);
    dialogos_.respostas = {true};
    janela->ui()->BitBtnAtualizar->click();
    EXPECT_EQ(janela->ui()->lblStatus->text(),
              "O instalador não foi iniciado: A assinatura digital do arquivo não confere.");
    EXPECT_TRUE(lancador_.chamadas.empty());
    EXPECT_EQ(encerrada_, 0);
}

TEST_F(AtualizacaoConfigTest, FecharDuranteODownloadParaEApagaOArquivo) {
    pausa_ = std::chrono::milliseconds(100);
    auto janela = Janela();
    janela->show();
    ASSERT_TRUE(EsperaAte([&] { return janela->ui()->lblStatus->text() != "Baixando atualização (0%)"; }));
    EXPECT_TRUE(janela->Baixando());
    EXPECT_TRUE(janela->ui()->lblStatus->text().startsWith("Baixando atualização ("));
    janela->ui()->ImageFechar->click();
    ASSERT_TRUE(EsperaAte([&] { return !janela->isVisible(); }));
    EXPECT_FALSE(janela->Baixando());
    EXPECT_TRUE(ArquivosTemporarios().empty());
    EXPECT_TRUE(lancador_.chamadas.empty());
}

}  // namespace
}  // namespace zel::teste
