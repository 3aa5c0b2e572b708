// The notification windows offscreen: stacked upwards inside the available area, their texts as plain text, the
// picture of their kind, and their end (time, close box, click on the text).
#include <QGuiApplication>
#include <QPointer>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "apoio_config.h"
#include "tray/form_ballon_hint.h"
#include "tray/notificador_janelas.h"
#include "ui_form_ballon_hint.h"

namespace zel::teste {
namespace {

// Opens real notification windows through NotificadorJanelas and checks where they stand, what
// they show and how they go away. The aberta signal hands each new window to janelas_, in opening
// order, so a case reaches the nth notification as janelas_[n - 1]. The entries are QPointers,
// which turn null when a window is destroyed; that is how the cases see that one has ended.
// Positions are compared with the available area of the primary screen.
class JanelasNotificacaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        AplicacaoTeste();
        connect_ = QObject::connect(&notificador_, &NotificadorJanelas::aberta,
                                    [this](TFormBallonHint* janela) { janelas_.push_back(janela); });
    }
    void TearDown() override {
        // A window that already ended has left a null pointer here and is skipped.
        for (const auto& j : janelas_)
            if (j) j->close();
        // Deferred deletions wait for an event loop, and none runs here, so they are carried out
        // by hand; the windows are then gone while notificador_ still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QRect Area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    NotificadorJanelas notificador_;
    std::vector<QPointer<TFormBallonHint>> janelas_;
    QMetaObject::Connection connect_;
};

TEST_F(JanelasNotificacaoTest, EmpilhadasDeBaixoParaCimaDentroDaArea) {
    notificador_.MostrabaloonHint(1, "Zel Backup 3", "05/03/2024 14:07:09 - Tarefa Fiscal iniciada", "", 10000);
    notificador_.MostrabaloonHint(2, "Zel Backup 3", "05/03/2024 14:09:12 - Tarefa Fiscal encerrada [3]", "", 10000);
    ASSERT_EQ(janelas_.size(), 2u);
    const QRect area = Area();
    const QRect primeira = janelas_[0]->geometry();
    const QRect segunda = janelas_[1]->geometry();
    EXPECT_GE(primeira.width(), 334);
    // The first window sits in the bottom right corner, 5 pixels in from both edges of the
    // available area.
    EXPECT_EQ(primeira.right(), area.right() - 5);
    EXPECT_EQ(primeira.bottom(), area.bottom() - 5);
    // The second 10 pixels above the first's top plus its own height.
    EXPECT_EQ(segunda.top(), primeira.top() - segunda.height() - 10);
    EXPECT_TRUE(area.contains(primeira) && area.contains(segunda));
    // The first argument picks the picture: 1 shows ImageInfo, 2 shows ImageErro and, in a later
    // case, 4 shows ImageUpdate.
    EXPECT_TRUE(janelas_[0]->ui()->ImageInfo->isVisible());
    EXPECT_FALSE(janelas_[0]->ui()->ImageErro->isVisible());
    EXPECT_TRUE(janelas_[1]->ui()->ImageErro->isVisible());
    EXPECT_EQ(janelas_[1]->TipoExecucao, 2);

    // Closed: its place is free; the next goes above the last one still open.
    janelas_[1]->close();
    EXPECT_EQ(notificador_.Pilha().Posicoes().size(), 1u);
    notificador_.MostrabaloonHint(1, "Zel Backup 3", "outra", "", 10000);
    // Measured from the first window, not from the closed one: the new window takes the freed
    // place, moved only by its own height.
    EXPECT_EQ(janelas_[2]->geometry().top(), primeira.top() - janelas_[2]->height() - 10);
}

TEST_F(JanelasNotificacaoTest, PilhaRecomecaEmbaixoQuandoChegaAoTopo) {
    const int base = Area().bottom() - 5;
    bool recomecou = false;
    // The screen size is not known here, so windows are opened until one is back at the base line.
    // The first always starts there, hence i > 0; the bound of 100 turns a stack that never
    // restarts into a failed assertion, not an endless loop.
    for (int i = 0; i < 100 && !recomecou; ++i) {
        notificador_.MostrabaloonHint(1, "Zel Backup 3", "linha", "", 10000);
        recomecou = i > 0 && janelas_.back()->geometry().bottom() == base;
    }
    ASSERT_TRUE(recomecou);
    // Every window above the previous one until the top of the area, and all of them inside it.
    ASSERT_GE(janelas_.size(), 3u);
    // The last window is left out, as it is the one back at the bottom. The 11 is the gap of 10
    // plus one, because QRect::bottom() is top + height - 1: a window whose top is at 500 has the
    // next one's bottom at 489.
    for (std::size_t i = 1; i + 1 < janelas_.size(); ++i)
        EXPECT_EQ(janelas_[i]->geometry().bottom(), janelas_[i - 1]->geometry().top() - 11);
    for (const auto& j : janelas_) EXPECT_TRUE(Area().contains(j->geometry())) << j->geometry().top();
}

TEST_F(JanelasNotificacaoTest, TextosComoTextoSimples) {
    notificador_.MostrabaloonHint(1, "<b>Zel</b>", "Tarefa <img src=x> & <i>a</i>", "", 0);
    ASSERT_EQ(janelas_.size(), 1u);
    EXPECT_EQ(janelas_[0]->ui()->LabelMensagem->textFormat(), Qt::PlainText);
    EXPECT_EQ(janelas_[0]->ui()->LabelDescricao->textFormat(), Qt::PlainText);
    EXPECT_EQ(janelas_[0]->ui()->LabelMensagem->text(), "Tarefa <img src=x> & <i>a</i>");
    // No duration: no timer.
    EXPECT_FALSE(janelas_[0]->Timer->isActive());
}

TEST_F(JanelasNotificacaoTest, FechaPeloTempoPelaCaixaEPeloClique) {
    // Only this window is short-lived; the other three get 10000, so that the close box or the
    // click ends them, not their timer.
    notificador_.MostrabaloonHint(1, "Zel Backup 3", "pelo tempo", "", 30);
    notificador_.MostrabaloonHint(1, "Zel Backup 3", "pela caixa", "", 10000);
    std::vector<std::string> abertas;
    notificador_.abreAtualizacao = [&](const std::string& url) { abertas.push_back(url); };
    notificador_.MostrabaloonHint(4, "Zel Backup 3 - Versão 3.1.0.0 Disponível!", "Clique aqui para atualizar.",
                                  "https://www.exemplo.com.br/instalador", 10000);
    notificador_.MostrabaloonHint(1, "Zel Backup 3", "clique sem endereço", "", 10000);
    ASSERT_EQ(janelas_.size(), 4u);
    EXPECT_TRUE(janelas_[2]->ui()->ImageUpdate->isVisible());
    ASSERT_TRUE(EsperaAte([&] { return janelas_[0].isNull(); }));
    janelas_[1]->ui()->ButtonFechar->click();
    janelas_[2]->LabelMensagemClick();
    janelas_[3]->LabelMensagemClick();
    EXPECT_TRUE(EsperaAte([&] { return janelas_[1].isNull() && janelas_[2].isNull() && janelas_[3].isNull(); }));
    // One entry only: the click on the window without an address closes it but must not call
    // abreAtualizacao.
    EXPECT_EQ(abertas, std::vector<std::string>{"https://www.exemplo.com.br/instalador"});
    EXPECT_TRUE(notificador_.Pilha().Posicoes().empty());
}

}  // namespace
}  // namespace zel::teste
