// The wait panel over a window while its work runs, and the stand-in that keeps a stored password out of its field.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "shared_qt/campo_senha.h"
#include "shared_qt/painel_aguarde.h"
#include "support/qt_wait.h"

namespace zel::teste {
namespace {

// A dialog whose work uses one part of it (a field and a button) and whose "Cancelar" lies outside that part.
struct JanelaComTrabalho {
    QDialog janela;
    QLabel* topo = new QLabel("Conectando", &janela);
    QWidget* parte = new QWidget(&janela);
    QLineEdit* campo = new QLineEdit(parte);
    QPushButton* botao = new QPushButton("Gravar", parte);
    QPushButton* cancelar = new QPushButton("Cancelar", &janela);
    JanelaComTrabalho() {
        auto* layout = new QVBoxLayout(&janela);
        layout->addWidget(topo);
        layout->addWidget(parte);
        layout->addWidget(cancelar);
        auto* dentro = new QVBoxLayout(parte);
        dentro->addWidget(campo);
        dentro->addWidget(botao);
        topo->hide();
    }
};

// The panel covers the part the work uses and follows its place and size; that part takes no click, key or focus
// while it shows; "Cancelar" is reached by Tab and by a click, and Escape reaches the window.
TEST(PainelAguarde, CobreAParteDoTrabalhoEDeixaOCancelarAoAlcance) {
    JanelaComTrabalho j;
    int cliques = 0, cancelados = 0;
    QObject::connect(j.botao, &QPushButton::clicked, [&] { ++cliques; });
    QObject::connect(j.cancelar, &QPushButton::clicked, [&] { ++cancelados; });
    PainelAguarde aguarde(j.parte);
    j.janela.resize(400, 300);
    j.janela.show();
    QApplication::setActiveWindow(&j.janela);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&j.janela));
    j.campo->setFocus();
    EXPECT_FALSE(aguarde.Mostrando());

    aguarde.Mostra("Testando conexão");
    EXPECT_TRUE(aguarde.Mostrando());
    EXPECT_EQ(aguarde.LabelAguarde->text(), "Testando conexão");
    EXPECT_EQ(aguarde.geometry(), j.parte->geometry());
    j.janela.resize(500, 420);
    j.topo->show();  // the part moves down
    ASSERT_TRUE(AguardaAte([&] { return aguarde.geometry() == j.parte->geometry(); }));
    EXPECT_GT(aguarde.y(), j.topo->y());
    EXPECT_TRUE(aguarde.rect().contains(aguarde.PanelAguarde->geometry().center()));

    // Under the panel the part is not edited: what lies at the button's place is the panel, keys stop at it, and
    // the part cannot take the focus.
    const QPoint sobreOBotao = j.botao->mapTo(&j.janela, j.botao->rect().center());
    QWidget* alvo = j.janela.childAt(sobreOBotao);
    ASSERT_TRUE(alvo == &aguarde || aguarde.isAncestorOf(alvo)) << alvo->objectName().toStdString();
    QTest::mouseClick(alvo, Qt::LeftButton, {}, alvo->mapFrom(&j.janela, sobreOBotao));
    QTest::mouseDClick(alvo, Qt::LeftButton, {}, alvo->mapFrom(&j.janela, sobreOBotao));
    EXPECT_EQ(QApplication::focusWidget(), &aguarde);
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    j.campo->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), &aguarde);
    EXPECT_EQ(cliques, 0);
    EXPECT_TRUE(j.campo->text().isEmpty());

    // Tab goes on to "Cancelar" and back, never into the part; a click on "Cancelar" reaches it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), j.cancelar);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &aguarde);
    const QPoint sobreOCancelar = j.cancelar->mapTo(&j.janela, j.cancelar->rect().center());
    ASSERT_EQ(j.janela.childAt(sobreOCancelar), j.cancelar);
    QTest::mouseClick(j.cancelar, Qt::LeftButton);
    EXPECT_EQ(cancelados, 1);

    aguarde.DefineTexto("Aguarde");
    EXPECT_EQ(aguarde.LabelAguarde->text(), "Aguarde");
    aguarde.Esconde();
    EXPECT_FALSE(aguarde.Mostrando());
    EXPECT_TRUE(j.campo->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), j.cancelar) << "a focus moved meanwhile (by the click) stays there";

    // Shown from the field, the panel gives the focus back to it; shown while the focus lies outside the part, it
    // leaves the focus there, and keys still reach it; a focus the window gives under the panel arrives when it
    // hides; a part its window disabled stays disabled.
    j.campo->setFocus();
    aguarde.Mostra();
    aguarde.Esconde();
    EXPECT_EQ(QApplication::focusWidget(), j.campo) << "the focus goes back where it was";
    j.cancelar->setFocus();
    aguarde.Mostra();
    EXPECT_EQ(QApplication::focusWidget(), j.cancelar) << "a focus outside the covered part stays";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(cancelados, 2);
    aguarde.Esconde();
    EXPECT_EQ(QApplication::focusWidget(), j.cancelar);
    j.cancelar->clearFocus();
    ASSERT_EQ(j.janela.focusWidget(), nullptr);
    aguarde.Mostra();
    EXPECT_EQ(QApplication::focusWidget(), &aguarde) << "a window without focus gives it to the panel";
    aguarde.Esconde();
    aguarde.Mostra();
    aguarde.Foca(j.campo);
    EXPECT_EQ(QApplication::focusWidget(), &aguarde);
    aguarde.Esconde();
    EXPECT_EQ(QApplication::focusWidget(), j.campo) << "a focus given under the panel arrives when it hides";
    QTest::keyClicks(j.campo, "abc");
    EXPECT_EQ(j.campo->text(), "abc");
    j.parte->setEnabled(false);
    aguarde.Mostra();
    aguarde.Esconde();
    EXPECT_FALSE(j.parte->isEnabled());
    j.parte->setEnabled(true);

    // Escape from the panel reaches the window, which closes.
    j.campo->setFocus();
    aguarde.Mostra();
    ASSERT_EQ(QApplication::focusWidget(), &aguarde);
    QTest::keyClick(&aguarde, Qt::Key_Escape);
    EXPECT_FALSE(j.janela.isVisible());
    EXPECT_EQ(j.janela.result(), QDialog::Rejected);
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
