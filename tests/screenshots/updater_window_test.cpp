// The updater's window on the 1024x768 X display, at the design font and 1.5 times larger: centred on the screen,
// inside it, its log whole; saved as PNG files in the build folder's screenshots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWindow>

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

}  // namespace
}  // namespace zel::teste
