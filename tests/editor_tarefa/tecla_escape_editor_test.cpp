// Escape in the task editor: an open item panel is cancelled as its Cancelar does and the editor stays open with
// its other edits; with no panel open Escape closes the editor without saving.
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>

#include "apoio_editor.h"

namespace zel::teste {
namespace {

class TeclaEscapeTeste : public EditorTeste {
protected:
    // The editor of a stored valid task, active (the keys go to the focused field), its name changed.
    std::unique_ptr<TForm_Tarefa> AbreAtivo(int id) {
        auto editor = Abre(2, id);
        QApplication::setActiveWindow(editor.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor.get()));
        W<QLineEdit>(*editor, "EditTarefaDetalheNome")->setText("Mudado");
        return editor;
    }
    // Types into a field of an open panel and presses Escape where the focus is.
    static void DigitaEEscape(TForm_Tarefa& editor, const char* campo) {
        QWidget* w = W<QWidget>(editor, campo);
        w->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), w) << campo;
        QTest::keyClicks(w, "12ab");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
};

struct Painel {
    const char* abas;  // the tab widget that shows the panel's page (nullptr: always shown)
    const char* aba;
    const char* incluir;
    const char* painel;
    const char* campo;  // typed into before Escape
    const char* lista;
};

const Painel kPaineis[] = {
    {"TabControlAgenda", "TabItemHorarios", "SpeedButtonAgendaIncluir", "PanelAgenda", "TimeEditTarefaDetalheHora",
     "ListBoxAgenda"},
    {"TabControlEventos", "TabItemEventosAntes", "SpeedButtonTarefaEventosAntesIncluir", "PanelTarefaEventosAntes",
     "EditTarefaEventoAntesEvento", "ListBoxTarefaEventosAntes"},
    {"TabControlEventos", "TabItemEventosDepois", "SpeedButtonTarefaEventosDepoisIncluir", "PanelTarefaEventosDepois",
     "EditTarefaEventoDepoisEvento", "ListBoxTarefaEventosDepois"},
    {"TabControlOrigens", "TabItemOrigensBanco", "SpeedButtonOrigensBancoIncluir", "PanelOrigensBanco",
     "ComboBoxTarefaDetalheBancoTipo", "ListBoxOrigensBanco"},
    {"TabControlOrigens", "TabItemOrigensFtp", "SpeedButtonOrigensFtpIncluir", "PanelOrigensFtp", "EditOrigensFtpHost",
     "ListBoxOrigensFtp"},
    {"TabControlDestinos", "TabItemDestinosFtp", "SpeedButtonDestinosFTPIncluir", "PanelIncluirFTP",
     "EditTarefaSelecionarDestinoFTPHost", "ListBoxTarefaDetalheFTP"},
    {"TabControlDestinos", "TabItemDestinosDropbox", "SpeedButtonDestinosNuvemIncluir", "PanelDestinosNuvem",
     "EditDestinosNuvemDiretorio", "ListBoxTarefaDestinoNuvem"},
    {"TabControlDestinos", "TabItemDestinosGDrive", "SpeedButtonDestinosGDriveIncluir", "PanelDestinoGDrive",
     "EditDestinosGDriveDiretorio", "ListBoxTarefaDestinoGDrive"},
    {"TabControlDestinos", "TabItemDestinosOneDrive", "SpeedButtonDestinosOneDriveIncluir", "PanelDestinoOneDrive",
     "EditDestinosOneDriveDiretorio", "ListBoxTarefaDestinoOneDrive"},
    {"TabControlDestinos", "TabItemDestinosAmazon", "SpeedButtonDestinoAmazonIncluir", "PanelDestinoAmazon",
     "EditDestinoAmazonDestino", "ListBoxDestinoAmazon"},
};

void MostraAba(TForm_Tarefa& editor, const Painel& p) {
    W<QTabWidget>(editor, p.abas)->setCurrentWidget(W<QWidget>(editor, p.aba));
}

// Every panel kind: Escape closes the panel, adds no row, and the editor's other edits stay and are saved by OK.
TEST_F(TeclaEscapeTeste, EscapeCancelaOPainelAbertoENaoFechaOEditor) {
    for (const Painel& p : kPaineis) {
        SCOPED_TRACE(p.painel);
        dialogos_.mensagens.clear();
        const int id = Semeia(TarefaValida());
        auto editor = AbreAtivo(id);
        MostraAba(*editor, p);
        const std::vector<std::string> antes = Linhas(*editor, p.lista);
        Clica(*editor, p.incluir);
        ASSERT_TRUE(W<QWidget>(*editor, p.painel)->isVisible());

        DigitaEEscape(*editor, p.campo);
        EXPECT_TRUE(editor->isVisible()) << "the editor stays open";
        EXPECT_FALSE(W<QWidget>(*editor, p.painel)->isVisible()) << "the panel is cancelled";
        EXPECT_TRUE(W<QWidget>(*editor, p.incluir)->isVisible()) << "back to the list";
        EXPECT_EQ(Linhas(*editor, p.lista), antes) << "no row added";
        EXPECT_EQ(W<QLineEdit>(*editor, "EditTarefaDetalheNome")->text(), "Mudado");
        EXPECT_TRUE(dialogos_.mensagens.empty()) << dialogos_.mensagens.front();

        // No panel is open any more: OK saves the other edits.
        Ok(*editor);
        EXPECT_EQ(editor->result(), QDialog::Accepted) << (dialogos_.mensagens.empty() ? "" : dialogos_.mensagens.back());
        EXPECT_EQ(Gravada(id).tarefa.nome, "Mudado");
    }
}

// Two panels open: Escape cancels the one holding the focus first, then the other; only then it closes the editor,
// and nothing is saved.
TEST_F(TeclaEscapeTeste, EscapeFechaUmPainelPorVezEDepoisOEditor) {
    const int id = Semeia(TarefaValida());
    auto editor = AbreAtivo(id);
    const Painel& agenda = kPaineis[0];
    const Painel& ftp = kPaineis[4];
    MostraAba(*editor, agenda);
    Clica(*editor, agenda.incluir);
    MostraAba(*editor, ftp);
    Clica(*editor, ftp.incluir);

    DigitaEEscape(*editor, ftp.campo);
    EXPECT_FALSE(W<QWidget>(*editor, ftp.painel)->isVisible()) << "the focused panel goes first";
    EXPECT_TRUE(W<QWidget>(*editor, agenda.painel)->isVisible());
    EXPECT_TRUE(editor->isVisible());

    // The focus is now outside any panel (the name field): the open panel is still the one Escape cancels.
    DigitaEEscape(*editor, "EditTarefaDetalheNome");
    EXPECT_FALSE(W<QWidget>(*editor, agenda.painel)->isVisible());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(W<QLineEdit>(*editor, "EditTarefaDetalheNome")->text(), "Mudado12ab");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible()) << "no panel open: Escape closes the editor";
    EXPECT_EQ(editor->result(), QDialog::Rejected);
    EXPECT_EQ(Gravada(id).tarefa.nome, "Base");
    EXPECT_TRUE(dialogos_.mensagens.empty());
}

}  // namespace
}  // namespace zel::teste
