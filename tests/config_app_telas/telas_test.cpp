// Every window of the configuration program on a real X server, saved as a PNG in build/screenshots/config_app: at its design
// size, made smaller, and with a larger font, so cut texts and overlaps can be seen. Each check also asserts
// that no label or button is narrower than its text.
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTabWidget>
#include <QWindow>
#include <atomic>
#include <thread>

#include "apoio_config.h"
#include "config_app/form_alterar_senha.h"
#include "config_app/form_atualizar_fmx.h"
#include "config_app/form_instala_servico.h"
#include "config_app/form_login.h"
#include "config_app/form_opcoes.h"
#include "config_app/form_principal_config.h"
#include "config_app/form_tarefa_historico.h"
#include "shared_qt/form_mensagem_erro.h"
#include "shared_qt/qt_text.h"
#include "shared/assinatura.h"
#include "support/peer_https.h"
#include "support/test_doubles.h"
#include "support/test_files.h"
#include "support/versao_teste.h"
#include "support/virtual_display.h"
#include "ui_form_atualizar_fmx.h"
#include "ui_form_principal_config.h"

namespace zel::teste {
namespace {

std::unique_ptr<TelaVirtual>& Tela() {
    static std::unique_ptr<TelaVirtual> tela;
    return tela;
}

const bool kRegistrado = [] {
    AntesDaAplicacao() = [] {
        QDir().mkpath(ZEL_PASTA_TELAS);
        Tela() = std::make_unique<TelaVirtual>(std::string(ZEL_PASTA_TELAS) + "/xvfb.log");
        ::setenv("DISPLAY", Tela()->Nome().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    };
    return true;
}();

// Saves the window as <nome>.png in ZEL_PASTA_TELAS and lists the visible labels and buttons whose text is cut.
std::vector<std::string> Captura(QWidget& janela, const std::string& nome) {
    EXPECT_TRUE(EsperaAte([&] { return janela.isVisible() && janela.windowHandle() && janela.windowHandle()->isExposed(); }));
    QTest::qWait(150);
    QDir().mkpath(ZEL_PASTA_TELAS);
    const QString arquivo = QString(ZEL_PASTA_TELAS) + "/" + ParaQString(nome) + ".png";
    const QPixmap imagem = janela.grab();
    EXPECT_TRUE(imagem.save(arquivo)) << arquivo.toStdString();
    std::vector<std::string> cortados;
    for (QLabel* l : janela.findChildren<QLabel*>()) {
        if (!l->isVisible() || l->wordWrap() || l->text().contains('<') || l->text().isEmpty()) continue;
        if (l->width() < l->fontMetrics().horizontalAdvance(l->text().split('\n').first()))
            cortados.push_back(l->objectName().toStdString());
    }
    for (QAbstractButton* b : janela.findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->text().isEmpty()) continue;
        if (b->width() < b->sizeHint().width() - 2) cortados.push_back(b->objectName().toStdString());
    }
    return cortados;
}

class TelasTest : public ::testing::Test {
protected:
    void SetUp() override { AplicacaoTeste(); }
    void Amostra() {
        inst_.InsereOpcoes();
        inst_.Principal().Executa("update tb_opcoes set emailhost = 'smtp.exemplo.com.br', emailport = 587, "
                                  "emaillogin = 'backup@exemplo.com.br', emaildest = 'ana@exemplo.com.br'");
        const int id = inst_.InsereTarefa("Contabilidade - documentos do escritório");
        inst_.InsereTarefa("Fiscal");
        inst_.InsereTarefa("Banco de dados do ERP (antigo)", "I");
        inst_.Principal().Executa("insert into tb_tarefas_agenda (id_tarefa, horario, dom, seg, ter, qua, qui, sex, sab) "
                                  "values (?, '08:00', 'N', 'S', 'S', 'S', 'S', 'S', 'N')", {Valor(id)});
        inst_.Principal().Executa("insert into tb_tarefas_origens (id_tarefa, origem) values (?, '/home/ana/Documentos')",
                                  {Valor(id)});
        inst_.Principal().Executa("insert into tb_tarefas_destinos_p (id_tarefa, destino) values (?, '/tmp')", {Valor(id)});
        inst_.InsereLog(id, "Contabilidade - documentos do escritorio", 0, "2024-03-01 08:00:00");
        inst_.InsereLog(id, "Contabilidade - documentos do escritorio", 2, "2024-03-02 08:00:04");
    }
    InstalacaoTeste inst_;
    ServicoFalso servico_;
    DialogosRoteiro dialogos_;
};

TEST_F(TelasTest, JanelaPrincipal) {
    Amostra();
    servico_.Define(kServicoExecutando, "LocalSystem");
    TForm_ZelBackupPrincipal janela(inst_.Modulo(), servico_, inst_.Pasta(), inst_.Ajustes());
    janela.loginUsuario = [] { return std::string("admin"); };
    janela.sincronizaTarefas = [] {};
    janela.resize(1024, 680);
    janela.show();
    ASSERT_TRUE(EsperaAte([&] { return janela.ui()->PanelTarefas->isVisible() && !janela.Ocupado(); }));
    EXPECT_EQ(Captura(janela, "principal"), std::vector<std::string>{});
    janela.ui()->TabControlTarefas->setCurrentIndex(1);
    EXPECT_EQ(Captura(janela, "principal_historico"), std::vector<std::string>{});
    janela.resize(760, 480);
    EXPECT_EQ(Captura(janela, "principal_pequena"), std::vector<std::string>{});
    QFont fonte = janela.font();
    fonte.setPointSize(fonte.pointSize() + 4);
    janela.setFont(fonte);
    janela.resize(1024, 680);
    EXPECT_EQ(Captura(janela, "principal_fonte_grande"), std::vector<std::string>{});
}

TEST_F(TelasTest, Opcoes) {
    Amostra();
    servico_.Define(kServicoParado);
    TForm_Opcoes janela(inst_.Modulo(), servico_, inst_.Ajustes());
    janela.show();
    ASSERT_TRUE(EsperaAte([&] { return !janela.Ocupado(); }));
    EXPECT_EQ(Captura(janela, "opcoes"), std::vector<std::string>{});
    janela.resize(520, 420);
    EXPECT_EQ(Captura(janela, "opcoes_pequena"), std::vector<std::string>{});
}

TEST_F(TelasTest, JanelasPequenas) {
    inst_.InsereOpcoes(InstalacaoTeste::kId, "admin", "x");
    const int id = inst_.InsereTarefa("Fiscal");
    const int log = inst_.InsereLog(id, "Fiscal", 1);
    {
        TForm_Login janela(inst_.Modulo());
        janela.show();
        EXPECT_EQ(Captura(janela, "login"), std::vector<std::string>{});
    }
    {
        TForm_AlterarSenha janela(inst_.Modulo());
        janela.show();
        EXPECT_EQ(Captura(janela, "alterar_senha"), std::vector<std::string>{});
    }
    {
        TForm_InstalaServico janela(servico_);
        janela.show();
        EXPECT_EQ(Captura(janela, "instala_servico"), std::vector<std::string>{});
    }
    {
        TForm_TarefaHistorico janela(inst_.Modulo(), log);
        janela.show();
        EXPECT_EQ(Captura(janela, "tarefa_historico"), std::vector<std::string>{});
    }
    {
        TFormMensagemErro janela(AcessoApiDe(inst_.Ajustes()));
        PreparaMensagemErro(janela, "Form_ZelBackupPrincipal - Obtem Informações", "",
                            "unable to open database file: /opt/zelbackup/zelbackup.db3", true);
        janela.show();
        EXPECT_EQ(Captura(janela, "mensagem_erro"), std::vector<std::string>{});
    }
}

// The download window while it downloads (a peer that sends slowly), once the installer is ready, after a failed
// download, and with a larger font.
TEST_F(TelasTest, DownloadDaAtualizacao) {
    PastaTemporaria pasta;
    ::setenv("TMPDIR", pasta.Caminho().c_str(), 1);
    const ChaveTeste chave;
    const std::string corpo = "!<arch>\n" + std::string(60000, 'd');
    EscreveArquivo(pasta / "zelbackup.deb", corpo);
    const std::string assinatura = AssinaArquivo(chave, "3.4.1.0", pasta / "zelbackup.deb", kTipoInstalador);
    std::atomic<bool> lento{true};
    PeerHttps peer;
    peer.Servidor().Get("/zelbackup.deb", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&, corpo](size_t posicao, httplib::DataSink& d) {
            if (posicao >= corpo.size()) {
                d.done();
                return true;
            }
            while (lento && posicao >= 24000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return d.write(corpo.data() + posicao, std::min<size_t>(4000, corpo.size() - posicao));
        });
    });
    peer.Inicia();
    const AjustesInstalacao ajustes = Configuracao::DeTexto("urls_api=https://127.0.0.1:9/\nca_certificados=" +
                                                            Certificados().ca + "\neditor_chave_publica=" +
                                                            chave.Publica() + "\n")
                                          .Ajustes();
    const OfertaAtualizacao oferta{"3.4.1.0", {peer.Url() + "zelbackup.deb", corpo.size(), assinatura}};
    LancadorGravado lancador;
    {
        TFormAtualizarFMX janela(oferta, ajustes, lancador);
        janela.show();
        ASSERT_TRUE(EsperaAte([&] { return janela.ui()->lblStatus->text() == "Baixando atualização (40%)"; }));
        EXPECT_EQ(Captura(janela, "atualizar_baixando"), std::vector<std::string>{});
        lento = false;
        ASSERT_TRUE(EsperaAte([&] { return !janela.Baixando(); }));
        EXPECT_TRUE(janela.ui()->BitBtnAtualizar->isVisible());
        EXPECT_EQ(Captura(janela, "atualizar_concluido"), std::vector<std::string>{});
        QFont fonte = janela.font();
        fonte.setPointSizeF(fonte.pointSizeF() * 1.5);
        janela.setFont(fonte);
        janela.resize(340, 190);
        EXPECT_EQ(Captura(janela, "atualizar_concluido_fonte_grande"), std::vector<std::string>{});
        EXPECT_GE(janela.ui()->lblStatus->height(), janela.ui()->lblStatus->heightForWidth(janela.ui()->lblStatus->width()));
    }
    {
        // The peer no longer has the file.
        OfertaAtualizacao outra = oferta;
        outra.instalador.url = peer.Url() + "nao-existe.deb";
        TFormAtualizarFMX janela(outra, ajustes, lancador);
        janela.show();
        ASSERT_TRUE(EsperaAte([&] { return !janela.Baixando() && janela.ui()->lblStatus->text().startsWith("Erro"); }));
        EXPECT_EQ(Captura(janela, "atualizar_erro"), std::vector<std::string>{});
        EXPECT_GE(janela.ui()->lblStatus->height(), janela.ui()->lblStatus->heightForWidth(janela.ui()->lblStatus->width()));
    }
    EXPECT_TRUE(lancador.chamadas.empty());
    ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace zel::teste
