// The updater's window on the 1024x768 X display: with no argument at the design font and 1.5 times larger
// (centred on the screen, inside it, its log whole), and while the program update (X) runs on its worker and after
// it ended (the memo shows every line whole); saved as PNG files in the build folder's screenshots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <future>

#include "shared_qt/aplicacao_qt.h"
#include "support/fotografia.h"
#include "support/keyboard_check.h"
#include "support/qt_wait.h"
#include "updater/form_atualizar.h"

namespace zel::teste {
namespace {

TEST(CapturaJanelaAtualizacao, CentredAndWholeWithBothFonts) {
    const QFont anterior = QApplication::font();
    for (const bool grande : {false, true}) {
        SCOPED_TRACE(grande ? "fonte 1.5" : "fonte normal");
        if (grande) {
            QFont fonte = anterior;
            fonte.setPointSizeF(fonte.pointSizeF() * 1.5);
            QApplication::setFont(fonte);
        }
        auto& aplicacao = static_cast<AplicacaoQt&>(*QCoreApplication::instance());
        // No argument: the window only says the parameters are invalid (nothing is created or changed).
        TFormAtualizar janela(aplicacao, {"ZelBackupUpdate"});
        janela.show();
        ASSERT_TRUE(AguardaAte([&] { return janela.windowHandle() && janela.windowHandle()->isExposed(); }));
        ASSERT_TRUE(AguardaAte([&] { return janela.Memo->toPlainText().contains("Parâmetros inválidos"); }));
        janela.TimerTerminate->stop();
        ProcessaPor(std::chrono::milliseconds(200));
        ASSERT_EQ(janela.screen()->size(), QSize(1024, 768));
        const QRect area = janela.screen()->availableGeometry();
        EXPECT_TRUE(area.contains(janela.frameGeometry()));
        EXPECT_LE((janela.frameGeometry().center() - area.center()).manhattanLength(), 4);
        const QString linha = janela.Memo->toPlainText().split('\n').first();
        EXPECT_LT(janela.Memo->fontMetrics().horizontalAdvance(linha), janela.Memo->viewport()->width());
        EXPECT_EQ(FaltasDeTeclado(&janela), std::vector<std::string>{});
        const QPixmap foto = janela.screen()->grabWindow(janela.winId());
        const std::string arquivo = std::string(ZEL_BUILD_DIR) + "/screenshots/updater_window" +
                                    (grande ? "_1024x768_large_font" : "") + ".png";
        EXPECT_TRUE(foto.save(QString::fromStdString(arquivo), "PNG")) << arquivo;
    }
    QApplication::setFont(anterior);
}

const char* const kLinhasDownload[] = {"05/03/2024 14:07:09 Procurando atualizações.",
                                       "05/03/2024 14:07:10 Baixando arquivo.", "47%"};
const char* const kLinhasFim[] = {
    "05/03/2024 14:07:31 Arquivo baixado.",
    "05/03/2024 14:07:31 Erro ao realizar o download da atualização: A assinatura digital do arquivo não confere.",
    "05/03/2024 14:07:31 Atualização encerrada."};

// Every line of the memo can be read without scrolling sideways, and the memo fills the window.
void VerificaMemo(TFormAtualizar& janela) {
    EXPECT_EQ(janela.Memo->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(janela.Memo->width(), janela.width() - 2 * 8 - 2);
    EXPECT_GE(janela.Memo->height(), janela.height() - 2 * 8 - 2);
}

TEST(CapturaJanelaAtualizador, DuranteODownloadEDepoisDaFalha) {
    std::promise<void> libera;
    std::shared_future<void> liberada = libera.get_future().share();
    TFormAtualizar janela(static_cast<AplicacaoQt&>(*qApp), {"ZelBackupUpdate", "X"}, [liberada](MemoAtualizacao& memo) {
        for (const char* linha : kLinhasDownload) memo.Adiciona(linha);
        memo.Titulo("Baixando arquivo (47%).");
        liberada.wait();
        memo.TrocaUltima("100%");
        for (const char* linha : kLinhasFim) memo.Adiciona(linha);
        memo.Titulo("Atualização encerrada.");
        return false;
    });
    struct LiberaAoSair {
        std::promise<void>& p;
        bool feito = false;
        ~LiberaAoSair() {
            if (!feito) p.set_value();
        }
    } liberaAoSair{libera};
    janela.show();
    ASSERT_TRUE(AguardaAte([&] { return janela.windowHandle() && janela.windowHandle()->isExposed(); }));
    ASSERT_TRUE(AguardaAte([&] { return janela.Memo->blockCount() == 3; }));
    ASSERT_TRUE(AguardaAte([&] { return janela.windowTitle() == "ZelBackup - Atualização - Baixando arquivo (47%)."; }));
    EXPECT_TRUE(janela.Atualizando());
    VerificaMemo(janela);
    Fotografa(janela, "updater_window_download");

    // The window refuses to close while the update runs.
    janela.close();
    ProcessaPor(std::chrono::milliseconds(100));
    EXPECT_TRUE(janela.isVisible());

    {
        SCOPED_TRACE("fonte maior");
        QFont fonte = QApplication::font();
        const QFont anterior = fonte;
        fonte.setPointSizeF(fonte.pointSizeF() * 1.5);
        QApplication::setFont(fonte);
        ProcessaPor(std::chrono::milliseconds(200));
        VerificaMemo(janela);
        Fotografa(janela, "updater_window_download_large_font");
        QApplication::setFont(anterior);
    }

    liberaAoSair.feito = true;
    libera.set_value();
    // The close asked for during the work happens once it has ended.
    ASSERT_TRUE(AguardaAte([&] { return !janela.Atualizando(); }));
    ASSERT_TRUE(AguardaAte([&] { return !janela.isVisible(); }));
    EXPECT_EQ(janela.Memo->blockCount(), 6);
    EXPECT_EQ(janela.Memo->toPlainText().split('\n').at(2), "100%");
    EXPECT_EQ(janela.windowTitle(), "ZelBackup - Atualização - Atualização encerrada.");
    janela.TimerTerminate->stop();
    janela.show();
    ASSERT_TRUE(AguardaAte([&] { return janela.windowHandle() && janela.windowHandle()->isExposed(); }));
    VerificaMemo(janela);
    Fotografa(janela, "updater_window_finished");
}

}  // namespace
}  // namespace zel::teste
