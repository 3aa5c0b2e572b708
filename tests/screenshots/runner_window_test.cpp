// The runner window on a real X display during a run: saved as PNG files in the build folder's screenshots/,
// at its design size, made smaller, and with a larger font; every text fits and nothing overlaps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <set>
#include <string>
#include <vector>

#include "support/keyboard_check.h"
#include "support/qt_wait.h"
#include "support/runner_window.h"

namespace zel::teste {
namespace {

// Shows the runner window on an X display, holds a controlled run halfway, and checks and
// photographs the window at several sizes and font sizes. VerificaDisposicao measures the widgets
// and Fotografa grabs the pixels from the screen, so both need the window exposed and its pending
// layout and paint events handled first. This guard is declared after the window in each test: it
// is destroyed first and releases the run, on which the window's destructor would otherwise wait.
struct LiberaAoSair {
    ExecucaoControlada& execucao;
    ~LiberaAoSair() { execucao.Libera(); }
};

// The window's rows, top to bottom.
std::vector<QWidget*> Linhas(TForm_Principal& j) {
    // The two percentage labels are left out on purpose: they lie on the bars and would count as
    // overlaps.
    return {j.LabelTarefa, j.EditTarefa, j.LabelLog, j.MemoLog, j.ProgressBarItem, j.ProgressBarGeral,
            j.SpeedButtonFechar};
}

// A widget's own geometry is relative to its parent, so positions are mapped to the window before
// they are compared.
QRect NaJanela(QWidget* w, QWidget& janela) { return QRect(w->mapTo(&janela, QPoint(0, 0)), w->size()); }

// Its checks are all non-fatal, so one call reports every fault of a layout, with the widget named
// by the trace.
void VerificaDisposicao(TForm_Principal& janela) {
    const QRect area = janela.rect();
    const auto linhas = Linhas(janela);
    for (size_t i = 0; i < linhas.size(); ++i) {
        QWidget* w = linhas[i];
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(area.contains(NaJanela(w, janela)));
        // A layout short of room can squeeze a widget below the height it needs while it still
        // lies inside the window.
        EXPECT_GE(w->height(), w->minimumSizeHint().height());
        // Starting at i + 1 compares each pair once, 21 pairs for the 7 rows. Rectangles that only
        // touch do not intersect, so rows may sit edge to edge.
        for (size_t k = i + 1; k < linhas.size(); ++k)
            EXPECT_FALSE(NaJanela(w, janela).intersects(NaJanela(linhas[k], janela)))
                << linhas[k]->objectName().toStdString();
    }
    // Texts whole: the labels and the button at least as large as their text needs.
    for (QLabel* rotulo : {janela.LabelTarefa, janela.LabelLog, janela.LabelProgressBarItem,
                           janela.LabelProgressbarGeral}) {
        SCOPED_TRACE(rotulo->objectName().toStdString());
        EXPECT_GE(rotulo->width(), rotulo->sizeHint().width());
        EXPECT_GE(rotulo->height(), rotulo->fontMetrics().height());
    }
    EXPECT_GE(janela.SpeedButtonFechar->width(), janela.SpeedButtonFechar->sizeHint().width());
    EXPECT_GE(janela.SpeedButtonFechar->height(), janela.SpeedButtonFechar->sizeHint().height());
    // A line edit scrolls text that is too long instead of growing, so the text's width is
    // measured against the widget.
    const QFontMetrics letras = janela.EditTarefa->fontMetrics();
    EXPECT_LT(letras.horizontalAdvance(janela.EditTarefa->text()), janela.EditTarefa->width());
    // Each percentage label lies on its bar.
    EXPECT_TRUE(NaJanela(janela.ProgressBarItem, janela).contains(NaJanela(janela.LabelProgressBarItem, janela)));
    EXPECT_TRUE(NaJanela(janela.ProgressBarGeral, janela).contains(NaJanela(janela.LabelProgressbarGeral, janela)));
    // The log keeps room for a few lines.
    EXPECT_GE(janela.MemoLog->viewport()->height(), 4 * janela.MemoLog->fontMetrics().lineSpacing());
}

// The window as the X server shows it, saved under nome; a blank picture fails.
void Fotografa(TForm_Principal& janela, const std::string& nome) {
    // Gives the last paint events time to reach the X server, since the grab takes what is on the
    // screen at that moment.
    ProcessaPor(std::chrono::milliseconds(300));
    const QPixmap foto = janela.screen()->grabWindow(janela.winId());
    // A failure here returns only from this function; the calling test goes on.
    ASSERT_FALSE(foto.isNull());
    // The picture is measured in device pixels: at a ratio of 2, a window of 800x503 gives
    // 1600x1006.
    EXPECT_EQ(foto.size(), janela.size() * foto.devicePixelRatio());
    const QImage imagem = foto.toImage();
    std::set<QRgb> cores;
    // Every third pixel in both directions is enough to count colours: at 800x503 that is 267 by
    // 168 samples, about a ninth of the picture.
    for (int y = 0; y < imagem.height(); y += 3)
        for (int x = 0; x < imagem.width(); x += 3) cores.insert(imagem.pixel(x, y));
    // An unpainted window has a single colour or very few, while drawn text and widgets bring many
    // shades.
    EXPECT_GT(cores.size(), 20u) << nome;
    // Saving does not create folders; the main function of this program makes screenshots/ before
    // the tests run.
    const std::string arquivo = std::string(ZEL_BUILD_DIR) + "/screenshots/" + nome + ".png";
    EXPECT_TRUE(foto.save(QString::fromStdString(arquivo), "PNG")) << arquivo;
}

TEST(CapturaJanelaExecucao, RunnerWindowDuringARunAndResized) {
    AmbienteJanela ambiente("1");  // a countdown of whole seconds after the run
    ExecucaoControlada execucao;
    execucao.inicio = [&](ContextoExecucao& c, ListaArquivosTemp&) {
        execucao.MostraTarefa("Backup Documentos Diário");
        PainelExecucao& p = c.painel;
        p.AdicionaLinha("Zel Backup (3.0.0.1)");
        p.AdicionaLinha("");
        p.AdicionaLinha("05/03/2024 14:07:09 - Início do backup completo [Backup Documentos Diário]");
        p.AdicionaLinha("");
        p.AdicionaLinha("Idioma e Região: Português (Brasil)");
        p.AdicionaLinha("");
        p.AdicionaLinha("Tipo de execução: Execução iniciada manualmente pelo aplicativo.");
        p.AdicionaLinha("Usuário: ana");
        p.AdicionaLinha("");
        p.AdicionaLinha("Início da cópia dos arquivos:");
        p.AdicionaLinha("     05/03/2024 14:07:10 - Cópia de \"/home/ana/Documentos/*.*\" concluída.");
        // Two steps of 7 are 28.6%, shown as the "29%" that the test waits for below.
        p.BarraGeral.maximo = 7;
        p.BarraGeral.Define(0);
        p.PassoProgresso();
        p.PassoProgresso();
        p.BarraItem.maximo = 3;
        p.DefineItem(2);
        p.ProcessaMensagens();
    };
    TForm_Principal janela(AmbienteJanela::Aplicacao(), {"ZelBackupTask", "7", "M"}, ambiente.pasta.Caminho(),
                           execucao.Executor());
    LiberaAoSair libera{execucao};
    janela.show();
    // The native window may not exist yet, hence the null check first. Until it is exposed, a grab
    // could give a blank picture.
    ASSERT_TRUE(AguardaAte([&] { return janela.windowHandle() && janela.windowHandle()->isExposed(); }));
    // The run adds 11 lines, blank ones included, so this count means that the whole text has
    // arrived.
    ASSERT_TRUE(AguardaAte([&] { return execucao.Iniciada() && janela.MemoLog->blockCount() == 11; }));
    ASSERT_TRUE(AguardaAte([&] { return janela.LabelProgressbarGeral->text() == "29%"; }));

    {
        SCOPED_TRACE("800x503");
        // No resize comes before this, so it checks the size the window opens with.
        VerificaDisposicao(janela);
        Fotografa(janela, "runner_window");
    }
    {
        SCOPED_TRACE("560x380");
        janela.resize(560, 380);
        // On X11 a resize is a request that takes effect later, so the size is awaited before the
        // layout is measured.
        ASSERT_TRUE(AguardaAte([&] { return janela.size() == QSize(560, 380); }));
        ProcessaPor(std::chrono::milliseconds(200));
        VerificaDisposicao(janela);
        Fotografa(janela, "runner_window_small");
    }
    {
        SCOPED_TRACE("fonte maior");
        QFont fonte = QApplication::font();
        // The application font is shared by every window in the program, so the old one is kept to
        // be put back.
        const QFont anterior = fonte;
        fonte.setPointSizeF(fonte.pointSizeF() * 1.5);
        // Changes the window that is already open, so its layout has to adapt during the run.
        QApplication::setFont(fonte);
        // The block before left the window at 560x380; going back to the design size leaves the
        // font as the only difference from the first picture.
        janela.resize(800, 503);
        ASSERT_TRUE(AguardaAte([&] { return janela.size() == QSize(800, 503); }));
        ProcessaPor(std::chrono::milliseconds(200));
        VerificaDisposicao(janela);
        Fotografa(janela, "runner_window_large_font");
        QApplication::setFont(anterior);
    }

    // After the run: the close button with its countdown.
    execucao.Libera();
    ASSERT_TRUE(AguardaAte([&] { return !janela.EmExecucao(); }));
    // Only the start of the caption is compared, since the number in it keeps changing.
    ASSERT_TRUE(AguardaAte([&] { return LegendaVisivel(janela.SpeedButtonFechar->text()).startsWith("Fechar ("); }));
    // Stops the countdown, so that it neither changes the caption nor closes the window while the
    // last picture is taken.
    janela.TimerEncerrar->stop();
    VerificaDisposicao(janela);
    Fotografa(janela, "runner_window_finished");
}

// As a user with large fonts sees it on the 1024x768 screen: centred on it, inside it, every row whole, and the
// close button reachable by its access key.
TEST(CapturaJanelaExecucao, RunnerWindowCentredWithLargeFontOn1024x768) {
    QFont fonte = QApplication::font();
    const QFont anterior = fonte;
    fonte.setPointSizeF(fonte.pointSizeF() * 1.5);
    // Set before the window is built, unlike in the test above, so the first size and position
    // already come from the large font.
    QApplication::setFont(fonte);
    {
        AmbienteJanela ambiente;
        ExecucaoControlada execucao;
        execucao.inicio = [&](ContextoExecucao& c, ListaArquivosTemp&) {
            execucao.MostraTarefa("Backup Documentos Diário");
            c.painel.AdicionaLinha("Início da cópia dos arquivos:");
            c.painel.AdicionaLinha("     05/03/2024 14:07:10 - Cópia de \"/home/ana/Documentos/*.*\" concluída.");
        };
        TForm_Principal janela(AmbienteJanela::Aplicacao(), {"ZelBackupTask", "7", "M"}, ambiente.pasta.Caminho(),
                               execucao.Executor());
        LiberaAoSair libera{execucao};
        janela.show();
        ASSERT_TRUE(AguardaAte([&] { return janela.windowHandle() && janela.windowHandle()->isExposed(); }));
        ASSERT_TRUE(AguardaAte([&] { return execucao.Iniciada() && janela.MemoLog->blockCount() >= 2; }));
        // The checks below only mean something on this screen size, so another one ends the test
        // here.
        ASSERT_EQ(janela.screen()->size(), QSize(1024, 768));
        const QRect area = janela.screen()->availableGeometry();
        // The frame geometry includes the title bar and borders that a window manager may add, and
        // these must fit as well.
        EXPECT_TRUE(area.contains(janela.frameGeometry()));
        // The distance is the horizontal offset plus the vertical one: 2 and 2 pass, 3 and 2 do
        // not. The small allowance covers rounding.
        EXPECT_LE((janela.frameGeometry().center() - area.center()).manhattanLength(), 4)
            << janela.frameGeometry().x() << "," << janela.frameGeometry().y();
        VerificaDisposicao(janela);
        // Compared with an empty list, and not just tested for emptiness, so that a failure prints
        // the faults found.
        EXPECT_EQ(FaltasDeTeclado(&janela), std::vector<std::string>{});
        Fotografa(janela, "runner_window_1024x768_large_font");
        execucao.Libera();
        ASSERT_TRUE(AguardaAte([&] { return !janela.EmExecucao(); }));
        janela.TimerEncerrar->stop();
    }
    // Comes after the inner block, when the window is already destroyed, so the change of font
    // does not reach it.
    QApplication::setFont(anterior);
}

}  // namespace
}  // namespace zel::teste
