// The task editor's pickers offscreen: the folder pickers, the FTP folder picker against a real FTP server and the
// database picker.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <filesystem>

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

class SeletoresTeste : public ::testing::Test {
protected:
    void SetUp() override { AplicacaoTeste(); }
    DialogosRoteiro dialogos_;
    PastaTemporaria pasta_;
};

TEST_F(SeletoresTeste, PastaDeOrigemDaAPastaEscolhidaComMascaraEOTextoInicialAoCancelar) {
    {
        TForm_SelecionarDiretorio picker(nullptr, "/srv/antigo/*.txt");
        EXPECT_EQ(picker.windowTitle(), "Selecionar Diretório");
        EXPECT_EQ(picker.ui()->EditDiretorio->text(), "/srv/antigo/*.txt");
        QString inicio;
        picker.escolhePasta = [&](const QString& i) {
            inicio = i;
            return QString::fromStdString(pasta_.Raiz() + "/");
        };
        picker.ui()->SpeedButtonProcurar->click();
        EXPECT_EQ(inicio, "/srv/antigo/");
        EXPECT_EQ(picker.ui()->EditDiretorio->text().toStdString(), pasta_.Raiz() + "/*.*");
        // Any mask may be typed; the text is not checked.
        picker.ui()->EditDiretorio->setText("/nao/existe/*.doc");
        picker.ui()->SpeedButtonOk->click();
        EXPECT_EQ(picker.result(), QDialog::Accepted);
        EXPECT_EQ(picker.DiretorioSelecionado(), "/nao/existe/*.doc");
    }
    {
        TForm_SelecionarDiretorio picker(nullptr, "/srv/antigo/*.txt");
        picker.escolhePasta = [](const QString&) { return QString(); };
        picker.ui()->SpeedButtonProcurar->click();
        EXPECT_EQ(picker.ui()->EditDiretorio->text(), "/srv/antigo/*.txt") << "a cancelled browse changes nothing";
        picker.ui()->EditDiretorio->clear();
        picker.ui()->SpeedButtonOk->click();
        EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Informe um diretório!"});
        EXPECT_NE(picker.result(), QDialog::Accepted);
        picker.ui()->SpeedButtonCancelar->click();
        EXPECT_EQ(picker.DiretorioSelecionado(), "/srv/antigo/*.txt");
    }
}

TEST_F(SeletoresTeste, DestinoRecusaPastaInexistenteMostraEspacoEVoltaVazioAoCancelar) {
    TForm_SelecionarDiretorioDestino picker(nullptr, "");
    picker.show();
    QLabel* espaco = picker.ui()->LabelEspacoDisponivel;
    picker.ui()->EditDiretorio->setText(QString::fromStdString(pasta_ / "nao-existe"));
    EXPECT_EQ(espaco->text(), "diretório não encontrado");
    picker.ui()->SpeedButtonOk->click();
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"O destino não foi encontrado!"});
    EXPECT_TRUE(picker.isVisible()) << "the window stays open";
    EXPECT_EQ(picker.DestinoSelecionado(), "");

    picker.escolhePasta = [&](const QString&) { return QString::fromStdString(pasta_.Raiz()); };
    picker.ui()->SpeedButtonProcurar->click();
    EXPECT_EQ(picker.ui()->EditDiretorio->text().toStdString(), pasta_.Raiz()) << "a destination has no mask";
    EXPECT_NE(espaco->text().indexOf(" livre(s) de "), -1) << espaco->text().toStdString();
    picker.ui()->SpeedButtonOk->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.DestinoSelecionado().toStdString(), pasta_.Raiz());

    TForm_SelecionarDiretorioDestino cancelado(nullptr, QString::fromStdString(pasta_.Raiz()));
    cancelado.ui()->SpeedButtonCancelar->click();
    EXPECT_EQ(cancelado.DestinoSelecionado(), "");
    TForm_SelecionarDiretorioDestino fechado(nullptr, QString::fromStdString(pasta_.Raiz()));
    fechado.reject();  // the window's close button
    EXPECT_EQ(fechado.DestinoSelecionado().toStdString(), pasta_.Raiz());
}

// The texts of the picker's list.
std::vector<std::string> Entradas(const QListWidget* lista) {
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
        ASSERT_TRUE(EsperaAte([&] { return !picker.Ocupado() && lista->count() > 0; }));
        EXPECT_EQ(picker.ui()->LabelStatus->text(), "Status: Pronto.");
        // The root: no "..", folders first, then files.
        std::vector<std::string> raiz = Entradas(lista);
        std::sort(raiz.begin(), raiz.end() - 1);
        EXPECT_EQ(raiz, (std::vector<std::string>{"dados", "outra", "raiz.txt"}));
        picker.ui()->SpeedButtonOk->click();
        EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Selecione um diretório!"});

        const auto dados = lista->findItems("dados", Qt::MatchExactly);
        ASSERT_EQ(dados.size(), 1);
        emit lista->itemDoubleClicked(dados.front());
        ASSERT_TRUE(EsperaAte([&] { return !picker.Ocupado(); }));
        EXPECT_EQ(Entradas(lista), (std::vector<std::string>{"..", "sub", "nota.txt"}));
        EXPECT_EQ(picker.ui()->LabelTopo->text(), "/dados/");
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
        picker.ListaDiretorios("/dados");
        ASSERT_TRUE(EsperaAte([&] { return !picker.Ocupado(); }));
        EXPECT_EQ(Entradas(lista), (std::vector<std::string>{"..", "sub"}));
        emit lista->itemDoubleClicked(lista->item(0));
        ASSERT_TRUE(EsperaAte([&] { return !picker.Ocupado(); }));
        EXPECT_EQ(picker.ui()->LabelTopo->text(), "/");
        EXPECT_EQ(lista->findItems("raiz.txt", Qt::MatchExactly).size(), 0);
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
    ASSERT_TRUE(EsperaAte([&] { return !dialogos_.mensagens.empty() && !picker.Ocupado(); }));
    EXPECT_EQ(picker.ui()->LabelStatus->text(), "Status: Erro ao conectar-se ao FTP.");
    EXPECT_EQ(dialogos_.mensagens.front().rfind("Erro ao conectar-se ao FTP!\n", 0), 0u) << dialogos_.mensagens.front();
    EXPECT_EQ(dialogos_.mensagens.front().find("errada"), std::string::npos) << "no password in a message";
    picker.ListaDiretorios("/");
    EXPECT_EQ(dialogos_.mensagens.back(), "Não conectado ao FTP! Tente novamente.");
    EXPECT_EQ(picker.ui()->LabelStatus->text(), "Status: Não conectado.");
}

TEST_F(SeletoresTeste, BancosMarcadosNaOrdemDaListaComAContagem) {
    TForm_TarefaSelecionaBanco picker;
    picker.show();
    for (const char* nome : {"vendas", "rh", "estoque", "a_log", "compras", "fiscal", "zeta", "bi", "erp", "crm"})
        picker.AdicionaBanco(nome, std::string(nome) == "zeta");
    QListWidget* lista = picker.ui()->ListBoxListaBancos;
    EXPECT_EQ(picker.ui()->LabelCount->text(), "1 selecionados de 10 bancos.");
    emit lista->itemClicked(lista->item(0));  // a_log ticked by a click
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
    um.DefineMarcacao(false);
    um.show();
    um.AdicionaBanco("rh");
    um.AdicionaBanco("erp");
    EXPECT_FALSE(um.ui()->LabelCount->isVisible());
    um.ui()->ListBoxListaBancos->setCurrentRow(1);
    um.ui()->SpeedButtonOk->click();
    EXPECT_EQ(um.banco, "rh");
}

}  // namespace
}  // namespace zel::teste
