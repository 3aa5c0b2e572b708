// Every window of the configuration program on a real X server (a 1024x768 screen), saved as a PNG in
// build/screenshots/config_app: at its design size, made smaller, and with a 1.5 times larger font as a user with large
// fonts opens it, so cut texts and overlaps can be seen. Each check also asserts that no label or button is narrower
// than its text, that every window fits the screen, and the keyboard conventions (access keys, labelled fields).
#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QScreen>
#include <QTabWidget>
#include <QWindow>
#include <atomic>
#include <functional>
#include <optional>
#include <future>
#include <thread>

#include "apoio_config.h"
#include "config_app/form_alterar_senha.h"
#include "config_app/form_amazon_contas.h"
#include "config_app/form_contas_nuvem.h"
#include "config_app/form_atualizar_fmx.h"
#include "config_app/form_instala_servico.h"
#include "config_app/form_login.h"
#include "config_app/form_opcoes.h"
#include "config_app/form_seleciona_conta.h"
#include "config_app/form_principal_config.h"
#include "config_app/form_selecionar_diretorio.h"
#include "config_app/form_selecionar_diretorio_ftp.h"
#include "config_app/form_selecionar_diretorio_nuvem.h"
#include "config_app/form_tarefa_seleciona_banco.h"
#include "config_app/pagina_origens_banco.h"
#include "support/ftp_server.h"
#include "support/temp_folder.h"
#include "support/test_files.h"
#include <filesystem>
#include <QComboBox>
#include <QLineEdit>
#include "config_app/form_tarefa.h"
#include "config_app/form_tarefa_historico.h"
#include "shared/repositorio_tarefas.h"
#include "shared_qt/form_mensagem_erro.h"
#include "shared_qt/painel_aguarde.h"
#include "shared_qt/modelo_tarefas.h"
#include "shared_qt/qt_text.h"
#include "shared/assinatura.h"
#include "shared_qt/window_placement.h"
#include "support/keyboard_check.h"
#include "support/linhas_tarefa.h"
#include "support/instalador_publicado.h"
#include "support/peer_https.h"
#include "support/ports.h"
#include "support/provedor_roteiro.h"
#include "support/test_doubles.h"
#include "support/test_files.h"
#include "support/versao_teste.h"
#include "support/virtual_display.h"
#include "ui_form_amazon_contas.h"
#include "ui_form_contas_nuvem.h"
#include "ui_form_selecionar_diretorio_ftp.h"
#include "ui_form_selecionar_diretorio_nuvem.h"
#include "ui_form_atualizar_fmx.h"
#include "ui_form_opcoes.h"
#include "ui_form_principal_config.h"

namespace zel::teste {
namespace {

const bool kTela = UsaTelaVirtual(ZEL_PASTA_TELAS);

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
        // A label with a buddy draws its "&" as the underline of the access key, not as a character.
        const QString linha = l->text().split('\n').first();
        if (l->width() < l->fontMetrics().horizontalAdvance(l->buddy() ? LegendaVisivel(linha) : linha))
            cortados.push_back(l->objectName().toStdString());
    }
    for (QAbstractButton* b : janela.findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->text().isEmpty()) continue;
        if (b->width() < b->sizeHint().width() - 2) cortados.push_back(b->objectName().toStdString());
    }
    return cortados;
}

// The application font 1.5 times larger while it lives, as a desktop set for large fonts.
struct FonteGrande {
    QFont anterior = QApplication::font();
    FonteGrande() {
        QFont fonte = anterior;
        fonte.setPointSizeF(fonte.pointSizeF() * 1.5);
        QApplication::setFont(fonte);
    }
    ~FonteGrande() { QApplication::setFont(anterior); }
};

// The window lies inside the available area of its 1024x768 screen.
void DentroDaTela(QWidget& janela) {
    EXPECT_EQ(janela.screen()->size(), QSize(1024, 768));
    const QRect area = janela.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(janela.frameGeometry()))
        << janela.objectName().toStdString() << ": " << janela.frameGeometry().x() << "," << janela.frameGeometry().y()
        << " " << janela.frameGeometry().width() << "x" << janela.frameGeometry().height();
}

// A dialog shown as the program shows it: over its owner, fitted to the screen.
void MostraDialogo(QWidget& janela) {
    CabeNaTela(&janela);
    if (!janela.parentWidget()) CentraNaTela(&janela);
    janela.show();
}

class TelasTest : public ::testing::Test {
protected:
    void SetUp() override { AplicacaoTeste(); }
    void TearDown() override { EsperaTrabalhosDasJanelas(); }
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
    // Logged in, shown at the design size, the task list read.
    void MostraPrincipal(TForm_ZelBackupPrincipal& janela) {
        janela.loginUsuario = [] { return std::string("admin"); };
        janela.sincronizaTarefas = [] {};
        janela.resize(1024, 680);
        janela.show();
        ASSERT_TRUE(EsperaAte([&] { return janela.ui()->PanelTarefas->isVisible() && !janela.Ocupado(); }));
    }
    InstalacaoTeste inst_;
    ServicoFalso servico_;
    DialogosRoteiro dialogos_;
};

TEST_F(TelasTest, JanelaPrincipal) {
    Amostra();
    servico_.Define(kServicoExecutando, "LocalSystem");
    TForm_ZelBackupPrincipal janela(inst_.Modulo(), servico_, inst_.Pasta(), inst_.Ajustes());
    MostraPrincipal(janela);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Captura(janela, "principal"), std::vector<std::string>{});
    EXPECT_EQ(FaltasDeTeclado(&janela), std::vector<std::string>{});
    janela.ui()->TabControlTarefas->setCurrentIndex(1);
    ASSERT_TRUE(EsperaAte([&] { return !janela.Ocupado(); }));
    EXPECT_EQ(Captura(janela, "principal_historico"), std::vector<std::string>{});
    janela.resize(760, 480);
    EXPECT_EQ(Captura(janela, "principal_pequena"), std::vector<std::string>{});
    QFont fonte = janela.font();
    fonte.setPointSize(fonte.pointSize() + 4);
    janela.setFont(fonte);
    janela.resize(1024, 680);
    EXPECT_EQ(Captura(janela, "principal_fonte_grande"), std::vector<std::string>{});
}

// The wait panel over the details area while the history of the selected task is read; the task list beside it
// stays usable. Also maximised on the 1024x768 screen with large fonts.
TEST_F(TelasTest, JanelaPrincipalListandoOHistorico) {
    Amostra();
    servico_.Define(kServicoExecutando, "LocalSystem");
    for (const bool grande : {false, true}) {
        const std::string nome =
            grande ? "principal_listando_historico_1024x768_fonte_1_5" : "principal_listando_historico";
        SCOPED_TRACE(nome);
        std::optional<FonteGrande> fonte;
        if (grande) fonte.emplace();
        TForm_ZelBackupPrincipal janela(inst_.Modulo(), servico_, inst_.Pasta(), inst_.Ajustes());
        MostraPrincipal(janela);
        if (HasFatalFailure()) return;
        if (grande) janela.setGeometry(janela.screen()->availableGeometry());
        // The read waits until the picture is taken (released also when the test leaves early).
        struct Leitura {
            std::atomic<bool> comecou{false}, liberada{false};
        };
        auto leitura = std::make_shared<Leitura>();
        struct Libera {
            std::shared_ptr<Leitura> l;
            ~Libera() { l->liberada = true; }
        } libera{leitura};
        const auto leHistorico = janela.leHistorico;
        janela.leHistorico = [leitura, leHistorico](Conexao& b, int id, std::vector<ItemHistorico>& itens) {
            leitura->comecou = true;
            while (!leitura->liberada) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            leHistorico(b, id, itens);
        };
        janela.ui()->TabControlTarefas->setCurrentIndex(1);
        ASSERT_TRUE(EsperaAte([&] { return leitura->comecou.load(); }));
        const auto* painel = janela.findChild<QWidget*>("CoberturaAguarde");
        ASSERT_TRUE(painel && painel->isVisible());
        EXPECT_EQ(painel->findChild<QLabel*>("LabelAguarde")->text(), "Listando histórico da tarefa. . .");
        EXPECT_EQ(Captura(janela, nome), std::vector<std::string>{});
        if (grande) DentroDaTela(janela);
        EXPECT_EQ(painel->geometry(), janela.ui()->TabControlTarefas->geometry());
        const QWidget* caixa = painel->findChild<QWidget*>("PanelAguarde");
        EXPECT_TRUE(painel->rect().contains(QRect(caixa->mapTo(painel, QPoint()), caixa->size())));
        EXPECT_TRUE(janela.ui()->ListBoxTarefas->isEnabled());
        leitura->liberada = true;
        ASSERT_TRUE(EsperaAte([&] { return !janela.Ocupado(); }));
        EXPECT_FALSE(painel->isVisible());
        EXPECT_EQ(janela.ui()->ListBoxTarefaHistorico->count(), 2);
    }
}

// As a user with large fonts sees it on a 1024x768 screen, maximised: the task list leaves the details and the
// history most of the width, entries keep both lines, and a cut task name shows whole as a tooltip.
TEST_F(TelasTest, JanelaPrincipalFonteGrandeEm1024x768) {
    Amostra();
    inst_.InsereTarefa("Backup completo do servidor de arquivos da matriz - diário");
    FonteGrande fonte;
    servico_.Define(kServicoExecutando, "LocalSystem");
    TForm_ZelBackupPrincipal janela(inst_.Modulo(), servico_, inst_.Pasta(), inst_.Ajustes());
    janela.loginUsuario = [] { return std::string("admin"); };
    janela.sincronizaTarefas = [] {};
    janela.setGeometry(janela.screen()->availableGeometry());
    janela.show();
    ASSERT_TRUE(EsperaAte([&] { return janela.ui()->PanelTarefas->isVisible() && !janela.Ocupado(); }));
    EXPECT_EQ(Captura(janela, "principal_1024x768_fonte_1_5"), std::vector<std::string>{});
    DentroDaTela(janela);
    const auto* ui = janela.ui();
    EXPECT_LE(ui->PanelListaTarefas->width(), janela.width() / 2);
    EXPECT_GE(ui->ListBoxTarefasDetalhe->width(), janela.width() / 2);
    QListView* lista = ui->ListBoxTarefas;
    const QAbstractItemModel* tarefas = lista->model();
    const auto texto = [tarefas](int i) { return tarefas->index(i, 0).data().toString(); };
    for (int i = 0; i < tarefas->rowCount(); ++i)
        EXPECT_GE(lista->visualRect(tarefas->index(i, 0)).height(), 2 * lista->fontMetrics().lineSpacing()) << i;
    EXPECT_FALSE(lista->horizontalScrollBar()->isVisible());

    for (int i = 0; i < tarefas->rowCount(); ++i)
        if (texto(i).startsWith("Contabilidade")) lista->setCurrentIndex(tarefas->index(i, 0));  // the task with runs
    janela.ui()->TabControlTarefas->setCurrentIndex(1);
    ASSERT_TRUE(EsperaAte([&] { return !janela.Ocupado(); }));
    ASSERT_EQ(ui->ListBoxTarefaHistorico->count(), 2);
    EXPECT_EQ(Captura(janela, "principal_historico_1024x768_fonte_1_5"), std::vector<std::string>{});
    for (QLabel* total : ui->ToolBarTarefaHistoricoTotais->findChildren<QLabel*>()) {
        EXPECT_TRUE(total->isVisible()) << total->objectName().toStdString();
        EXPECT_TRUE(ui->ToolBarTarefaHistoricoTotais->rect().contains(
            QRect(total->mapTo(ui->ToolBarTarefaHistoricoTotais, QPoint()), total->size())))
            << total->objectName().toStdString();
    }

    // The long name is cut in the list: the whole name is the tooltip.
    int longa = -1;
    for (int i = 0; i < tarefas->rowCount(); ++i)
        if (texto(i).startsWith("Backup completo")) longa = i;
    ASSERT_GE(longa, 0);
    const QRect r = lista->visualRect(tarefas->index(longa, 0));
    QHelpEvent ajuda(QEvent::ToolTip, r.center(), lista->viewport()->mapToGlobal(r.center()));
    QApplication::sendEvent(lista->viewport(), &ajuda);
    ASSERT_TRUE(EsperaAte([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), tarefas->index(longa, 0).data(ModeloTarefas::PapelNome).toString());
    EXPECT_EQ(Captura(janela, "principal_nome_cortado"), std::vector<std::string>{});
    QToolTip::hideText();
}

// Before the welcome box and the login only the status bar shows: at the bottom of the window.
TEST_F(TelasTest, BarraDeStatusEmbaixoAntesDoLogin) {
    inst_.InsereOpcoes(InstalacaoTeste::kId, "admin", "x");
    TForm_ZelBackupPrincipal janela(inst_.Modulo(), servico_, inst_.Pasta(), inst_.Ajustes());
    janela.resize(1024, 680);
    int base = -1;
    janela.loginUsuario = [&] {
        Captura(janela, "principal_antes_do_login");
        base = janela.ui()->StatusBar->mapTo(&janela, QPoint(0, janela.ui()->StatusBar->height())).y();
        return std::string("admin");
    };
    janela.sincronizaTarefas = [] {};
    janela.show();
    ASSERT_TRUE(EsperaAte([&] { return janela.ui()->PanelTarefas->isVisible() && !janela.Ocupado(); }));
    EXPECT_GE(base, janela.height() - 12);
    EXPECT_EQ(janela.focusWidget(), janela.ui()->ListBoxTarefas);
}

// A message box opens over the window it belongs to, also when the code names none (the active window).
TEST_F(TelasTest, CaixaDeMensagemSobreAJanela) {
    inst_.InsereOpcoes();
    TForm_ZelBackupPrincipal janela(inst_.Modulo(), servico_, inst_.Pasta(), inst_.Ajustes());
    janela.sincronizaTarefas = [] {};
    janela.setGeometry(420, 300, 560, 400);
    janela.show();
    ASSERT_TRUE(EsperaAte([&] { return janela.ui()->PanelTarefas->isVisible() && !janela.Ocupado(); }));
    DefineDialogos(nullptr);  // the platform's boxes
    DialogosQt reais;
    for (QWidget* pai : {static_cast<QWidget*>(nullptr), static_cast<QWidget*>(&janela)}) {
        janela.activateWindow();
        ASSERT_TRUE(EsperaAte([&] { return QApplication::activeWindow() == &janela; }));
        QPoint centro;
        QTimer fecha;
        QObject::connect(&fecha, &QTimer::timeout, [&] {
            auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!caixa || !caixa->isVisible()) return;
            QTest::qWait(150);
            centro = caixa->frameGeometry().center();
            if (pai) Captura(*caixa, "caixa_sobre_a_janela");
            caixa->accept();
        });
        fecha.start(50);
        reais.Mensagem(pai, "Selecione uma tarefa!", TipoDialogo::Informacao);
        fecha.stop();
        // Centred over the window, give or take the frame the window system adds.
        const QRect meio = janela.frameGeometry().adjusted(janela.width() / 4, janela.height() / 4,
                                                           -janela.width() / 4, -janela.height() / 4);
        EXPECT_TRUE(meio.contains(centro)) << (pai ? "com pai" : "sem pai") << ": " << centro.x() << "," << centro.y();
    }
    DefineDialogos(&dialogos_);
}

TEST_F(TelasTest, Opcoes) {
    Amostra();
    servico_.Define(kServicoParado);
    TForm_Opcoes janela(inst_.Modulo(), servico_, inst_.Ajustes());
    janela.show();
    ASSERT_TRUE(EsperaAte([&] { return !janela.Ocupado(); }));
    EXPECT_EQ(Captura(janela, "opcoes"), std::vector<std::string>{});
    EXPECT_EQ(FaltasDeTeclado(&janela), std::vector<std::string>{});
    janela.resize(520, 420);
    EXPECT_EQ(Captura(janela, "opcoes_pequena"), std::vector<std::string>{});
    // Testing the e-mail on a server that does not answer: the panel covers the page, the toolbar stays usable.
    PortaEscuta mudo;
    janela.ui()->EditOpcoesEmailServidor->setText("127.0.0.1");
    janela.ui()->NumberBoxOpcoesEmailPorta->setValue(mudo.Porta());
    janela.ui()->EditOpcoesEmailSenha->setText("x");
    janela.ui()->ComboBoxOpcoesEmailSSL->setCurrentText("Sem SSL");
    janela.ui()->SpeedButtonEmailTestar->click();
    ASSERT_TRUE(EsperaAte([&] { return mudo.RecebeuConexao() && janela.Ocupado(); }));
    EXPECT_EQ(Captura(janela, "opcoes_testando_email"), std::vector<std::string>{});
    QPushButton* cancelar = janela.ui()->SpeedButtonCancelar;
    EXPECT_EQ(janela.childAt(cancelar->mapTo(&janela, cancelar->rect().center())), cancelar);
    janela.close();
}

// With large fonts on a 1024x768 screen the window fits the screen and its page scrolls up and down inside it.
TEST_F(TelasTest, OpcoesFonteGrandeEm1024x768) {
    Amostra();
    servico_.Define(kServicoExecutando);
    FonteGrande fonte;
    TForm_Opcoes janela(inst_.Modulo(), servico_, inst_.Ajustes());
    MostraDialogo(janela);
    ASSERT_TRUE(EsperaAte([&] { return !janela.Ocupado(); }));
    EXPECT_EQ(Captura(janela, "opcoes_1024x768_fonte_1_5"), std::vector<std::string>{});
    DentroDaTela(janela);
    QScrollArea* pagina = janela.ui()->ScrollBoxOpcoes;
    EXPECT_GT(pagina->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(pagina->horizontalScrollBar()->isVisible());
    EXPECT_GE(pagina->viewport()->width(), pagina->widget()->minimumSizeHint().width());
    pagina->verticalScrollBar()->setValue(pagina->verticalScrollBar()->maximum());
    EXPECT_EQ(Captura(janela, "opcoes_1024x768_fonte_1_5_fim"), std::vector<std::string>{});
}

TEST_F(TelasTest, JanelasPequenas) {
    inst_.InsereOpcoes(InstalacaoTeste::kId, "admin", "x");
    const int id = inst_.InsereTarefa("Fiscal");
    const int log = inst_.InsereLog(id, "Fiscal", 1);
    // Cloud accounts: a linked one, an unlinked one with a long name, and an S3 account.
    auto& banco = inst_.Principal();
    banco.Executa("insert into tb_google_contas (id_computador, conta, token) values (?, 'financeiro@exemplo.com.br', 't')",
                  {InstalacaoTeste::kId});
    banco.Executa("insert into tb_google_contas (id_computador, conta, token) values (?, "
                  "'departamento.contabilidade.matriz@escritorio-exemplo.com.br', '')",
                  {InstalacaoTeste::kId});
    banco.Executa("insert into tb_amazons3_contas (id_computador, region, accesskeyid, secretaccesskey, bucket) "
                  "values (?, 'sa-east-1', 'AKIA', 's', 'backup-escritorio-contabilidade')",
                  {InstalacaoTeste::kId});
    // At the design font, then 1.5 times larger on the 1024x768 screen.
    for (const bool grande : {false, true}) {
        SCOPED_TRACE(grande ? "fonte 1.5" : "fonte normal");
        std::unique_ptr<FonteGrande> fonte;
        if (grande) fonte = std::make_unique<FonteGrande>();
        const std::string sufixo = grande ? "_1024x768_fonte_1_5" : "";
        const auto verifica = [&](QWidget& janela, const std::string& nome) {
            MostraDialogo(janela);
            EXPECT_EQ(Captura(janela, nome + sufixo), std::vector<std::string>{}) << nome;
            EXPECT_EQ(FaltasDeTeclado(&janela), std::vector<std::string>{}) << nome;
            DentroDaTela(janela);
        };
        {
            TForm_Login janela(inst_.Modulo());
            verifica(janela, "login");
        }
        {
            TForm_AlterarSenha janela(inst_.Modulo());
            verifica(janela, "alterar_senha");
        }
        {
            TForm_InstalaServico janela(servico_);
            verifica(janela, "instala_servico");
        }
        {
            TForm_TarefaHistorico janela(inst_.Modulo(), log);
            verifica(janela, "tarefa_historico");
        }
        {
            TFormMensagemErro janela(AcessoApiDe(inst_.Ajustes()));
            PreparaMensagemErro(janela, "Form_ZelBackupPrincipal - Obtem Informações", "",
                                "unable to open database file: /opt/zelbackup/zelbackup.db3", true);
            verifica(janela, "mensagem_erro");
        }
        {
            TFormContasNuvem janela(inst_.Modulo(), inst_.Ajustes(), Nuvem::GoogleDrive);
            verifica(janela, "contas_google");
            janela.ui()->LabelInfo->setText("E-mail ou chave inválidos. Confira o e-mail e a chave do aplicativo nas opções.");
            verifica(janela, "contas_google_erro");
        }
        {
            TFormContasNuvem janela(inst_.Modulo(), inst_.Ajustes(), Nuvem::Dropbox);
            verifica(janela, "contas_dropbox_vazia");
        }
        {
            // "Atualizar" while the site does not answer: the panel covers the list.
            PortaEscuta mudo;
            AjustesInstalacao ajustes = inst_.Ajustes();
            ajustes.urlsApi = {"https://127.0.0.1:" + std::to_string(mudo.Porta()) + "/"};
            TFormContasNuvem janela(inst_.Modulo(), ajustes, Nuvem::GoogleDrive);
            MostraDialogo(janela);
            janela.ui()->SpeedButtonRefresh->click();
            ASSERT_TRUE(EsperaAte([&] { return mudo.RecebeuConexao() && janela.Sincronizando(); }));
            verifica(janela, "contas_google_sincronizando");
            janela.close();
        }
        {
            TForm_TarefaSelecionaConta janela(inst_.Modulo(), inst_.Ajustes(), Nuvem::GoogleDrive);
            verifica(janela, "seleciona_conta_google");
        }
        {
            TForm_TarefaSelecionaConta janela(inst_.Modulo(), inst_.Ajustes(), Nuvem::AmazonS3);
            verifica(janela, "seleciona_conta_amazon");
        }
        {
            TFormAmazonContas janela(inst_.Modulo(), nullptr, [](const std::string&, const std::string&, const std::string&) {
                return std::string("backup-escritorio,fotos.2024");
            });
            verifica(janela, "contas_amazon");
            janela.SpeedButtonIncluirClick();
            janela.ui()->Editaccesskeyid->setText("AKIAIOSFODNN7EXEMPLO");
            janela.ui()->Editsecretaccesskey->setText("segredo");
            janela.ui()->ComboBoxBucket->addItem("backup-escritorio-contabilidade");
            verifica(janela, "contas_amazon_inclusao");
        }
        {
            // Searching the buckets (a listing that waits until the picture is taken): the panel covers the entry,
            // whose "Cancelar" stays usable.
            std::promise<void> solta;
            std::shared_future<void> soltou = solta.get_future().share();
            struct Solta {
                std::promise<void>& p;
                ~Solta() { p.set_value(); }
            } soltaNoFim{solta};
            TFormAmazonContas janela(inst_.Modulo(), nullptr,
                                     [soltou](const std::string&, const std::string&, const std::string&) {
                                         soltou.wait_for(std::chrono::seconds(20));
                                         return std::string("backup-escritorio");
                                     });
            MostraDialogo(janela);
            janela.SpeedButtonIncluirClick();
            janela.ui()->Editaccesskeyid->setText("AKIAIOSFODNN7EXEMPLO");
            janela.ui()->Editsecretaccesskey->setText("segredo");
            janela.SpeedButtonDestinoAmazonBuscarClick();
            ASSERT_TRUE(janela.Ocupado());
            verifica(janela, "contas_amazon_buscando");
            QPushButton* cancelar = janela.ui()->SpeedButtonCancelar;
            EXPECT_EQ(janela.childAt(cancelar->mapTo(&janela, cancelar->rect().center())), cancelar);
        }
        {
            // The Google Drive folder picker inside a folder, and the OneDrive one after a failed listing.
            RoteiroNuvem roteiro;
            std::vector<std::string> contas;
            roteiro.arvore[""] = {{"Backups", "id-1"}, {"Contabilidade e departamento fiscal", "id-2"}};
            roteiro.arvore["id-2"] = {{"Notas fiscais de entrada e saída", "id-3"}, {"2024", "id-4"}};
            const FabricaNuvem fabrica = FabricaRoteiro(roteiro, contas);
            const int conta = static_cast<int>(banco.Escalar("select min(id_google_conta) from tb_google_contas").AsInteger());
            TForm_SelecionarDiretorioNuvem janela(inst_.Modulo(), inst_.Ajustes(), inst_.Pasta(), Nuvem::GoogleDrive,
                                                  conta, nullptr, &fabrica);
            MostraDialogo(janela);
            ASSERT_TRUE(EsperaAte([&] { return janela.ui()->ListBoxDiretorios->count() == 2 && !janela.Ocupado(); }));
            janela.ListaDiretorios("/Contabilidade e departamento fiscal", "id-2");
            ASSERT_TRUE(EsperaAte([&] { return janela.ui()->ListBoxDiretorios->count() == 3 && !janela.Ocupado(); }));
            janela.ui()->ListBoxDiretorios->setCurrentRow(1);
            verifica(janela, "selecionar_diretorio_gdrive");
            TForm_SelecionarDiretorioNuvem falha(inst_.Modulo(), inst_.Ajustes(), inst_.Pasta(), Nuvem::OneDrive, 999,
                                                 nullptr, &fabrica);
            MostraDialogo(falha);
            ASSERT_TRUE(EsperaAte([&] { return falha.ui()->LabelStatus->text().startsWith("Status: Erro"); }));
            verifica(falha, "selecionar_diretorio_onedrive_erro");
            // The Dropbox picker at its root, nothing chosen yet.
            banco.Executa("insert into tb_dropbox_contas (id_computador, dropbox_token, dropbox_conta, dropbox_app) "
                          "values (?, 't', 'financeiro@exemplo.com.br', 1)",
                          {InstalacaoTeste::kId});
            roteiro.arvore[""] = {{"backups", "/backups"}, {"backup.2020", "/backup.2020"},
                                  {"relatórios mês", "/relatórios mês"}};
            TForm_SelecionarDiretorioNuvem dropbox(inst_.Modulo(), inst_.Ajustes(), inst_.Pasta(), Nuvem::Dropbox,
                                                   static_cast<int>(banco.UltimoId()), nullptr, &fabrica);
            MostraDialogo(dropbox);
            ASSERT_TRUE(EsperaAte([&] { return dropbox.ui()->ListBoxDiretorios->count() == 3 && !dropbox.Ocupado(); }));
            verifica(dropbox, "selecionar_diretorio_dropbox");
        }
        {
            // The Dropbox picker listing while Dropbox does not answer: the panel covers the list only.
            PortaEscuta mudo;
            AjustesInstalacao ajustes = inst_.Ajustes();
            ajustes.nuvem.dropboxApi = "https://127.0.0.1:" + std::to_string(mudo.Porta());
            banco.Executa("insert into tb_dropbox_contas (id_computador, dropbox_token, dropbox_conta, dropbox_app) "
                          "values (?, 't', 'financeiro@exemplo.com.br', 1)",
                          {InstalacaoTeste::kId});
            TForm_SelecionarDiretorioNuvem janela(inst_.Modulo(), ajustes, inst_.Pasta(), Nuvem::Dropbox,
                                                  static_cast<int>(banco.UltimoId()));
            MostraDialogo(janela);
            ASSERT_TRUE(EsperaAte([&] { return mudo.RecebeuConexao() && janela.Ocupado(); }));
            verifica(janela, "selecionar_diretorio_dropbox_listando");
            QPushButton* cancelar = janela.ui()->SpeedButtonCancelar;
            EXPECT_EQ(janela.childAt(cancelar->mapTo(&janela, cancelar->rect().center())), cancelar);
            janela.close();
        }
    }
}

// A task with rows in every list, with long paths and commands.
int TarefaDoEditor(InstalacaoTeste& inst) {
    const int64_t conta = [&] {
        inst.Principal().Executa("insert into tb_dropbox_contas (id_computador, dropbox_token, dropbox_conta, dropbox_app) "
                                 "values (?, 'tok', 'financeiro@exemplo.com.br', 1)",
                                 {InstalacaoTeste::kId});
        return inst.Principal().UltimoId();
    }();
    DadosTarefa d;
    d.tarefa.nome = "Contabilidade - documentos do escritorio";
    d.tarefa.tipo_backup = 1;
    d.tarefa.manter_copias = 7;
    d.tarefa.incremental_ciclo_remover = "S";
    for (const char* h : {"08:00", "12:30", "19:45"})
        d.agenda.push_back(NovaAgenda(h, {false, true, true, true, true, true, h[0] == '1'}));
    d.origensArquivos = {NovaOrigem("/home/ana/Documentos/Contabilidade/2024/Notas fiscais de entrada e saída/*.*"),
                         NovaOrigem("/srv/compartilhado/financeiro/*.xls")};
    d.destinosPasta = {NovoDestinoPasta("/mnt/backup-externo/contabilidade")};
    d.destinosNuvem = {NovoDestinoNuvem(0, "/Backups/Contabilidade", &LinhaDestinoNuvem::id_dropbox_conta,
                                        static_cast<int>(conta))};
    const std::string parametros = "--modo manutencao --aviso 'backup em andamento'";
    d.eventosAntes = {NovoEvento("/usr/local/bin/para-servico-erp", parametros, 15, 1),
                      NovoEvento("/opt/erp/bin/exporta-balancete", parametros, 15, 2)};
    RepositorioTarefas(inst.Principal(), InstalacaoTeste::kId).Grava(d);
    return d.tarefa.id_tarefa;
}

// Failures of the keyboard check, without the weekday boxes (their captions are the design's single letters "D",
// "S", "T", "Q", "Q", "S", "S", which cannot each carry an access key of their own) and without the missing keys of
// the list buttons (every list has the same captions; the list's own keys and Tab reach them).
std::vector<std::string> FaltasDeTecladoDoEditor(QWidget& editor) {
    std::vector<std::string> faltas;
    for (const std::string& falta : FaltasDeTeclado(&editor)) {
        const bool diaDaSemana =
            falta.find("CheckBoxTarefaDetalhe") != std::string::npos && falta.find("Remover") == std::string::npos;
        const bool botaoDeLista = falta.rfind("sem tecla de acesso: SpeedButton", 0) == 0 &&
                                  falta.find("SpeedButtonGravar") == std::string::npos &&
                                  falta.find("SpeedButtonCancelar") == std::string::npos;
        if (!diaDaSemana && !botaoDeLista) faltas.push_back(falta);
    }
    return faltas;
}

// The editor of the task above, in mode 2, at the normal and at the 1.5x font; corpo gets the screenshot suffix.
void NoEditorNasDuasFontes(InstalacaoTeste& inst, ServicoFalso& servico,
                           const std::function<void(TForm_Tarefa&, bool grande, const std::string& sufixo)>& corpo) {
    inst.InsereOpcoes();
    servico.Define(kServicoParado);
    const int id = TarefaDoEditor(inst);
    for (const bool grande : {false, true}) {
        SCOPED_TRACE(grande ? "fonte 1.5" : "fonte normal");
        std::unique_ptr<FonteGrande> fonte;
        if (grande) fonte = std::make_unique<FonteGrande>();
        TForm_Tarefa editor(inst.Modulo(), servico, inst.Pasta(), 2, id);
        MostraDialogo(editor);
        ASSERT_TRUE(EsperaAte([&] { return editor.Pronto(); }));
        corpo(editor, grande, grande ? "_1024x768_fonte_1_5" : "");
    }
}

TEST_F(TelasTest, EditorDeTarefa) {
    NoEditorNasDuasFontes(inst_, servico_, [&](TForm_Tarefa& editor, bool grande, const std::string& sufixo) {
        auto* aviso = editor.findChild<QLabel*>("LabelServico");
        ASSERT_TRUE(EsperaAte([&] { return !aviso->text().isEmpty(); }));
        EXPECT_EQ(Captura(editor, "editor_tarefa" + sufixo), std::vector<std::string>{});
        EXPECT_EQ(FaltasDeTecladoDoEditor(editor), std::vector<std::string>{});
        DentroDaTela(editor);
        auto* pagina = editor.findChild<QScrollArea*>("ScrollBoxTarefa");
        EXPECT_FALSE(pagina->horizontalScrollBar()->isVisible());
        pagina->ensureWidgetVisible(editor.findChild<QWidget*>("TabControlDestinos"), 0, 0);
        EXPECT_EQ(Captura(editor, "editor_tarefa_origens_destinos" + sufixo), std::vector<std::string>{});
        pagina->verticalScrollBar()->setValue(0);

        // The schedule and an event being entered.
        editor.findChild<QAbstractButton*>("SpeedButtonAgendaIncluir")->click();
        editor.findChild<QAbstractButton*>("SpeedButtonTarefaEventosAntesIncluir")->click();
        pagina->ensureWidgetVisible(editor.findChild<QWidget*>("PanelAgenda"));
        EXPECT_EQ(Captura(editor, "editor_tarefa_agenda" + sufixo), std::vector<std::string>{});
        EXPECT_EQ(FaltasDeTecladoDoEditor(editor), std::vector<std::string>{});
        pagina->verticalScrollBar()->setValue(pagina->verticalScrollBar()->maximum());
        EXPECT_EQ(Captura(editor, "editor_tarefa_eventos" + sufixo), std::vector<std::string>{});
        editor.findChild<QAbstractButton*>("SpeedButtonAgendaCancelar")->click();
        editor.findChild<QAbstractButton*>("SpeedButtonTarefaEventosAntesCancelar")->click();

        // A cloud destination of each tab being entered, its account (or bucket) shown.
        struct AbaNuvem {
            const char* aba;
            const char* prefixo;  // of the list's buttons
            const char* conta;
            const char* texto;
            const char* painel;
            const char* nome;
        };
        const AbaNuvem abas[] = {
            {"TabItemDestinosDropbox", "SpeedButtonDestinosNuvem", "EditDropboxContaEmail",
             "financeiro.contabilidade@exemplo.com.br", "PanelDestinosNuvem", "dropbox"},
            {"TabItemDestinosGDrive", "SpeedButtonDestinosGDrive", "EditGDriveContaEmail",
             "financeiro.contabilidade@exemplo.com.br", "PanelDestinoGDrive", "gdrive"},
            {"TabItemDestinosOneDrive", "SpeedButtonDestinosOneDrive", "EditOneDriveContaEmail",
             "financeiro.contabilidade@exemplo.com.br", "PanelDestinoOneDrive", "onedrive"},
            {"TabItemDestinosAmazon", "SpeedButtonDestinoAmazon", "EditDestinoAmazonBucket",
             "backup-escritorio-contabilidade", "PanelDestinoAmazon", "amazon"},
        };
        auto* destinos = editor.findChild<QTabWidget*>("TabControlDestinos");
        for (const AbaNuvem& a : abas) {
            SCOPED_TRACE(a.nome);
            destinos->setCurrentWidget(editor.findChild<QWidget*>(a.aba));
            editor.findChild<QAbstractButton*>((std::string(a.prefixo) + "Incluir").c_str())->click();
            editor.findChild<QLineEdit*>(a.conta)->setText(a.texto);
            pagina->ensureWidgetVisible(editor.findChild<QWidget*>(a.painel));
            EXPECT_EQ(Captura(editor, std::string("editor_tarefa_") + a.nome + sufixo), std::vector<std::string>{});
            EXPECT_EQ(FaltasDeTecladoDoEditor(editor), std::vector<std::string>{});
            editor.findChild<QAbstractButton*>((std::string(a.prefixo) + "Cancelar").c_str())->click();
        }
        // The Dropbox list with its row.
        destinos->setCurrentWidget(editor.findChild<QWidget*>("TabItemDestinosDropbox"));
        pagina->ensureWidgetVisible(editor.findChild<QWidget*>("ListBoxTarefaDestinoNuvem"));
        EXPECT_EQ(Captura(editor, "editor_tarefa_dropbox_lista" + sufixo), std::vector<std::string>{});
        destinos->setCurrentIndex(0);
        pagina->verticalScrollBar()->setValue(0);

        if (!grande) {
            editor.resize(640, 480);
            EXPECT_EQ(Captura(editor, "editor_tarefa_pequena"), std::vector<std::string>{});
        }
        // The wait panel over the page; the toolbar's "Cancelar" stays uncovered and usable.
        auto* aguarde = dynamic_cast<PainelAguarde*>(editor.findChild<QWidget*>("CoberturaAguarde"));
        ASSERT_TRUE(aguarde);
        aguarde->Mostra("Aguarde");
        EXPECT_EQ(Captura(editor, "editor_tarefa_aguarde" + sufixo), std::vector<std::string>{});
        auto* cancelar = editor.findChild<QWidget*>("SpeedButtonCancelar");
        EXPECT_EQ(editor.childAt(cancelar->mapTo(&editor, cancelar->rect().center())), cancelar);
        EXPECT_TRUE(cancelar->isEnabled());
        aguarde->Esconde();
    });
}

// The download window while it downloads (a peer that sends slowly), once the installer is ready, after a failed
// download, and with a larger font.
TEST_F(TelasTest, DownloadDaAtualizacao) {
    ChaveEditor();  // made once per process, outside the folder below
    PastaTemporaria pasta;
    ::setenv("TMPDIR", pasta.Caminho().c_str(), 1);
    InstaladorPublicado publicado("3.4.1.0");
    publicado.segura = true;
    const AjustesInstalacao ajustes = InstaladorPublicado::Ajustes();
    const OfertaAtualizacao oferta = publicado.Oferta();
    LancadorGravado lancador;
    // No runner runs: the machine's process list is never asked.
    const auto semProcessos = [](const std::string&) { return false; };
    {
        TFormAtualizarFMX janela(oferta, ajustes, lancador, semProcessos);
        MostraDialogo(janela);
        ASSERT_TRUE(EsperaAte([&] { return janela.ui()->lblStatus->text() == "Baixando atualização (40%)"; }));
        EXPECT_EQ(Captura(janela, "atualizar_baixando"), std::vector<std::string>{});
        EXPECT_EQ(FaltasDeTeclado(&janela), std::vector<std::string>{});
        publicado.segura = false;
        ASSERT_TRUE(EsperaAte([&] { return !janela.Baixando(); }));
        EXPECT_TRUE(janela.ui()->BitBtnAtualizar->isVisible());
        EXPECT_EQ(Captura(janela, "atualizar_concluido"), std::vector<std::string>{});
        EXPECT_EQ(FaltasDeTeclado(&janela), std::vector<std::string>{});
    }
    {
        // As a user with large fonts opens it: the ready state fits its 1024x768 screen, the status whole.
        FonteGrande fonte;
        TFormAtualizarFMX janela(oferta, ajustes, lancador, semProcessos);
        MostraDialogo(janela);
        ASSERT_TRUE(EsperaAte([&] { return !janela.Baixando(); }));
        EXPECT_EQ(Captura(janela, "atualizar_concluido_1024x768_fonte_1_5"), std::vector<std::string>{});
        DentroDaTela(janela);
        EXPECT_GE(janela.ui()->lblStatus->height(), janela.ui()->lblStatus->heightForWidth(janela.ui()->lblStatus->width()));
    }
    {
        // The peer no longer has the file.
        TFormAtualizarFMX janela(publicado.Oferta("nao-existe.deb"), ajustes, lancador, semProcessos);
        MostraDialogo(janela);
        ASSERT_TRUE(EsperaAte([&] { return !janela.Baixando() && janela.ui()->lblStatus->text().startsWith("Erro"); }));
        EXPECT_EQ(Captura(janela, "atualizar_erro"), std::vector<std::string>{});
        EXPECT_GE(janela.ui()->lblStatus->height(), janela.ui()->lblStatus->heightForWidth(janela.ui()->lblStatus->width()));
    }
    EXPECT_TRUE(lancador.chamadas.empty());
    ::unsetenv("TMPDIR");
}

// The pickers of the task editor, at their design size and with the larger font, over the editor as they open.
TEST_F(TelasTest, SeletoresDoEditor) {
    ServidorFtpTeste ftp;
    for (const char* p : {"backups/diario", "backups/mensal", "documentos", "sistemas/erp"})
        std::filesystem::create_directories(ftp.Raiz() + p);
    EscreveArquivo(ftp.Raiz() + "leia-me.txt", "x");
    PastaTemporaria pasta;
    for (const bool grande : {false, true}) {
        SCOPED_TRACE(grande ? "fonte 1.5" : "fonte normal");
        std::unique_ptr<FonteGrande> fonte;
        if (grande) fonte = std::make_unique<FonteGrande>();
        const std::string sufixo = grande ? "_1024x768_fonte_1_5" : "";
        auto verifica = [&](QWidget& janela, const std::string& nome) {
            MostraDialogo(janela);
            EXPECT_EQ(Captura(janela, nome + sufixo), std::vector<std::string>{});
            EXPECT_EQ(FaltasDeTeclado(&janela), std::vector<std::string>{});
            DentroDaTela(janela);
        };
        {
            TForm_SelecionarDiretorio janela(nullptr, "/home/ana/Documentos/Contabilidade/*.*");
            verifica(janela, "selecionar_diretorio");
        }
        {
            TForm_SelecionarDiretorioDestino janela(nullptr, QString::fromStdString(pasta.Raiz()));
            verifica(janela, "selecionar_diretorio_destino");
        }
        {
            TForm_SelecionarDiretorioFtp janela(nullptr, "127.0.0.1", ftp.Porta(), true, ServidorFtpTeste::kUsuario,
                                                ServidorFtpTeste::kSenha, true);
            MostraDialogo(janela);
            ASSERT_TRUE(EsperaAte([&] { return !janela.Ocupado() && janela.findChild<QListWidget*>()->count() > 0; }));
            janela.findChild<QListWidget*>()->setCurrentRow(0);
            verifica(janela, "selecionar_diretorio_ftp");
        }
        {
            // Connecting to a server that does not answer: the wait panel covers the list only.
            PortaEscuta mudo;
            TForm_SelecionarDiretorioFtp janela(nullptr, "127.0.0.1", mudo.Porta(), true, "ana", "x", true);
            MostraDialogo(janela);
            ASSERT_TRUE(EsperaAte([&] { return mudo.RecebeuConexao() && janela.Ocupado(); }));
            QTest::qWait(100);  // the panel laid out over the list
            verifica(janela, "selecionar_diretorio_ftp_conectando");
            QPushButton* cancelar = janela.ui()->SpeedButtonCancelar;
            EXPECT_EQ(janela.childAt(cancelar->mapTo(&janela, cancelar->rect().center())), cancelar);
        }
        {
            TForm_TarefaSelecionaBanco janela;
            for (const char* b : {"contabilidade", "erp_producao", "erp_homologacao", "fiscal", "rh", "vendas"})
                janela.AdicionaBanco(b, std::string(b).rfind("erp", 0) == 0);
            verifica(janela, "seleciona_banco");
            if (!grande) {
                janela.resize(300, 220);
                EXPECT_EQ(Captura(janela, "seleciona_banco_pequena"), std::vector<std::string>{});
            }
        }
    }
}

// The detail panels of the sources and destinations, open as the user fills them.
TEST_F(TelasTest, PaineisDeOrigensEDestinos) {
    NoEditorNasDuasFontes(inst_, servico_, [&](TForm_Tarefa& editor, bool, const std::string& sufixo) {
        auto* pagina = editor.findChild<QScrollArea*>("ScrollBoxTarefa");
        auto* origens = editor.findChild<QTabWidget*>("TabControlOrigens");
        auto* destinos = editor.findChild<QTabWidget*>("TabControlDestinos");
        auto clica = [&](const char* nome) { editor.findChild<QAbstractButton*>(nome)->click(); };
        // The panel's last field in sight, so the whole panel shows when it fits.
        auto mostra = [&](const char* ultimo, const std::string& nome) {
            QTest::qWait(100);  // the opened panel laid out first
            pagina->ensureWidgetVisible(editor.findChild<QWidget*>(ultimo), 0, 0);
            EXPECT_EQ(Captura(editor, nome + sufixo), std::vector<std::string>{});
            EXPECT_EQ(FaltasDeTecladoDoEditor(editor), std::vector<std::string>{});
            EXPECT_FALSE(pagina->horizontalScrollBar()->isVisible());
        };

        origens->setCurrentWidget(editor.findChild<QWidget*>("TabItemOrigensFtp"));
        clica("SpeedButtonOrigensFtpIncluir");
        editor.findChild<QLineEdit*>("EditOrigensFtpHost")->setText("ftp.matriz.exemplo.com.br");
        editor.findChild<QLineEdit*>("EditOrigensFtpLogin")->setText("backup");
        editor.findChild<QLineEdit*>("EditOrigensFtpOrigem")->setText("/publico/relatorios/");
        mostra("EditOrigensFtpOrigem", "editor_origem_ftp");
        clica("SpeedButtonOrigensFtpCancelar");

        origens->setCurrentWidget(editor.findChild<QWidget*>("TabItemOrigensBanco"));
        clica("SpeedButtonOrigensBancoIncluir");
        auto* tipo = editor.findChild<QComboBox*>("ComboBoxTarefaDetalheBancoTipo");
        tipo->setCurrentIndex(1);
        emit tipo->activated(1);
        editor.findChild<QLineEdit*>("EditTarefaDetalheBancoBanco")->setText("erp_producao,contabilidade");
        mostra("EditTarefaDetalheBancoSchema", "editor_origem_banco");
        clica("SpeedButtonOrigensBancoCancelar");

        destinos->setCurrentWidget(editor.findChild<QWidget*>("TabItemDestinosFtp"));
        clica("SpeedButtonDestinosFTPIncluir");
        editor.findChild<QLineEdit*>("EditTarefaSelecionarDestinoFTPHost")->setText("ftp.copias.exemplo.com.br");
        mostra("EditTarefaSelecionarDestinoFTPDiretorio", "editor_destino_ftp");
        clica("SpeedButtonDestinosFTPCancelar");
    });
}

}  // namespace
}  // namespace zel::teste
