// The conventions every window keeps, each on a small window of its own: Qt's texts in Portuguese, the wheel over
// scrolled pages, explicit saving, Enter on list entries, tooltips for cut texts, wrapping rows, placement, and the
// keyboard check the window tests use.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "shared_qt/flow_layout.h"
#include "shared_qt/input_guards.h"
#include "shared_qt/item_views.h"
#include "shared_qt/qt_translations.h"
#include "shared_qt/window_placement.h"
#include "support/keyboard_check.h"
#include "support/qt_wait.h"

namespace zel::teste {
namespace {

// The captions of a menu as shown (no access-key marks, no shortcut).
QStringList Legendas(QMenu& menu) {
    QStringList legendas;
    for (QAction* acao : menu.actions())
        if (!acao->isSeparator()) legendas << LegendaVisivel(acao->text().section('\t', 0, 0));
    return legendas;
}

void MostraAtiva(QWidget& janela) {
    janela.show();
    QApplication::setActiveWindow(&janela);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
}

TEST(TraducoesQt, MenuDosCamposDialogoDeArquivosEBotoesEmPortugues) {
    ASSERT_TRUE(CarregaTraducoesQt());
    QLineEdit campo("texto");
    std::unique_ptr<QMenu> menu(campo.createStandardContextMenu());
    const QStringList legendas = Legendas(*menu);
    for (const char* esperada : {"Desfazer", "Refazer", "Recortar", "Copiar", "Colar", "Selecionar tudo"})
        EXPECT_TRUE(legendas.contains(QString::fromUtf8(esperada))) << esperada << ": " << legendas.join(", ").toStdString();

    QFileDialog dialogo;
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setFileMode(QFileDialog::Directory);
    auto* procurarEm = dialogo.findChild<QLabel*>("lookInLabel");
    ASSERT_NE(procurarEm, nullptr);
    EXPECT_EQ(LegendaVisivel(procurarEm->text()), "Procurar em:");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Files of type:"), QString::fromUtf8("Arquivos do tipo:"));

    // The system's own captions stay on top of Qt's.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "N&o to All"), "N&ao para Tudo");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Sim");
}

// A page taller than its scroll area, with a combo box and a spin box at its top.
struct PaginaRolada {
    QScrollArea area;
    QWidget* pagina = new QWidget;
    QComboBox* combo = new QComboBox;
    QSpinBox* numero = new QSpinBox;
    PaginaRolada() {
        combo->addItems({"Sem SSL", "sslvSSLv3", "sslvTLSv1_2"});
        numero->setRange(0, 5);
        auto* layout = new QVBoxLayout(pagina);
        layout->addWidget(combo);
        layout->addWidget(numero);
        layout->addSpacing(1500);
        area.setWidgetResizable(true);
        area.setWidget(pagina);
        area.resize(300, 200);
    }
    // One notch of the wheel downwards over w; true when w took it. (Qt hands a wheel event from the window system
    // that the control left to its parents, up to the page's scroll area.)
    static bool Roda(QWidget* w) {
        const QPointF ponto(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent roda(ponto, w->mapToGlobal(ponto), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &roda);
        return roda.isAccepted();
    }
};

TEST(RodaDoMouse, SemFocoRolaAPaginaComFocoMudaOControle) {
    PaginaRolada p;
    ProtegeRodaDoMouse(p.pagina);
    MostraAtiva(p.area);
    p.combo->clearFocus();  // the window gave it the focus when it opened
    EXPECT_EQ(p.combo->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(p.numero->focusPolicy(), Qt::StrongFocus);

    p.numero->setValue(3);
    EXPECT_FALSE(PaginaRolada::Roda(p.combo));
    EXPECT_EQ(p.combo->currentIndex(), 0);
    EXPECT_FALSE(PaginaRolada::Roda(p.numero));
    EXPECT_EQ(p.numero->value(), 3);
    EXPECT_FALSE(p.combo->hasFocus());

    // A control the user has chosen takes the wheel.
    p.combo->setFocus();
    ASSERT_TRUE(AguardaAte([&] { return p.combo->hasFocus(); }));
    EXPECT_TRUE(PaginaRolada::Roda(p.combo));
    EXPECT_EQ(p.combo->currentIndex(), 1);
    p.numero->setFocus();
    ASSERT_TRUE(AguardaAte([&] { return p.numero->hasFocus(); }));
    EXPECT_TRUE(PaginaRolada::Roda(p.numero));
    EXPECT_EQ(p.numero->value(), 2);

    // Controls added to the page later are protected by a second call.
    auto* novo = new QComboBox;
    novo->addItems({"A", "B"});
    p.pagina->layout()->addWidget(novo);
    ProtegeRodaDoMouse(p.pagina);
    EXPECT_FALSE(PaginaRolada::Roda(novo));
    EXPECT_EQ(novo->currentIndex(), 0);
}

TEST(RodaDoMouse, SemOFiltroORodaMudaOControle) {
    // The fault the filter prevents: the same wheel turns the setting.
    PaginaRolada p;
    MostraAtiva(p.area);
    p.combo->clearFocus();
    PaginaRolada::Roda(p.combo);
    EXPECT_EQ(p.combo->currentIndex(), 1);
}

// An editing window: a field, "Gravar", "Cancelar" and another button.
struct JanelaEdicao {
    QDialog janela;
    QLineEdit* campo = new QLineEdit;
    QPushButton* gravar = new QPushButton("&Gravar");
    QPushButton* cancelar = new QPushButton("&Cancelar");
    QPushButton* testar = new QPushButton("&Testar");
    int gravou = 0, cancelou = 0, testou = 0;
    JanelaEdicao() {
        auto* layout = new QVBoxLayout(&janela);
        for (QWidget* w : std::initializer_list<QWidget*>{campo, testar, cancelar, gravar}) layout->addWidget(w);
        gravar->setDefault(true);
        QObject::connect(gravar, &QPushButton::clicked, [this] { ++gravou; });
        QObject::connect(cancelar, &QPushButton::clicked, [this] { ++cancelou; });
        QObject::connect(testar, &QPushButton::clicked, [this] { ++testou; });
        TeclasDeGravacao(&janela, gravar, cancelar);
    }
};

TEST(TeclasDeGravacao, EnterNaoGravaCtrlSGravaEscCancela) {
    JanelaEdicao e;
    MostraAtiva(e.janela);
    e.campo->setFocus();
    QTest::keyClick(e.campo, Qt::Key_Return);
    QTest::keyClick(e.campo, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(e.gravou, 0);
    EXPECT_TRUE(e.janela.isVisible());
    EXPECT_FALSE(e.gravar->isDefault());

    QTest::keyClick(e.campo, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(e.gravou, 1);
    QTest::keyClick(e.campo, Qt::Key_G, Qt::AltModifier);  // the access key presses after a short animation
    EXPECT_TRUE(AguardaAte([&] { return e.gravou == 2; }));
    EXPECT_TRUE(e.gravar->toolTip().contains("Ctrl+S")) << e.gravar->toolTip().toStdString();
    e.gravar->setEnabled(false);
    QTest::keyClick(e.campo, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(e.gravou, 2);

    // Enter presses the button that has the focus, and only that one.
    e.testar->setFocus();
    QTest::keyClick(e.testar, Qt::Key_Return);
    EXPECT_EQ(e.testou, 1);
    EXPECT_EQ(e.gravou, 2);

    QTest::keyClick(e.campo, Qt::Key_Escape);
    EXPECT_EQ(e.cancelou, 1);
}

TEST(ListasDaJanela, EnterFazOQueOCliqueFazENaoChegaAJanela) {
    JanelaEdicao e;
    auto* lista = new QListWidget;
    lista->addItems({"08:00 - Seg", "12:00 - Ter"});
    e.janela.layout()->addWidget(lista);
    QStringList abertos;
    AtivaComEnter(lista, [&](const QModelIndex& i) { abertos << i.data().toString(); });
    MostraAtiva(e.janela);
    lista->setFocus();
    QTest::keyClick(lista, Qt::Key_Return);
    EXPECT_TRUE(abertos.isEmpty());  // nothing selected yet
    lista->setCurrentRow(1);
    QTest::keyClick(lista, Qt::Key_Return);
    EXPECT_EQ(abertos, QStringList{"12:00 - Ter"});
    EXPECT_EQ(e.gravou + e.testou + e.cancelou, 0);
}

TEST(ListasDaJanela, TextoCortadoApareceInteiroNaDica) {
    QListWidget lista;
    const QString longo = QString::fromUtf8("Contabilidade - documentos do escritório central e das filiais");
    lista.addItems({"Fiscal", longo});
    EntradasNaLarguraDaLista(&lista);
    DicaParaTextoCortado(&lista);
    lista.resize(160, 200);
    MostraAtiva(lista);
    const auto dica = [&](int linha) {
        QToolTip::hideText();
        AguardaAte([] { return !QToolTip::isVisible(); }, std::chrono::seconds(3));
        const QRect r = lista.visualItemRect(lista.item(linha));
        QHelpEvent ajuda(QEvent::ToolTip, r.center(), lista.viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(lista.viewport(), &ajuda);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(lista.visualItemRect(lista.item(1)).width(), lista.viewport()->width());  // cut, not scrolled sideways
    EXPECT_TRUE(TextoCortado(&lista, lista.model()->index(1, 0)));
    EXPECT_EQ(dica(1), longo);
    EXPECT_EQ(dica(0), QString());  // a name that fits has no tooltip
    lista.item(1)->setToolTip("Tarefa 7");
    EXPECT_EQ(dica(1), "Tarefa 7");  // an entry's own tooltip stays
    lista.item(1)->setToolTip(QString());
    lista.resize(900, 200);
    ASSERT_TRUE(AguardaAte([&] { return lista.viewport()->width() > 800; }));
    EXPECT_EQ(dica(1), QString());
}

TEST(LayoutFluxo, QuebraEmLinhasQuandoFaltaLargura) {
    QWidget barra;
    auto* linha = new QHBoxLayout(&barra);
    linha->setContentsMargins(0, 0, 0, 0);
    QList<QToolButton*> botoes;
    for (const char* texto : {"&Nova", "&Editar", "E&xcluir", "&Duplicar", "Execu&tar", "&Atualizar"}) {
        botoes << new QToolButton;
        botoes.back()->setText(texto);
        linha->addWidget(botoes.back());
    }
    linha->addStretch();
    LayoutFluxo* fluxo = TrocaPorFluxo(&barra);
    ASSERT_EQ(barra.layout(), fluxo);
    EXPECT_EQ(fluxo->count(), 6);  // the stretch is gone
    int maisLargo = 0, soma = 0;
    for (QToolButton* b : botoes) {
        maisLargo = std::max(maisLargo, b->sizeHint().width());
        soma += b->sizeHint().width();
    }
    EXPECT_EQ(barra.minimumSizeHint().width(), maisLargo);
    const int umaLinha = fluxo->heightForWidth(soma + 6 * 20);
    EXPECT_EQ(umaLinha, botoes[0]->sizeHint().height());
    EXPECT_GT(fluxo->heightForWidth(maisLargo), 4 * umaLinha);

    barra.resize(soma / 2, fluxo->heightForWidth(soma / 2));
    barra.show();
    ASSERT_TRUE(AguardaAte([&] { return barra.isVisible(); }));
    for (int i = 0; i < botoes.size(); ++i) {
        EXPECT_TRUE(barra.rect().contains(botoes[i]->geometry())) << i;
        for (int k = i + 1; k < botoes.size(); ++k) EXPECT_FALSE(botoes[i]->geometry().intersects(botoes[k]->geometry()));
    }
}

TEST(Posicao, JanelaCabeNaTelaECentrada) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget janela;
    janela.resize(area.width() + 300, area.height() + 300);
    CabeNaTela(&janela);
    EXPECT_LE(janela.width(), area.width());
    EXPECT_LT(janela.height(), area.height());
    janela.resize(area.width() / 2, area.height() / 2);
    CabeNaTela(&janela);
    EXPECT_EQ(janela.size(), QSize(area.width() / 2, area.height() / 2));  // a window that fits keeps its size
    CentraNaTela(&janela);
    EXPECT_LE((janela.frameGeometry().center() - area.center()).manhattanLength(), 2);

    // A dialog belongs to the window it is opened from, or to the active one.
    QWidget dona;
    auto* filho = new QLabel("x", &dona);
    EXPECT_EQ(JanelaDona(filho), &dona);
    MostraAtiva(dona);
    EXPECT_EQ(JanelaDona(nullptr), &dona);
}

TEST(Posicao, PaginaRoladaSoNaVertical) {
    PaginaRolada p;
    auto* largo = new QLineEdit;
    largo->setMinimumWidth(600);
    p.pagina->layout()->addWidget(largo);
    PaginaRolaNaVertical(&p.area);
    EXPECT_EQ(p.area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_GE(p.area.minimumWidth(), 600 + p.area.verticalScrollBar()->sizeHint().width());
}

TEST(VerificacaoDeTeclado, AcusaTeclaFaltandoRepetidaECampoSemRotulo) {
    QDialog janela;
    auto* formulario = new QFormLayout(&janela);
    auto* usuario = new QLineEdit;
    auto* senha = new QLineEdit;
    auto* rotuloUsuario = new QLabel("&Usuário");
    rotuloUsuario->setBuddy(usuario);
    formulario->addRow(rotuloUsuario, usuario);
    formulario->addRow(senha);
    formulario->addRow(new QPushButton("&Gravar"), new QPushButton("Cancelar"));
    formulario->addRow(new QPushButton("&Gerar"), new QPushButton("..."));
    janela.show();
    ASSERT_TRUE(AguardaAte([&] { return janela.isVisible(); }));
    const auto faltas = FaltasDeTeclado(&janela);
    ASSERT_EQ(faltas.size(), 3u) << ::testing::PrintToString(faltas);
    const std::string todas = ::testing::PrintToString(faltas);
    EXPECT_NE(todas.find("Cancelar"), std::string::npos);
    EXPECT_NE(todas.find("tecla G repetida"), std::string::npos);
    EXPECT_NE(todas.find("campo sem"), std::string::npos);
    EXPECT_EQ(TeclaDeAcesso("Salvar && &Fechar"), "F");
    EXPECT_EQ(LegendaVisivel("&Gravar"), "Gravar");
}

}  // namespace
}  // namespace zel::teste
