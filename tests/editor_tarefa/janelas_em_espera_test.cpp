// The task editor and its pickers while their work waits: against a server that never answers, "Cancelar" (reached
// by Tab, clicked where it shows), Escape and the close box close the window at once, the editor saves nothing and
// the work's result is dropped; while a listing runs, nothing starts a second one on the same client.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

#include "apoio_editor.h"
#include "config_app/form_selecionar_diretorio_ftp.h"
#include "config_app/form_selecionar_diretorio_nuvem.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/painel_aguarde.h"
#include "support/ftp_server.h"
#include "support/ports.h"
#include "support/provedor_roteiro.h"
#include "support/qt_wait.h"
#include "ui_form_selecionar_diretorio_ftp.h"
#include "ui_form_selecionar_diretorio_nuvem.h"

namespace zel::teste {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Opens windows against a port that takes the connection and never replies, closes them, and
// checks that the work's late failure shows no dialog and leaves nothing chosen or saved. The
// first test crosses two tables: an opener returns the live window with its own check, and a way
// of closing acts on it. Its order matters: connection seen, panel showing, clock started, window
// closed, port closed, work finished, results read. The second test holds one listing open while
// it tries to start another, then compares the requests that arrived. Both use the fixture's
// installation and recorded dialogs.
class JanelasEmEsperaTeste : public EditorTeste {
protected:
    // Inserts a row at each call and hands the result of Insere on as the account a picker opens
    // with, narrowed to int.
    int ContaDropbox() {
        return static_cast<int>(Insere(inst_.Principal(),
                                       "insert into tb_dropbox_contas (id_computador, dropbox_token, dropbox_conta, "
                                       "dropbox_app) values (?, 'token-guardado', 'ana@exemplo.com.br', 1)",
                                       {InstalacaoTeste::kId}));
    }
    // Null when the window has no child of that name or the child is of another type, so callers
    // test the pointer before asking Mostrando().
    static PainelAguarde* Aguarde(QWidget& janela) {
        return dynamic_cast<PainelAguarde*>(janela.findChild<QWidget*>("CoberturaAguarde"));
    }
    // Keys are sent to QApplication::focusWidget(), which needs an active window; without this
    // step the Escape and Enter cases would have no target.
    static void Ativa(QWidget& janela) {
        QApplication::setActiveWindow(&janela);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&janela));
    }
};

// A window whose work now waits on the silent server; `nadaGravado` checks what closing it must leave untouched.
struct EmEspera {
    // Owns the window until the round ends. Moving the unique_ptr does not move the dialog, so a
    // raw pointer taken by an opener stays good for nadaGravado.
    std::unique_ptr<QDialog> janela;
    const char* coberto;   // the part under the wait panel
    const char* cancelar;
    // Called after the work has ended and while janela still exists, since the pickers' checks
    // read the window's own members.
    std::function<void()> nadaGravado;
};

// Three windows by three ways of closing give nine rounds, each with a server and a window of its
// own.
TEST_F(JanelasEmEsperaTeste, CancelarEscapeEFecharAgemNaHoraEDescartamOResultado) {
    struct Janela {
        const char* nome;
        std::function<EmEspera(const PortaEscuta&)> abre;
    };
    const Janela janelas[] = {
        {"editor, testing an FTP destination",
         [this](const PortaEscuta& mudo) {
             const int id = Semeia(TarefaValida("Base"));
             std::unique_ptr<TForm_Tarefa> editor = Abre(2, id);
             Ativa(*editor);
             // An unsaved change: had closing written the editor, the stored name would read
             // "Mudado" and not "Base".
             W<QLineEdit>(*editor, "EditTarefaDetalheNome")->setText("Mudado");
             W<QTabWidget>(*editor, "TabControlDestinos")->setCurrentWidget(W(*editor, "TabItemDestinosFtp"));
             Clica(*editor, "SpeedButtonDestinosFTPIncluir");
             W<QLineEdit>(*editor, "EditTarefaSelecionarDestinoFTPHost")->setText("127.0.0.1");
             W<QSpinBox>(*editor, "NumberBoxTarefaSelecionarDestinoFTPPorta")->setValue(mudo.Porta());
             W<QLineEdit>(*editor, "EditTarefaSelecionarDestinoFTPLogin")->setText("ana");
             W<QLineEdit>(*editor, "EditTarefaSelecionarDestinoFTPSenha")->setText("x");
             W<QLineEdit>(*editor, "EditTarefaSelecionarDestinoFTPDiretorio")->setText("/copias");
             // Every field of the panel is filled by now, so the click gets past the field checks
             // and reaches the network.
             Clica(*editor, "SpeedButtonDestinosFtpTestar");
             // The id is captured by value because the check runs after this opener has returned.
             return EmEspera{std::move(editor), "ScrollBoxTarefa", "SpeedButtonCancelar", [this, id] {
                                 const DadosTarefa t = Gravada(id);
                                 EXPECT_EQ(t.tarefa.nome, "Base");
                                 EXPECT_TRUE(t.destinosFtp.empty());
                             }};
         }},
        {"FTP folder picker, connecting",
         [](const PortaEscuta& mudo) {
             auto picker = std::make_unique<TForm_SelecionarDiretorioFtp>(nullptr, "127.0.0.1", mudo.Porta(), true,
                                                                          "ana", "x", true);
             picker->show();
             Ativa(*picker);
             // Taken before the move below, which leaves picker empty.
             TForm_SelecionarDiretorioFtp* p = picker.get();
             return EmEspera{std::move(picker), "ListBoxDiretorios", "SpeedButtonCancelar",
                             [p] { EXPECT_EQ(p->diretorio, ""); }};
         }},
        {"Dropbox folder picker, listing",
         [this](const PortaEscuta& mudo) {
             // A copy, so the changed service address holds for this window and not for the
             // installation's settings.
             AjustesInstalacao ajustes = inst_.Ajustes();
             ajustes.nuvem.dropboxApi = "https://127.0.0.1:" + std::to_string(mudo.Porta());
             auto picker = std::make_unique<TForm_SelecionarDiretorioNuvem>(inst_.Modulo(), ajustes, inst_.Pasta(),
                                                                            Nuvem::Dropbox, ContaDropbox());
             picker->show();
             Ativa(*picker);
             TForm_SelecionarDiretorioNuvem* p = picker.get();
             return EmEspera{std::move(picker), "ListBoxDiretorios", "SpeedButtonCancelar", [p] {
                                 EXPECT_EQ(p->Diretorio, "");
                                 EXPECT_EQ(p->folderId, "");
                             }};
         }},
    };
    struct Modo {
        const char* nome;
        std::function<void(EmEspera&)> fecha;
    };
    const Modo modos[] = {
        {"Cancelar",
         [](EmEspera& e) { TabEClicaCancelar(*e.janela, W(*e.janela, e.coberto), W(*e.janela, e.cancelar)); }},
        {"Escape",
         [](EmEspera&) {
             // Under the wait panel the focus must sit on the cover itself. A failed ASSERT leaves
             // just this lambda; the round goes on and then fails on the window still being
             // visible.
             QWidget* foco = QApplication::focusWidget();
             ASSERT_TRUE(foco);
             EXPECT_EQ(foco->objectName(), "CoberturaAguarde");
             QTest::keyClick(foco, Qt::Key_Escape);
         }},
        {"close box", [](EmEspera& e) { e.janela->close(); }},
    };
    for (const Janela& j : janelas) {
        for (const Modo& m : modos) {
            SCOPED_TRACE(std::string(j.nome) + " / " + m.nome);
            // The recorded dialogs are shared by all nine rounds, so a message from an earlier one
            // would be counted here.
            dialogos_.mensagens.clear();
            dialogos_.erros.clear();
            // Declared before the window and so destroyed after it; being new, its
            // RecebeuConexao() speaks of this round alone.
            PortaEscuta mudo;
            EmEspera e = j.abre(mudo);
            ASSERT_TRUE(e.janela);
            // Closing earlier could catch the work before it had begun to wait, and the round
            // would prove nothing.
            ASSERT_TRUE(EsperaAte([&] { return mudo.RecebeuConexao(); }));
            ASSERT_TRUE(Aguarde(*e.janela) && Aguarde(*e.janela)->Mostrando());
            QElapsedTimer relogio;
            relogio.start();
            m.fecha(e);
            EXPECT_FALSE(e.janela->isVisible());
            EXPECT_EQ(e.janela->result(), QDialog::Rejected);
            EXPECT_TRUE(RespondeAntesDe(relogio, std::chrono::seconds(1)));
            // The server goes: the work fails now, and its end is told to nobody, though the window still exists.
            mudo.Fecha();
            ASSERT_TRUE(EsperaTodosOsTrabalhos(10s));
            // Runs the event loop a little longer, so a result still queued for the window would
            // be delivered before the dialogs are checked. The front() calls below are evaluated
            // only when their check fails.
            QTest::qWait(100);
            EXPECT_TRUE(dialogos_.mensagens.empty()) << dialogos_.mensagens.front();
            EXPECT_TRUE(dialogos_.erros.empty()) << dialogos_.erros.front();
            e.nadaGravado();
        }
    }
}

// While a listing runs, a second one is started by no way in: the list's double click, Enter on the list once the
// focus was sent there, or the window's own call. The server or the provider gets one request only.
TEST_F(JanelasEmEsperaTeste, UmaListagemPorVezNoMesmoCliente) {
    // Makes the three tries in a row, all aimed at "outra", so a listing that slips through is
    // recognised by its path.
    const auto tentaOutra = [](QListWidget* lista, const std::function<void()>& chama) {
        QListWidgetItem* outra = lista->findItems("outra", Qt::MatchExactly).value(0);
        ASSERT_TRUE(outra);
        lista->setCurrentItem(outra);
        emit lista->itemDoubleClicked(outra);
        lista->setFocus();
        // The key goes to whatever holds the focus after setFocus(), as a real key press would,
        // and not straight to the list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        chama();
    };
    {
        SCOPED_TRACE("FTP folder picker");
        ServidorFtpTeste ftp;
        fs::create_directories(ftp.Raiz() + "dados");
        fs::create_directories(ftp.Raiz() + "outra");
        TForm_SelecionarDiretorioFtp picker(nullptr, "127.0.0.1", ftp.Porta(), true, ServidorFtpTeste::kUsuario,
                                            ServidorFtpTeste::kSenha, false);
        picker.show();
        Ativa(picker);
        QListWidget* lista = picker.ui()->ListBoxDiretorios;
        ASSERT_TRUE(EsperaAte([&] { return !picker.Ocupado() && lista->count() == 2; }));
        // Changing folder takes the server a while.
        FalhasFtp lenta;
        lenta.comandoLento = "CWD";
        // Two seconds of delay keep the first change of folder running while the other tries are
        // made.
        lenta.segundosResposta = 2;
        ftp.DefineFalhas(lenta);
        const auto mudancas = [&] {
            std::vector<std::string> cwd;
            for (const std::string& c : ftp.Comandos())
                if (c.rfind("CWD ", 0) == 0) cwd.push_back(c);
            return cwd;
        };
        // Opening the picker may already have sent CWD commands; those before this mark are left
        // out of the comparison.
        const size_t antes = mudancas().size();
        emit lista->itemDoubleClicked(lista->findItems("dados", Qt::MatchExactly).value(0));
        ASSERT_TRUE(EsperaAte([&] { return mudancas().size() > antes; }));
        // If the listing were already over, the tries below would be allowed and the test would be
        // meaningless.
        ASSERT_TRUE(picker.Ocupado());
        tentaOutra(lista, [&] { picker.ListaDiretorios("/outra"); });
        ASSERT_TRUE(EsperaAte([&] { return !picker.Ocupado(); }));
        ASSERT_TRUE(EsperaTodosOsTrabalhos(10s));
        const std::vector<std::string> feitas = mudancas();
        // One new command is expected from the mark on: a second listing would add "CWD /outra" to
        // it.
        EXPECT_EQ(std::vector<std::string>(feitas.begin() + static_cast<long>(antes), feitas.end()),
                  std::vector<std::string>{"CWD /dados"});
        EXPECT_EQ(picker.ui()->LabelTopo->text(), "/dados/");
        EXPECT_TRUE(dialogos_.mensagens.empty()) << dialogos_.mensagens.front();
    }
    {
        SCOPED_TRACE("Dropbox folder picker");
        RoteiroNuvem roteiro;
        std::vector<std::string> contas;
        // The picker receives a pointer to this factory, so the factory and the script it uses are
        // declared first and outlive the picker.
        const FabricaNuvem fabrica = FabricaRoteiro(roteiro, contas);
        roteiro.arvore[""] = {{"dados", "/dados"}, {"outra", "/outra"}};
        roteiro.arvore["/dados"] = {};
        TForm_SelecionarDiretorioNuvem picker(inst_.Modulo(), inst_.Ajustes(), inst_.Pasta(), Nuvem::Dropbox,
                                              ContaDropbox(), nullptr, &fabrica);
        picker.show();
        Ativa(picker);
        QListWidget* lista = picker.ui()->ListBoxDiretorios;
        ASSERT_TRUE(EsperaAte([&] { return !picker.Ocupado() && lista->count() == 2; }));
        // The next listings wait until released, each counted as it starts.
        std::promise<void> solta;
        // Shared, so that every listing started can wait on the same release, even a second one
        // that should not exist.
        std::shared_future<void> soltou = solta.get_future().share();
        auto comecadas = std::make_shared<std::atomic<int>>(0);
        // Set after the opening listing is done, so the counter starts with the double click on
        // "dados". The callback holds its own shares of the counter and the future.
        roteiro.aoListar = [comecadas, soltou] {
            ++*comecadas;
            // The limit lets the work end even if the test stops before releasing it.
            soltou.wait_for(5s);
        };
        emit lista->itemDoubleClicked(lista->findItems("dados", Qt::MatchExactly).value(0));
        ASSERT_TRUE(EsperaAte([&] { return comecadas->load() == 1; }));
        tentaOutra(lista, [&] { picker.ListaDiretorios("/outra", "/outra"); });
        solta.set_value();
        ASSERT_TRUE(EsperaAte([&] { return !picker.Ocupado(); }));
        ASSERT_TRUE(EsperaTodosOsTrabalhos(10s));
        EXPECT_EQ(comecadas->load(), 1);
        // The opening listing and the one of "/dados"; the three tries left no request.
        EXPECT_EQ(roteiro.listagens, (std::vector<std::string>{"", "/dados"}));
        EXPECT_EQ(picker.ui()->LabelTopo->text(), "/dados");
    }
}

}  // namespace
}  // namespace zel::teste
