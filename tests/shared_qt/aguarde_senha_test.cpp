// The wait panel over a window while its work runs, and the stand-in that keeps a stored password out of its field.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "shared_qt/campo_senha.h"
#include "shared_qt/painel_aguarde.h"
#include "support/qt_wait.h"

namespace zel::teste {
namespace {

TEST(PainelAguarde, CobreAJanelaSegueSeuTamanhoESeguraCliquesETeclas) {
    QWidget janela;
    auto* layout = new QVBoxLayout(&janela);
    auto* campo = new QLineEdit(&janela);
    auto* botao = new QPushButton("Gravar", &janela);
    layout->addWidget(campo);
    layout->addWidget(botao);
    int cliques = 0;
    QObject::connect(botao, &QPushButton::clicked, [&] { ++cliques; });
    PainelAguarde aguarde(&janela);
    janela.resize(400, 300);
    janela.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));
    campo->setFocus();
    EXPECT_FALSE(aguarde.Mostrando());

    aguarde.Mostra("Testando conexão");
    EXPECT_TRUE(aguarde.Mostrando());
    EXPECT_EQ(aguarde.LabelAguarde->text(), "Testando conexão");
    EXPECT_EQ(aguarde.geometry(), janela.rect());
    janela.resize(500, 420);
    ProcessaPor(std::chrono::milliseconds(50));
    EXPECT_EQ(aguarde.geometry(), janela.rect());
    EXPECT_TRUE(aguarde.geometry().contains(aguarde.PanelAguarde->geometry().center()));

    // Under the panel the window is not edited: what lies at the button's place is the panel, and keys stop at it.
    const QPoint sobreOBotao = botao->mapTo(&janela, botao->rect().center());
    QWidget* alvo = janela.childAt(sobreOBotao);
    ASSERT_TRUE(alvo == &aguarde || aguarde.isAncestorOf(alvo)) << alvo->objectName().toStdString();
    QTest::mouseClick(alvo, Qt::LeftButton, {}, alvo->mapFrom(&janela, sobreOBotao));
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    EXPECT_EQ(cliques, 0);
    EXPECT_TRUE(campo->text().isEmpty());

    aguarde.DefineTexto("Aguarde");
    EXPECT_EQ(aguarde.LabelAguarde->text(), "Aguarde");
    aguarde.Esconde();
    EXPECT_FALSE(aguarde.Mostrando());
    EXPECT_EQ(QApplication::focusWidget(), campo) << "the focus goes back where it was";
    QTest::keyClicks(campo, "abc");
    EXPECT_EQ(campo->text(), "abc");

    // A focus the window moved meanwhile stays where it was put.
    aguarde.Mostra();
    botao->setFocus();
    aguarde.Esconde();
    EXPECT_EQ(QApplication::focusWidget(), botao);
}

TEST(CampoSenha, GravadaNuncaVoltaAoCampoEFicaSeNaoForTocada) {
    QLineEdit campo;
    MostraSenhaGravada(&campo, true);
    EXPECT_EQ(campo.text(), kSenhaGravada);
    EXPECT_EQ(SenhaDaLinha(&campo, "segredo"), "segredo") << "left as it is: kept";
    EXPECT_EQ(SenhaDoCampo(&campo, true), (std::pair<std::string, bool>{"", false}));
    campo.setText("nova");
    EXPECT_EQ(SenhaDaLinha(&campo, "segredo"), "nova") << "typed over: replaced";
    EXPECT_EQ(SenhaDoCampo(&campo, true), (std::pair<std::string, bool>{"nova", false}));
    campo.clear();
    EXPECT_EQ(SenhaDaLinha(&campo, "segredo"), "") << "emptied: removed";
    EXPECT_EQ(SenhaDoCampo(&campo, true), (std::pair<std::string, bool>{"", true}));
    MostraSenhaGravada(&campo, false);
    EXPECT_TRUE(campo.text().isEmpty());
}

}  // namespace
}  // namespace zel::teste
