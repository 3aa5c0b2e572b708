// The tray's windows on a real X server, saved as PNGs in build/screenshots/tray: a stack of notifications (also
// with a larger font) and the task menu with its "Executar Tarefa" submenu, also as the tasks come and go.
#include <QAction>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>
#include <atomic>
#include <thread>

#include "apoio_config.h"
#include "platform/process.h"
#include "shared/repositorio_tarefas.h"
#include "shared_qt/qt_text.h"
#include "shared_qt/window_placement.h"
#include "support/instalador_publicado.h"
#include "support/keyboard_check.h"
#include "tray/form_atualizar_tray.h"
#include "tray/form_ballon_hint.h"
#include "tray/form_zelbackup_tray.h"
#include "tray/notificador_janelas.h"
#include "ui_form_atualizar_tray.h"
#include "ui_form_ballon_hint.h"

namespace zel::teste {
namespace {

// Opens the tray's notifications, task menu and download window on a screen, checks that their
// texts are not cut, and saves pictures of them. The fixture provides collaborators that start no
// process and play no sound, so the windows can run their real code without side effects. Each
// test waits until a window is exposed before it measures or captures, because sizes and pixels
// are not settled earlier. Closed windows are then destroyed by running Qt's deferred deletions,
// so that they do not linger into the next picture. The application font is shared state: rounds
// with a larger font set it before creating windows and put it back afterwards.
const bool kTela = UsaTelaVirtual(ZEL_PASTA_TELAS);

// Saves the part of the screen as <nome>.png.
void SalvaTela(const QRect& parte, const std::string& nome) {
    // Lets the event loop run so that pending paints reach the screen. The grab below reads screen
    // pixels, not one widget, which is how several windows or a menu with its submenu fit in one
    // picture.
    QTest::qWait(200);
    const QPixmap imagem = QGuiApplication::primaryScreen()->grabWindow(0, parte.x(), parte.y(), parte.width(),
                                                                         parte.height());
    const QString arquivo = QString(ZEL_PASTA_TELAS) + "/" + QString::fromStdString(nome) + ".png";
    EXPECT_TRUE(imagem.save(arquivo)) << arquivo.toStdString();
}

class NenhumSom : public TocadorSom {
public:
    void Toca(const std::string&) override {}
};

class NenhumLancamento : public LancadorProcessos {
public:
    void Inicia(const std::vector<std::string>&) override {}
};

class TelasBandejaTest : public ::testing::Test {
protected:
    // Fixture members outlive the tray form that a test builds as a local, so the form can use
    // them until its destructor ends.
    NenhumLancamento lancador_;
    NotificadorJanelas notificador_;
    NenhumSom som_;

    void SetUp() override { AplicacaoTeste(); }
    void TearDown() override { EsperaTrabalhosDasJanelas(); }

    // A tray over this installation that starts nothing and plays nothing.
    DependenciasBandeja Dependencias(InstalacaoTeste& inst) {
        // Filled by position: a member added or moved in DependenciasBandeja shifts every value
        // after it. Each {} leaves its member value-initialised, and the lambda answers false
        // whatever string it is asked about.
        return DependenciasBandeja{inst.Modulo(), inst.Pasta(), "https://www.exemplo.com.br", lancador_, notificador_,
                                   som_, {}, {}, {}, [](const std::string&) { return false; }, {}, {}, {}, {}};
    }

    // The notifications as a crowded pass of the watcher and an update offer open them (the count of the lines held
    // back first); checks the texts are whole.
    void Pilha(const std::string& nome) {
        // A notifier per call, so the signal below reports only the windows this call opens.
        NotificadorJanelas notificador;
        std::vector<QPointer<TFormBallonHint>> janelas;
        // Connected before the first notification, since this signal is how the test gets hold of
        // the windows. No event loop runs before the count is checked, so the signal must arrive
        // during the MostrabaloonHint calls themselves.
        QObject::connect(&notificador, &NotificadorJanelas::aberta,
                         [&](TFormBallonHint* janela) { janelas.push_back(janela); });
        notificador.MostrabaloonHint(kMensagem, "Zel Backup 3", "Mais 12 mensagens não exibidas.", "", 0);
        notificador.MostrabaloonHint(1, "Zel Backup 3", "05/03/2024 14:07:09 - Tarefa Contabilidade - documentos do "
                                     "escritório iniciada", "", 0);
        notificador.MostrabaloonHint(2, "Zel Backup 3", "05/03/2024 14:09:12 - Tarefa Fiscal encerrada [3]", "", 0);
        notificador.MostrabaloonHint(4, "Zel Backup 3 - Versão 3.1.0.0 Disponível!", "Clique aqui para atualizar.",
                                     "https://www.exemplo.com.br/instalador", 0);
        ASSERT_EQ(janelas.size(), 4u);
        for (const auto& j : janelas) {
            ASSERT_TRUE(EsperaAte([&] { return j->windowHandle() && j->windowHandle()->isExposed(); }));
            QLabel* titulo = j->ui()->LabelDescricao;
            // The title has to fit on one line, so widths are compared; the message may wrap, so
            // its height is compared with what the text needs at the present width.
            EXPECT_GE(titulo->width(), titulo->fontMetrics().horizontalAdvance(titulo->text())) << nome;
            QLabel* texto = j->ui()->LabelMensagem;
            EXPECT_GE(texto->height(), texto->heightForWidth(texto->width())) << nome;
        }
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QRect todas;
        // Starts as a null rectangle, which a union ignores, so the result covers just the
        // windows.
        for (const auto& j : janelas) todas |= j->frameGeometry();
        EXPECT_TRUE(area.contains(todas));
        // Leaves a margin of 20 pixels to the left and above and 5 to the right and below, cut at
        // the available area so the grab never asks for pixels beyond it.
        SalvaTela(todas.adjusted(-20, -20, 5, 5).intersected(area), nome);
        for (const auto& j : janelas) j->close();
        // Close only posts the deletion of a window that deletes itself. Running the posted
        // deletions here destroys it while the local notifier still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(TelasBandejaTest, PilhaDeNotificacoes) {
    Pilha("notificacoes");
    const QFont original = QApplication::font();
    QFont grande = original;
    // One and a half times the normal size: 10 points become 15. This needs a font sized in
    // points, as pointSizeF gives -1 for one sized in pixels.
    grande.setPointSizeF(original.pointSizeF() * 1.5);
    QApplication::setFont(grande);
    // A failed ASSERT inside Pilha leaves only Pilha, so the original font is still restored
    // below.
    Pilha("notificacoes_fonte_grande");
    QApplication::setFont(original);
}

TEST_F(TelasBandejaTest, MenuDaBandeja) {
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    inst.InsereTarefa("Contabilidade - documentos do escritório");
    inst.InsereTarefa("Fiscal");
    inst.InsereTarefa("Banco de dados do ERP (antigo)", "I");
    TForm_ZelBackupTray bandeja(Dependencias(inst));
    // popup returns at once, whereas exec would block here until the menu closed.
    bandeja.PopupMenu1->popup(QPoint(200, 200));
    ASSERT_TRUE(EsperaAte([&] { return bandeja.PopupMenu1->isVisible(); }));
    bandeja.PopupMenu1->setActiveAction(bandeja.ExecutarTarefa->menuAction());
    bandeja.ExecutarTarefa->popup(bandeja.PopupMenu1->geometry().topRight());
    ASSERT_TRUE(EsperaAte([&] { return bandeja.ExecutarTarefa->isVisible(); }));
    // Three tasks, a separator and "Executar Todas *"; the task inserted with "I" is counted too.
    EXPECT_EQ(bandeja.ExecutarTarefa->actions().size(), 5);
    // Every caption whole.
    for (QMenu* menu : {bandeja.PopupMenu1, bandeja.ExecutarTarefa}) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            EXPECT_GE(menu->actionGeometry(a).width(), menu->fontMetrics().horizontalAdvance(a->text()))
                << a->text().toStdString();
        }
    }
    SalvaTela((bandeja.PopupMenu1->geometry() | bandeja.ExecutarTarefa->geometry()).adjusted(-10, -10, 10, 10),
              "menu");
    bandeja.ExecutarTarefa->hide();
    bandeja.PopupMenu1->hide();
}

// The menu opened first on an empty database (a new installation) and again after each change of the tasks: the
// submenu always shows the tasks stored at that opening. Opened as the user does: the pointer on "Executar Tarefa".
TEST_F(TelasBandejaTest, MenuAbertoSemTarefasSegueAsTarefasGravadasDepois) {
    InstalacaoTeste inst;
    inst.InsereOpcoes();
    TForm_ZelBackupTray bandeja(Dependencias(inst));
    // The same QMenu is watched across all openings, so the tray has to refill this object and not
    // replace it.
    QMenu* submenu = bandeja.ExecutarTarefa;
    // The captions of the submenu that came up on screen (none when it did not); the menu is closed with Esc.
    const auto abre = [&](const std::string& tela) {
        // The menu opens at (200, 200), clear of this corner. An earlier call left the pointer on
        // "Executar Tarefa", and starting there would not be a move onto the item.
        QCursor::setPos(QPoint(5, 5));
        bandeja.PopupMenu1->popup(QPoint(200, 200));
        // EXPECT and not ASSERT: the lambda returns a value, and ASSERT needs a function returning
        // void.
        EXPECT_TRUE(EsperaAte([&] { return bandeja.PopupMenu1->windowHandle()->isExposed(); }));
        // Along the menu, from "Abrir" up to "Executar Tarefa".
        for (QAction* item : {bandeja.Abrir, submenu->menuAction()}) {
            QTest::mouseMove(bandeja.PopupMenu1, bandeja.PopupMenu1->actionGeometry(item).center());
            // Longer than a moment because a menu opens its submenu only after the pointer has
            // rested on the item.
            QTest::qWait(300);
        }
        QStringList textos;
        // The window handle stays null until the submenu is first shown. With no tasks this waits
        // the full 2 seconds and the list stays empty.
        if (EsperaAte([&] { return submenu->windowHandle() && submenu->windowHandle()->isExposed(); }, 2000)) {
            for (QAction* a : submenu->actions()) textos << (a->isSeparator() ? "-" : a->text().remove('&'));
        }
        if (!tela.empty()) SalvaTela(bandeja.PopupMenu1->geometry().adjusted(-10, -10, 10, 10), tela);
        // Each Esc closes one popup level: the submenu, then the menu. The limit of three keeps a
        // menu that ignores the key from looping forever.
        for (int i = 0; i < 3 && QApplication::activePopupWidget(); ++i)
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        EXPECT_TRUE(EsperaAte([&] { return !bandeja.PopupMenu1->isVisible(); }));
        return textos;
    };

    EXPECT_EQ(abre("menu_sem_tarefas"), QStringList{});
    EXPECT_FALSE(submenu->menuAction()->isEnabled());
    // Stored through the task repository, as the task editor stores them.
    const int fiscal = inst.InsereTarefa("Fiscal");
    EXPECT_EQ(abre(""), (QStringList{"Fiscal", "-", "Executar Todas *"}));
    const int contabil = inst.InsereTarefa("Contábil");
    // "Contábil" was stored second but comes first, so the order is not that of insertion.
    EXPECT_EQ(abre(""), (QStringList{"Contábil", "Fiscal", "-", "Executar Todas *"}));
    RepositorioTarefas repositorio(inst.Principal(), InstalacaoTeste::kId);
    for (const int id : {fiscal, contabil}) ASSERT_TRUE(repositorio.Exclui(id).has_value());
    // With the last task gone the separator and "Executar Todas *" must not come up either.
    EXPECT_EQ(abre(""), QStringList{});
    inst.InsereTarefa("Diária");
    // Checks the way back from empty: the entry disabled for lack of tasks has to open again.
    EXPECT_EQ(abre(""), (QStringList{"Diária", "-", "Executar Todas *"}));
}

// Saves a window as <nome>.png and lists its visible labels and buttons whose text is cut.
std::vector<std::string> Captura(QWidget& janela, const std::string& nome) {
    // An exposed window has its final layout, which the text checks below measure. Unlike
    // SalvaTela, the picture is rendered from the widget, so windows lying over it do not appear.
    EXPECT_TRUE(EsperaAte([&] { return janela.isVisible() && janela.windowHandle() && janela.windowHandle()->isExposed(); }));
    QTest::qWait(150);
    QDir().mkpath(ZEL_PASTA_TELAS);
    const QString arquivo = QString(ZEL_PASTA_TELAS) + "/" + ParaQString(nome) + ".png";
    EXPECT_TRUE(janela.grab().save(arquivo)) << arquivo.toStdString();
    std::vector<std::string> cortados;
    for (QLabel* l : janela.findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty()) continue;
        // A wrapping label is cut when it is too low for its text at this width, a single-line one
        // when it is too narrow.
        const bool cortado = l->wordWrap() ? l->height() < l->heightForWidth(l->width())
                                           : l->width() < l->fontMetrics().horizontalAdvance(l->text());
        if (cortado) cortados.push_back(l->objectName().toStdString());
    }
    // Buttons may be up to 2 pixels narrower than their size hint: with a hint of 90, a width of
    // 88 passes and 87 is listed.
    for (QAbstractButton* b : janela.findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty() && b->width() < b->sizeHint().width() - 2)
            cortados.push_back(b->objectName().toStdString());
    return cortados;
}

// The tray's download window: while it downloads (the peer holds half-way), ready while the configuration program
// and a runner still run, ready to install, cancelled, and after a failed download; with a larger font too.
TEST_F(TelasBandejaTest, DownloadDaAtualizacao) {
    ChaveEditor();  // made once per process, outside the folder below
    PastaTemporaria pasta;
    ::setenv("TMPDIR", pasta.Caminho().c_str(), 1);
    InstaladorPublicado publicado("3.10.3.0");
    // While true, the peer holds the download half-way, which keeps the window at 40% for as long
    // as the test needs.
    std::atomic<bool>& segura = publicado.segura;
    const AjustesInstalacao ajustes = InstaladorPublicado::Ajustes();
    const OfertaAtualizacao oferta = publicado.Oferta();
    NenhumLancamento lancador;
    // Stands for the running programs. The window's query reads it by reference, so a change here
    // counts from the next query on.
    std::vector<std::string> rodando;
    const auto abre = [&](const OfertaAtualizacao& o) {
        QPointer<TFormAtualizarTray> janela = new TFormAtualizarTray(
            o, ajustes, lancador,
            [&](const std::string& programa) {
                return std::find(rodando.begin(), rodando.end(), programa) != rodando.end();
            },
            false);
        CabeNaTela(janela);
        CentraNaTela(janela);
        janela->show();
        return janela;
    };
    // The window is gone only when the QPointer turns null. Deferred deletions are run on every
    // try, as one may be posted after the first.
    const auto fecha = [](QPointer<TFormAtualizarTray>& janela) {
        janela->close();
        EXPECT_TRUE(EsperaAte([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return janela.isNull();
        }));
    };
    for (const bool grande : {false, true}) {
        const std::string sufixo = grande ? "_1024x768_fonte_1_5" : "";
        const QFont original = QApplication::font();
        if (grande) {
            QFont fonte = original;
            fonte.setPointSizeF(original.pointSizeF() * 1.5);
            QApplication::setFont(fonte);
        }
        // Set before the window opens; otherwise the download could finish before the 40% state is
        // seen.
        segura = true;
        rodando = {"ZelBackup.exe", "ZelBackupTask.exe"};
        auto janela = abre(oferta);
        ASSERT_TRUE(EsperaAte([&] { return janela->ui()->lblStatus->text() == "Baixando atualização (40%)"; }))
            << janela->ui()->lblStatus->text().toStdString();
        EXPECT_EQ(Captura(*janela, "atualizar_bandeja_baixando" + sufixo), std::vector<std::string>{});
        EXPECT_EQ(FaltasDeTeclado(janela), std::vector<std::string>{});
        segura = false;
        ASSERT_TRUE(EsperaAte([&] { return !janela->Baixando(); }));
        // One row for each program in rodando.
        EXPECT_EQ(janela->ui()->ListBox->count(), 2);
        EXPECT_EQ(Captura(*janela, "atualizar_bandeja_programas_abertos" + sufixo), std::vector<std::string>{});
        EXPECT_EQ(FaltasDeTeclado(janela), std::vector<std::string>{});
        EXPECT_TRUE(janela->screen()->availableGeometry().contains(janela->frameGeometry()));
        rodando.clear();
        // Called directly so the new state is read now, without waiting for the timer.
        janela->TimerPesquisaTimer();
        EXPECT_TRUE(janela->ui()->BitBtnAtualizar->isEnabled());
        EXPECT_EQ(Captura(*janela, "atualizar_bandeja_pronto" + sufixo), std::vector<std::string>{});
        fecha(janela);

        segura = true;
        janela = abre(oferta);
        ASSERT_TRUE(EsperaAte([&] { return janela->ui()->lblStatus->text() == "Baixando atualização (40%)"; }))
            << janela->ui()->lblStatus->text().toStdString();
        // Clicked while the peer still holds, so the cancel surely meets a download in progress;
        // releasing it afterwards lets the transfer end.
        janela->ui()->ImageFechar->click();
        segura = false;
        ASSERT_TRUE(EsperaAte([&] { return !janela->Baixando(); }));
        EXPECT_EQ(Captura(*janela, "atualizar_bandeja_cancelado" + sufixo), std::vector<std::string>{});
        fecha(janela);

        janela = abre(publicado.Oferta("nao-existe.deb"));
        // Both conditions are needed: the download has stopped and the status already shows the
        // error.
        ASSERT_TRUE(EsperaAte([&] { return !janela->Baixando() && janela->ui()->lblStatus->text().startsWith("Erro"); }));
        EXPECT_EQ(Captura(*janela, "atualizar_bandeja_erro" + sufixo), std::vector<std::string>{});
        fecha(janela);
        QApplication::setFont(original);
    }
    ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace zel::teste
