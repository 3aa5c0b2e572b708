// The task editor's pickers offscreen: the folder pickers, the FTP folder picker against a real FTP server and the
// database picker.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "apoio_editor.h"
#include "config_app/form_selecionar_diretorio.h"
#include "config_app/form_selecionar_diretorio_ftp.h"
#include "config_app/form_tarefa_seleciona_banco.h"
#include "support/ftp_server.h"
#include "support/test_files.h"
#include "ui_form_selecionar_diretorio.h"
#include "ui_form_selecionar_diretorio_ftp.h"
#include "ui_form_tarefa_seleciona_banco.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// Drives the pickers through their buttons, list signals and real mouse events, then checks the
// labels, the dialog result and the value a caller would read after closing. Messages and error
// windows land in dialogos_, which keeps them for the whole test, so an exact comparison also
// proves that no earlier step spoke. The FTP picker connects and lists in the background, so its
// tests wait for Ocupado() to turn false before reading the list. The local folder and database
// pickers are checked straight after the action.
class SeletoresTeste : public ::testing::Test {
protected:
    // Qt widgets cannot be built without an application object, so this runs ahead of the test
    // body; the two members below are constructed even earlier.
    void SetUp() override { AplicacaoTeste(); }
    // Runs when the pickers local to the test body are already destroyed but dialogos_ and pasta_
    // still exist, so work that ends late does not outlive them.
    void TearDown() override { EsperaTrabalhosDasJanelas(); }
    DialogosRoteiro dialogos_;
    PastaTemporaria pasta_;
};

TEST_F(SeletoresTeste, PastaDeOrigemDaAPastaEscolhidaComMascaraEOTextoInicialAoCancelar) {
    {
        TForm_SelecionarDiretorio picker(nullptr, "/srv/antigo/*.txt");
        EXPECT_EQ(picker.windowTitle(), "Selecionar Diretório");
        EXPECT_EQ(picker.ui()->EditDiretorio->text(), "/srv/antigo/*.txt");
        QString inicio;
        // Takes the place of the folder dialog: it receives the folder to start from and returns
        // the choice, so no modal window blocks the test.
        picker.escolhePasta = [&](const QString& i) {
            inicio = i;
            return QString::fromStdString(pasta_.Raiz() + "/");
        };
        picker.ui()->SpeedButtonProcurar->click();
        EXPECT_EQ(inicio, "/srv/antigo/");
        // The old "*.txt" is not carried over to the new folder; "*.*" is appended, with no second
        // slash after the one the choice already ends in.
        EXPECT_EQ(picker.ui()->EditDiretorio->text().toStdString(), pasta_.Raiz() + "/*.*");
        // Any mask may be typed; the text is not checked.
        picker.ui()->EditDiretorio->setText("/nao/existe/*.doc");
        picker.ui()->SpeedButtonOk->click();
        EXPECT_EQ(picker.result(), QDialog::Accepted);
        EXPECT_EQ(picker.DiretorioSelecionado(), "/nao/existe/*.doc");
    }
    {
        TForm_SelecionarDiretorio picker(nullptr, "/srv/antigo/*.txt");
        // A null string is how the folder dialog reports that it was cancelled.
        picker.escolhePasta = [](const QString&) { return QString(); };
        picker.ui()->SpeedButtonProcurar->click();
        EXPECT_EQ(picker.ui()->EditDiretorio->text(), "/srv/antigo/*.txt") << "a cancelled browse changes nothing";
        picker.ui()->EditDiretorio->clear();
        picker.ui()->SpeedButtonOk->click();
        EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Informe um diretório!"});
        EXPECT_NE(picker.result(), QDialog::Accepted);
        picker.ui()->SpeedButtonCancelar->click();
        // Cancelar goes back to the text given to the constructor, even though the edit was
        // emptied just before.
        EXPECT_EQ(picker.DiretorioSelecionado(), "/srv/antigo/*.txt");
    }
}

TEST_F(SeletoresTeste, DestinoRecusaPastaInexistenteMostraEspacoEVoltaVazioAoCancelar) {
    TForm_SelecionarDiretorioDestino picker(nullptr, "");
    // Shown so that the isVisible() check after the refused Ok means something; a window not yet
    // shown would fail it.
    picker.show();
    QLabel* espaco = picker.ui()->LabelEspacoDisponivel;
    // Changing the text is enough to refresh the space label; no button is pressed before the next
    // check.
    picker.ui()->EditDiretorio->setText(QString::fromStdString(pasta_ / "nao-existe"));
    EXPECT_EQ(espaco->text(), "diretório não encontrado");
    picker.ui()->SpeedButtonOk->click();
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"O destino não foi encontrado!"});
    EXPECT_TRUE(picker.isVisible()) << "the window stays open";
    EXPECT_EQ(picker.DestinoSelecionado(), "");

    picker.escolhePasta = [&](const QString&) { return QString::fromStdString(pasta_.Raiz()); };
    picker.ui()->SpeedButtonProcurar->click();
    EXPECT_EQ(picker.ui()->EditDiretorio->text().toStdString(), pasta_.Raiz()) << "a destination has no mask";
    // Only the fixed middle of the text is looked for, since the sizes around it depend on the
    // disk running the test.
    EXPECT_NE(espaco->text().indexOf(" livre(s) de "), -1) << espaco->text().toStdString();
    picker.ui()->SpeedButtonOk->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.DestinoSelecionado().toStdString(), pasta_.Raiz());

    // Unlike the source picker, Cancelar here gives an empty destination, while closing the window
    // keeps the initial folder. A caller can therefore tell the two exits apart by the value.
    TForm_SelecionarDiretorioDestino cancelado(nullptr, QString::fromStdString(pasta_.Raiz()));
    cancelado.ui()->SpeedButtonCancelar->click();
    EXPECT_EQ(cancelado.DestinoSelecionado(), "");
    TForm_SelecionarDiretorioDestino fechado(nullptr, QString::fromStdString(pasta_.Raiz()));
    fechado.reject();  // the window's close button
    EXPECT_EQ(fechado.DestinoSelecionado().toStdString(), pasta_.Raiz());
}

// The texts of the picker's list.
std::vector<std::string> Entradas(const QListWidget* lista) {
    // Keeps the row order, so comparing the result checks the order of the entries as well as
    // their names.
    std::vector<std::string> textos;
    for (int i = 0; i < lista->count(); ++i) textos.push_back(lista->item(i)->text().toStdString());
    return textos;
}

TEST_F(SeletoresTeste, PastaFtpNavegaNoServidorRealEDevolveAPastaOuOArquivo) {
    ServidorFtpTeste ftp;
    fs::create_directories(ftp.Raiz() + "dados/sub");
    fs::create_directories(ftp.Raiz() + "outra");
    EscreveArquivo(ftp.Raiz() + "dados/nota.txt", "x");
    EscreveArquivo(ftp.Raiz() + "raiz.txt", "y");
    {
        TForm_SelecionarDiretorioFtp picker(nullptr, "127.0.0.1", ftp.Porta(), true, ServidorFtpTeste::kUsuario,
                                            ServidorFtpTeste::kSenha, true);
        picker.show();
        QListWidget* lista = picker.ui()->ListBoxDiretorios;
        // Being idle is not enough: the picker may not have started connecting yet. A non-empty
        // list shows that the first listing has arrived.
        ASSERT_TRUE(EsperaAte([&] { return !picker.Ocupado() && lista->count() > 0; }));
        EXPECT_EQ(picker.ui()->LabelStatus->text(), "Status: Pronto.");
        // The root: no "..", folders first, then files.
        std::vector<std::string> raiz = Entradas(lista);
        // The order of the folders is left to the server, so they are sorted here, but the last
        // entry stays where it was. "raiz.txt" must already be last, which proves that files
        // follow folders.
        std::sort(raiz.begin(), raiz.end() - 1);
        EXPECT_EQ(raiz, (std::vector<std::string>{"dados", "outra", "raiz.txt"}));
        picker.ui()->SpeedButtonOk->click();
        EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Selecione um diretório!"});

        const auto dados = lista->findItems("dados", Qt::MatchExactly);
        ASSERT_EQ(dados.size(), 1);
        // The wait that follows asks just for an idle picker, so it relies on the double click
        // marking the picker busy before emit returns.
        emit lista->itemDoubleClicked(dados.front());
        ASSERT_TRUE(EsperaAte([&] { return !picker.Ocupado(); }));
        EXPECT_EQ(Entradas(lista), (std::vector<std::string>{"..", "sub", "nota.txt"}));
        EXPECT_EQ(picker.ui()->LabelTopo->text(), "/dados/");
        // Rows are 0 "..", 1 "sub", 2 "nota.txt". A file's path has no closing slash and a
        // folder's has one, which is how the result tells them apart.
        lista->setCurrentRow(2);
        EXPECT_EQ(picker.ui()->LabelTopo->text(), "/dados/nota.txt");
        lista->setCurrentRow(1);
        EXPECT_EQ(picker.ui()->LabelTopo->text(), "/dados/sub/");
        picker.ui()->SpeedButtonOk->click();
        EXPECT_EQ(picker.result(), QDialog::Accepted);
        EXPECT_EQ(picker.diretorio, "/dados/sub/");
    }
    {
        // Without files; ".." goes up; Cancelar gives nothing.
        TForm_SelecionarDiretorioFtp picker(nullptr, "127.0.0.1", ftp.Porta(), false, ServidorFtpTeste::kUsuario,
                                            ServidorFtpTeste::kSenha, false);
        picker.show();
        QListWidget* lista = picker.ui()->ListBoxDiretorios;
        ASSERT_TRUE(EsperaAte([&] { return !picker.Ocupado() && lista->count() > 0; }));
        // The path is given without its closing slash, and the listing still knows its parent:
        // ".." then leads to "/".
        picker.ListaDiretorios("/dados");
        ASSERT_TRUE(EsperaAte([&] { return !picker.Ocupado(); }));
        EXPECT_EQ(Entradas(lista), (std::vector<std::string>{"..", "sub"}));
        emit lista->itemDoubleClicked(lista->item(0));
        ASSERT_TRUE(EsperaAte([&] { return !picker.Ocupado(); }));
        EXPECT_EQ(picker.ui()->LabelTopo->text(), "/");
        EXPECT_EQ(lista->findItems("raiz.txt", Qt::MatchExactly).size(), 0);
        // A folder is selected first, so that Cancelar has a choice to discard.
        lista->setCurrentRow(0);
        picker.ui()->SpeedButtonCancelar->click();
        EXPECT_EQ(picker.diretorio, "");
    }
}

TEST_F(SeletoresTeste, PastaFtpComSenhaErradaAvisaENaoLista) {
    ServidorFtpTeste ftp;
    TForm_SelecionarDiretorioFtp picker(nullptr, "127.0.0.1", ftp.Porta(), true, ServidorFtpTeste::kUsuario,
                                        "errada", true);
    picker.show();
    // The list stays empty after a refused login, so the message is what marks the end of the
    // attempt.
    ASSERT_TRUE(EsperaAte([&] { return !dialogos_.mensagens.empty() && !picker.Ocupado(); }));
    EXPECT_EQ(picker.ui()->LabelStatus->text(), "Status: Erro ao conectar-se ao FTP.");
    // rfind from position 0 is a prefix test; the reason after the first line is left out of the
    // comparison.
    EXPECT_EQ(dialogos_.mensagens.front().rfind("Erro ao conectar-se ao FTP!\n", 0), 0u) << dialogos_.mensagens.front();
    EXPECT_EQ(dialogos_.mensagens.front().find("errada"), std::string::npos) << "no password in a message";
    // Refused without going to the background, so message and status can be read right after the
    // call.
    picker.ListaDiretorios("/");
    EXPECT_EQ(dialogos_.mensagens.back(), "Não conectado ao FTP! Tente novamente.");
    EXPECT_EQ(picker.ui()->LabelStatus->text(), "Status: Não conectado.");
}

// A failure of the server while connecting is told as such; anything else that fails there is an unexpected error,
// in the error window with the window's name and the send box.
TEST_F(SeletoresTeste, PastaFtpDistingueFalhaDoServidorDeErroInesperado) {
    // falha throws in place of connecting; mensagens and erros are the exact contents expected in
    // the two separate records.
    struct Caso {
        std::function<void()> falha;
        const char* status;
        std::vector<std::string> mensagens;
        std::vector<std::string> erros;
    };
    const Caso casos[] = {
        {[] { throw ErroFtp(FalhaFtp::Conexao, 0, "conexão recusada"); }, "Status: Erro ao conectar-se ao FTP.",
         {"Erro ao conectar-se ao FTP!\nconexão recusada"}, {}},
        {[] { throw std::runtime_error("memória esgotada"); }, "Status: Erro inesperado.", {},
         {"Form_SelecionarDiretorioFtp | Desculpe, um erro inesperado ocorreu! | memória esgotada"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.status);
        dialogos_.mensagens.clear();
        dialogos_.erros.clear();
        TForm_SelecionarDiretorioFtp picker(nullptr, "127.0.0.1", 21, true, "ana", "x", true);
        // Set before show(), because showing the window starts the connection. No FTP server is
        // needed, as the stub throws without touching the client.
        picker.conecta = [&c](ClienteFtp&) { c.falha(); };
        picker.show();
        // Excludes both the status before the attempt and the one during it; otherwise an idle
        // picker that had not begun would end the wait too early.
        ASSERT_TRUE(EsperaAte([&] {
            return !picker.Ocupado() && picker.ui()->LabelStatus->text() != "Status: Estabelecendo conexão." &&
                   picker.ui()->LabelStatus->text() != "Status: não conectado";
        }));
        EXPECT_EQ(picker.ui()->LabelStatus->text().toStdString(), c.status);
        EXPECT_EQ(dialogos_.mensagens, c.mensagens);
        EXPECT_EQ(dialogos_.erros, c.erros);
        // The panel is looked up by object name, so this line depends on that name staying the
        // same.
        EXPECT_FALSE(picker.findChild<QWidget*>("CoberturaAguarde")->isVisible()) << "the wait panel is hidden";
        EXPECT_EQ(picker.ui()->ListBoxDiretorios->count(), 0);
        // Not connected: a listing is refused.
        picker.ListaDiretorios("/");
        EXPECT_EQ(dialogos_.mensagens.back(), "Não conectado ao FTP! Tente novamente.");
    }
}

TEST_F(SeletoresTeste, BancosMarcadosNaOrdemDaListaComAContagem) {
    TForm_TarefaSelecionaBanco picker;
    picker.show();
    for (const char* nome : {"vendas", "rh", "estoque", "a_log", "compras", "fiscal", "zeta", "bi", "erp", "crm"})
        picker.AdicionaBanco(nome, std::string(nome) == "zeta");
    QListWidget* lista = picker.ui()->ListBoxListaBancos;
    EXPECT_EQ(picker.ui()->LabelCount->text(), "1 selecionados de 10 bancos.");
    // The names went in unsorted, yet row 0 is "a_log" because the list sorts them.
    emit lista->itemClicked(lista->item(0));  // a_log ticked by a click
    // Ticked in code, with no click, and the count still follows: "zeta" from the start, "a_log"
    // and "vendas" make 3.
    lista->findItems("vendas", Qt::MatchExactly).front()->setCheckState(Qt::Checked);
    EXPECT_EQ(picker.ui()->LabelCount->text(), "3 selecionados de 10 bancos.");
    picker.ui()->SpeedButtonOk->click();
    EXPECT_EQ(picker.banco, "a_log,vendas,zeta") << "sorted list order";

    TForm_TarefaSelecionaBanco nenhum;
    nenhum.AdicionaBanco("rh");
    nenhum.ui()->SpeedButtonOk->click();
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Selecione um registro!"});
    nenhum.ui()->SpeedButtonCancelar->click();
    EXPECT_EQ(nenhum.banco, "");

    TForm_TarefaSelecionaBanco um;
    // Without check boxes the current row is the choice and the count is hidden.
    um.DefineMarcacao(false);
    um.show();
    um.AdicionaBanco("rh");
    um.AdicionaBanco("erp");
    EXPECT_FALSE(um.ui()->LabelCount->isVisible());
    // Sorted, "erp" is row 0 and "rh" row 1, although "rh" was added first.
    um.ui()->ListBoxListaBancos->setCurrentRow(1);
    um.ui()->SpeedButtonOk->click();
    EXPECT_EQ(um.banco, "rh");
}

// Where the view's style draws an entry's check box.
QPoint CaixaDaEntrada(QListWidget* lista, QListWidgetItem* item) {
    // Rebuilds the option an item delegate would hand to the style. Without HasCheckIndicator the
    // style reserves no room for a box. The row's rectangle is in viewport coordinates, so the
    // returned point can be clicked on the viewport directly.
    QStyleOptionViewItem opcao;
    opcao.initFrom(lista->viewport());
    opcao.rect = lista->visualItemRect(item);
    opcao.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    opcao.checkState = item->checkState();
    opcao.text = item->text();
    return lista->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opcao, lista).center();
}

// Real mouse clicks: on the check box itself and on the name, each ticks or unticks once.
TEST_F(SeletoresTeste, CliqueNaCaixaOuNoNomeMarcaUmaVez) {
    TForm_TarefaSelecionaBanco picker;
    for (const char* nome : {"erp", "rh", "vendas"}) picker.AdicionaBanco(nome);
    picker.show();
    QListWidget* lista = picker.ui()->ListBoxListaBancos;
    // Item rectangles are dependable once the window is laid out and exposed, so this comes before
    // any position is computed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    QListWidgetItem* rh = lista->findItems("rh", Qt::MatchExactly).front();
    QListWidgetItem* vendas = lista->findItems("vendas", Qt::MatchExactly).front();
    const QPoint caixa = CaixaDaEntrada(lista, rh);
    ASSERT_TRUE(lista->visualItemRect(rh).contains(caixa));

    // On the box, Qt's delegate flips the state itself and the list also reports itemClicked. If
    // the picker flipped it again the entry would end up unticked.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, caixa);
    EXPECT_EQ(rh->checkState(), Qt::Checked) << "a click on the box ticks it";
    EXPECT_EQ(picker.ui()->LabelCount->text(), "1 selecionados de 3 bancos.");
    const QRect linha = lista->visualItemRect(vendas);
    // Five pixels from the right edge is away from the box, where the delegate flips nothing, so
    // the tick has to come from the picker's own click handling.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, QPoint(linha.right() - 5, linha.center().y()));
    EXPECT_EQ(vendas->checkState(), Qt::Checked) << "a click on the name ticks it";
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, caixa);
    EXPECT_EQ(rh->checkState(), Qt::Unchecked) << "a second click on the box unticks it";
    // Ticks "rh" again; with "vendas" already ticked and "erp" added by the space key, the count
    // reaches 3.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, caixa);
    // Space ticks the current entry, as before.
    lista->setCurrentItem(lista->findItems("erp", Qt::MatchExactly).front());
    QTest::keyClick(lista, Qt::Key_Space);
    EXPECT_EQ(picker.ui()->LabelCount->text(), "3 selecionados de 3 bancos.");
    picker.ui()->SpeedButtonOk->click();
    EXPECT_TRUE(dialogos_.mensagens.empty());
    EXPECT_EQ(picker.banco, "erp,rh,vendas");
}

}  // namespace
}  // namespace zel::teste
