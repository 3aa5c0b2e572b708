// The task editor's file, FTP and local-destination tabs offscreen: their checks and messages, the rows they write,
// the red lines, and the FTP tests against a real FTP server.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "apoio_editor.h"
#include "config_app/ftp_editor.h"
#include "config_app/pagina_destinos_ftp.h"
#include "config_app/pagina_origens_ftp.h"
#include "shared/caminhos.h"
#include "shared/sobras_execucao.h"
#include "shared_qt/campo_senha.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/painel_aguarde.h"
#include "support/ftp_server.h"
#include "support/ports.h"
#include "support/linhas_tarefa.h"
#include "support/qt_wait.h"
#include "support/test_files.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

// Drives the source and destination tabs through their widgets, found by object name, with the
// file and folder choosers replaced by functions that return scripted paths. A test opens a new or
// seeded task, acts through a button or a page's method, and compares the recorded messages with
// the exact list expected, so an extra message fails like a missing one. Messages pile up in the
// fixture's dialogos_, hence the clearing between steps. Some tests then press Ok and read the
// task back from storage. The FTP tests fill a panel, run its connection test and look at what the
// server received.
template <typename P>
P* Pagina(QWidget& editor, const char* nome) {
    auto* p = dynamic_cast<P*>(editor.findChild<QWidget*>(nome));
    EXPECT_TRUE(p) << nome;
    return p;
}

// Shows a tab of the sources or destinations, as a click on it does.
void MostraAba(QWidget& editor, const char* controle, const char* aba) {
    auto* abas = W<QTabWidget>(editor, controle);
    abas->setCurrentWidget(W<QWidget>(editor, aba));
}

// The colour of line k of a list (invalid: the style's).
QColor Cor(QWidget& editor, const char* lista, int k) {
    // A row that does not exist gives an invalid colour too, so the lines of the list are compared
    // separately.
    return W<QListView>(editor, lista)->model()->index(k, 0).data(Qt::ForegroundRole).value<QColor>();
}

// Adds real folders on disk to the editor fixture, since the pages check whether a chosen path
// exists.
class OrigensDestinosTeste : public EditorTeste {
protected:
    std::string Pasta(const std::string& nome) {
        // Creates the missing parents as well and accepts a folder that is already there:
        // "tmp/ZelBackup/x" makes three levels in one call.
        fs::create_directories(pastas_ / nome);
        return pastas_ / nome;
    }
    PastaTemporaria pastas_;
};

TEST_F(OrigensDestinosTeste, ArquivosEscolhidosEntramInteirosUmaVezCada) {
    auto editor = Abre(1);
    auto* pagina = Pagina<PaginaOrigensArquivos>(*editor, "PaginaOrigensArquivos");
    // The comma in the second name must not split it into two entries; the .fdb file is there for
    // the red line.
    const std::string a = pastas_ / "a.txt", virgula = pastas_ / "notas, 2024.txt", b = pastas_ / "b.fdb";
    // The files have to exist, because a chosen path that is gone is left out of the list.
    for (const auto& f : {a, virgula, b}) EscreveArquivo(f, "x");
    pagina->escolheArquivos = [&] { return std::vector<std::string>{a, virgula}; };
    pagina->IncluirArquivos();
    // Three at once, one already listed, one gone since it was chosen.
    pagina->escolheArquivos = [&] { return std::vector<std::string>{b, pastas_ / "sumiu.txt", a}; };
    // Of this batch b is added, "sumiu.txt" is dropped without a message and a is refused with
    // one. A refusal does not stop the rest, and the list ends as a, virgula, b.
    pagina->IncluirArquivos();
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaSelecionarOrigem"), (std::vector<std::string>{a, virgula, b}));
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Arquivo já está na lista!"});
    EXPECT_FALSE(Cor(*editor, "ListBoxTarefaSelecionarOrigem", 0).isValid());
    EXPECT_EQ(Cor(*editor, "ListBoxTarefaSelecionarOrigem", 2), QColor(Qt::red)) << "a database file";
}

TEST_F(OrigensDestinosTeste, PastasDeOrigemComSuasRecusasEAlteracao) {
    DadosTarefa d = TarefaValida();
    // These two rows are what the refusals below collide with: one as a source already listed, the
    // other as a destination.
    d.origensArquivos = {NovaOrigem("/srv/dados/*.*")};
    d.destinosPasta = {NovoDestinoPasta("/backup/copias")};
    auto editor = Abre(2, Semeia(d));
    auto* pagina = Pagina<PaginaOrigensArquivos>(*editor, "PaginaOrigensArquivos");
    // Stands in for the system's mount table: one nfs4 mount at /mnt/rede. The folder chosen next,
    // /mnt/rede/docs, lies below it and turns red, while /srv/dados is on no listed mount and
    // keeps the style's colour.
    pagina->leMountinfo = [] { return std::string("31 22 0:41 / /mnt/rede rw - nfs4 srv:/export rw\n"); };
    pagina->escolhePasta = [](const QString&) { return QString("/mnt/rede/docs/*.*"); };
    pagina->IncluirPasta();
    EXPECT_FALSE(Cor(*editor, "ListBoxTarefaSelecionarOrigem", 0).isValid());
    EXPECT_EQ(Cor(*editor, "ListBoxTarefaSelecionarOrigem", 1), QColor(Qt::red)) << "on a network mount";

    struct Caso {
        std::string escolhido;
        std::string mensagem;
    };
    const std::vector<Caso> casos = {
        {"/SRV/dados/*.*", "Pasta já está na lista!"},
        {"/backup/copias/*.*", "A pasta já está definida como destino!"},
        {"", ""},  // cancelled
        {"/srv/dados/*.txt", ""},
    };
    for (const Caso& c : casos) {
        dialogos_.mensagens.clear();
        pagina->escolhePasta = [&](const QString& inicial) {
            // A new folder starts the chooser with no path; Alterar, further down, starts it at
            // the selected line.
            EXPECT_EQ(inicial, "");
            return QString::fromStdString(c.escolhido);
        };
        pagina->IncluirPasta();
        // An empty expected message stands for no dialog at all, not for a dialog with empty text.
        EXPECT_EQ(dialogos_.mensagens, c.mensagem.empty() ? std::vector<std::string>{}
                                                          : std::vector<std::string>{c.mensagem})
            << c.escolhido;
    }
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaSelecionarOrigem"),
              (std::vector<std::string>{"/srv/dados/*.*", "/mnt/rede/docs/*.*", "/srv/dados/*.txt"}));

    // Alterar: without a selection, then to an existing folder, then to one whose folder is missing.
    dialogos_.mensagens.clear();
    Clica(*editor, "SpeedButtonOrigensArquivosEditar");
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Selecione um ítem na lista!"});
    Seleciona(*editor, "ListBoxTarefaSelecionarOrigem", 1);
    // Alterar takes a folder that exists, so this one is created first; its mask need not match
    // any file.
    const std::string nova = Pasta("novos") + "/*.pdf";
    pagina->escolhePasta = [&](const QString& inicial) {
        EXPECT_EQ(inicial, "/mnt/rede/docs/*.*");
        return QString::fromStdString(nova);
    };
    Clica(*editor, "SpeedButtonOrigensArquivosEditar");
    Seleciona(*editor, "ListBoxTarefaSelecionarOrigem", 0);
    pagina->escolhePasta = [](const QString&) { return QString("/nao/existe/*.*"); };
    Clica(*editor, "SpeedButtonOrigensArquivosEditar");
    // Row 1 now holds the new path, while row 0 kept its old one because /nao/existe is not there.
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaSelecionarOrigem"),
              (std::vector<std::string>{"/srv/dados/*.*", nova, "/srv/dados/*.txt"}));
    // The scripted answer to the question Excluir asks; it is set before the click because the
    // dialog is answered during it.
    dialogos_.respostas = {true};
    Seleciona(*editor, "ListBoxTarefaSelecionarOrigem", 0);
    Clica(*editor, "SpeedButtonOrigensArquivosExcluir");
    Ok(*editor);
    ASSERT_EQ(editor->result(), QDialog::Accepted) << (dialogos_.mensagens.empty() ? "" : dialogos_.mensagens.back());
    std::vector<std::string> gravadas;
    for (const auto& o : Gravada(editor->IdTarefa()).origensArquivos) gravadas.push_back(o.origem);
    std::sort(gravadas.begin(), gravadas.end());
    EXPECT_EQ(gravadas, (std::vector<std::string>{"/srv/dados/*.txt", nova}));
}

TEST_F(OrigensDestinosTeste, DestinosLocaisRecusadosComSuasMensagens) {
    const std::string dados = Pasta("dados"), bkp = Pasta("bkp"), outro = Pasta("outro");
    const std::string dentroDaRaiz = Pasta("tmp/ZelBackup/x");
    // With dirtemp at pastas_/tmp the program's temporary root becomes tmp/ZelBackup below it, and
    // dentroDaRaiz lies inside that root.
    inst_.Principal().Executa("update tb_opcoes set dirtemp = ?", {Valor(pastas_ / "tmp")});
    DadosTarefa d = TarefaValida();
    d.origensArquivos = {NovaOrigem(dados + "/*.*")};
    d.destinosPasta = {NovoDestinoPasta(bkp)};
    auto editor = Abre(2, Semeia(d));
    auto* pagina = Pagina<PaginaDestinosLocais>(*editor, "PaginaDestinosLocais");
    struct Caso {
        std::string escolhido;
        std::string mensagem;
    };
    const std::vector<Caso> casos = {
        {pastas_ / "nao-existe", "O destino não foi encontrado!"},
        {bkp + "/", "Pasta já está na lista!"},
        {dados, "A pasta já está definida como origem!"},
        {"relativa", "O destino \"relativa\" não é um caminho absoluto!"},
        {dentroDaRaiz, "O destino \"" + dentroDaRaiz + "\" fica dentro do diretório temporário \"" +
                           pastas_ / "tmp/ZelBackup" + "\"!"},
        {"", ""},
        {outro, ""},
    };
    // Made in the current directory so that "relativa" does exist: its refusal then comes from not
    // being absolute, and not from being missing.
    fs::create_directories("relativa");
    for (const Caso& c : casos) {
        dialogos_.mensagens.clear();
        pagina->escolheDestino = [&](const QString&) { return QString::fromStdString(c.escolhido); };
        Clica(*editor, "SpeedButtonDestinosLocaisPasta");
        EXPECT_EQ(dialogos_.mensagens, c.mensagem.empty() ? std::vector<std::string>{}
                                                          : std::vector<std::string>{c.mensagem})
            << c.escolhido;
    }
    fs::remove("relativa");
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaSelecionarDestinoP"), (std::vector<std::string>{bkp, outro}));

    // Alterar: into another listed folder, onto the source's folder, cancelled, and to a new folder.
    const std::string sub = Pasta("bkp/sub"), nova = Pasta("nova");
    // Here sub lies inside bkp, which is row 0, and counts as already listed. The good case comes
    // last because it replaces row 1, which the others expect to find still holding outro.
    const std::vector<Caso> alteracoes = {
        {sub, "Pasta já está na lista!"},
        {dados, "A pasta já está definida como origem!"},
        {"", ""},
        {nova, ""},
    };
    for (const Caso& c : alteracoes) {
        dialogos_.mensagens.clear();
        // Selected anew in each round, since the button acts on the selected line.
        Seleciona(*editor, "ListBoxTarefaSelecionarDestinoP", 1);
        pagina->escolheDestino = [&](const QString& inicial) {
            EXPECT_EQ(inicial.toStdString(), outro);
            return QString::fromStdString(c.escolhido);
        };
        if (c.escolhido == nova) pagina->escolheDestino = [&](const QString&) { return QString::fromStdString(nova); };
        Clica(*editor, "SpeedButtonDestinosLocaisEditar");
        EXPECT_EQ(dialogos_.mensagens, c.mensagem.empty() ? std::vector<std::string>{}
                                                          : std::vector<std::string>{c.mensagem})
            << c.escolhido;
    }
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaSelecionarDestinoP"), (std::vector<std::string>{bkp, nova}));
    // This time the mount point is the chosen folder itself, of type cifs. The list has to be
    // rebuilt by ListaDestinosP() before the colours follow the new table: nova turns red and bkp
    // does not.
    pagina->leMountinfo = [&] { return "31 22 0:41 / " + nova + " rw - cifs //srv/bkp rw\n"; };
    pagina->ListaDestinosP();
    EXPECT_FALSE(Cor(*editor, "ListBoxTarefaSelecionarDestinoP", 0).isValid());
    EXPECT_EQ(Cor(*editor, "ListBoxTarefaSelecionarDestinoP", 1), QColor(Qt::red));
}

// A source line is read as the runner reads it: an existing folder typed without a mask is that folder (even with
// "?" or "*" in a folder above it), in the destinations' and the sources' checks alike.
TEST_F(OrigensDestinosTeste, UmaSoRegraDePastaNasDuasAbas) {
    // The "?" is part of a real folder's name here. Read as a mask, it would cut the path at
    // "casa" and the source would be taken for another folder.
    const std::string raiz = Pasta("casa"), docs = Pasta("casa/Documentos"), quem = Pasta("casa/Quem?/Docs");
    const std::string outra = Pasta("casa/Quem?/Outra");
    DadosTarefa d = TarefaValida();
    d.origensArquivos = {NovaOrigem(docs), NovaOrigem(quem)};
    auto editor = Abre(2, Semeia(d));
    struct Caso {
        std::string escolhido;
        std::string mensagem;
    };
    auto* destinos = Pagina<PaginaDestinosLocais>(*editor, "PaginaDestinosLocais");
    // A folder equal to a source is refused, with or without the closing slash, but one that
    // merely contains a source is accepted. The two accepted here, raiz and the folder above quem,
    // stay listed and matter to the second half.
    const std::vector<Caso> casosDestino = {
        {docs, "A pasta já está definida como origem!"},
        {quem + "/", "A pasta já está definida como origem!"},
        {raiz, ""},  // only holds a source
        {PastaDoCaminho(quem), ""},
    };
    for (const Caso& c : casosDestino) {
        dialogos_.mensagens.clear();
        destinos->escolheDestino = [&](const QString&) { return QString::fromStdString(c.escolhido); };
        Clica(*editor, "SpeedButtonDestinosLocaisPasta");
        EXPECT_EQ(dialogos_.mensagens, c.mensagem.empty() ? std::vector<std::string>{}
                                                          : std::vector<std::string>{c.mensagem})
            << c.escolhido;
    }
    // The destination that came with the seeded task stays first, and the accepted ones follow in
    // the order they were chosen.
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaSelecionarDestinoP"),
              (std::vector<std::string>{d.destinosPasta[0].destino, raiz, PastaDoCaminho(quem)}));

    auto* origens = Pagina<PaginaOrigensArquivos>(*editor, "PaginaOrigensArquivos");
    const std::vector<Caso> casosOrigem = {
        {docs + "/*.*", "Pasta já está na lista!"},
        {quem + "/*.*", "Pasta já está na lista!"},
        {raiz, "A pasta já está definida como destino!"},  // itself, not the folder above it
        {outra, ""},
    };
    for (const Caso& c : casosOrigem) {
        dialogos_.mensagens.clear();
        origens->escolhePasta = [&](const QString&) { return QString::fromStdString(c.escolhido); };
        origens->IncluirPasta();
        EXPECT_EQ(dialogos_.mensagens, c.mensagem.empty() ? std::vector<std::string>{}
                                                          : std::vector<std::string>{c.mensagem})
            << c.escolhido;
    }
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaSelecionarOrigem"), (std::vector<std::string>{docs, quem, outra}));
}

// Fills the FTP panel of a page; porta -1 leaves the field empty.
void PreencheFtp(QWidget& editor, const char* prefixo, const std::string& host, int porta, const std::string& login,
                 const std::string& senha, const std::string& pasta, const char* campoPasta) {
    // Joins prefix and suffix into the object name, "EditOrigensFtp" + "Host" for example. The
    // temporary string lives until the W call returns, so its c_str() is good for the lookup.
    auto campo = [&](const char* sufixo) { return W<QLineEdit>(editor, (std::string(prefixo) + sufixo).c_str()); };
    campo("Host")->setText(QString::fromStdString(host));
    // The port is a spin box with another prefix: "EditOrigensFtp" becomes
    // "NumberBoxOrigensFtpPorta".
    auto* spin = editor.findChild<QSpinBox*>(QString(prefixo).replace("Edit", "NumberBox") + "Porta");
    EXPECT_TRUE(spin);
    // A spin box cannot be set to no value, so the empty field is made by clearing the line edit
    // inside it.
    if (porta < 0)
        spin->findChild<QLineEdit*>()->clear();
    else
        spin->setValue(porta);
    campo("Login")->setText(QString::fromStdString(login));
    campo("Senha")->setText(QString::fromStdString(senha));
    // Passed as a full name because the two pages end it differently, "Origem" on one and
    // "Diretorio" on the other.
    W<QLineEdit>(editor, campoPasta)->setText(QString::fromStdString(pasta));
}

// Waits for a connection test and gives its messages.
std::vector<std::string> Teste(QWidget& editor, DialogosRoteiro& dialogos, const char* botao) {
    // Old messages go first, as the wait below ends on the first message it sees.
    dialogos.mensagens.clear();
    Clica(editor, botao);
    auto* aguarde = dynamic_cast<PainelAguarde*>(editor.findChild<QWidget*>("CoberturaAguarde"));
    // Both conditions are needed: the panel alone may be hidden before a message has come, and a
    // message alone may come with the panel still up. The minute of patience covers the slow
    // failures.
    EXPECT_TRUE(EsperaAte([&] { return !aguarde->Mostrando() && !dialogos.mensagens.empty(); }, 60000));
    return dialogos.mensagens;
}

TEST_F(OrigensDestinosTeste, OrigemFtpRecusasGravacaoEAlteracaoSoDaSenha) {
    DadosTarefa d = TarefaValida();
    // The last refusal below meets this row: "FTP.destino" with "/BK" is the same place as
    // "ftp.Destino" with "/bk/", as neither case nor the closing slash counts.
    d.destinosFtp = {NovoDestinoFtp("ftp.Destino", 21, "/bk/")};
    auto editor = Abre(2, Semeia(d));
    MostraAba(*editor, "TabControlOrigens", "TabItemOrigensFtp");
    struct Caso {
        std::string host;
        int porta;
        std::string login, senha, origem, mensagem;
    };
    // Each case spoils one thing in an otherwise complete panel, so the single message names that
    // field. Port 0 and an empty port give the same message. A mask is no valid FTP source, and a
    // line break, which ends a command in the FTP protocol, is refused in the host and in the
    // login.
    const std::vector<Caso> casos = {
        {"", 21, "u", "s", "/a", "Informe o Servidor!"},
        {"h", 0, "u", "s", "/a", "Informe a Porta!"},
        {"h", -1, "u", "s", "/a", "Informe a Porta!"},
        {"h", 21, "", "s", "/a", "Informe o Login!"},
        {"h", 21, "u", "", "/a", "Informe a Senha!"},
        {"h", 21, "u", "s", "", "Informe a Origem!"},
        {"h", 21, "u", "s", "/a/*.txt", "Origem Inválida!"},
        {"h\r\nDELE x", 21, "u", "s", "/a", "O servidor, o login e o diretório não podem conter caracteres de controle!"},
        {"h", 21, "u\nx", "s", "/a", "O servidor, o login e o diretório não podem conter caracteres de controle!"},
        {"FTP.destino", 21, "u", "s", "/BK", "O local selecionado já está cadastrado como Destino FTP!"},
    };
    for (const Caso& c : casos) {
        dialogos_.mensagens.clear();
        Clica(*editor, "SpeedButtonOrigensFtpIncluir");
        PreencheFtp(*editor, "EditOrigensFtp", c.host, c.porta, c.login, c.senha, c.origem, "EditOrigensFtpOrigem");
        Clica(*editor, "SpeedButtonOrigensFtpGravar");
        EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{c.mensagem}) << c.host << c.origem;
        EXPECT_TRUE(W<QWidget>(*editor, "PanelOrigensFtp")->isVisibleTo(editor.get())) << "the panel stays open";
        // Closes the panel that the refusal left open, so the next case starts again from Incluir.
        Clica(*editor, "SpeedButtonOrigensFtpCancelar");
    }
    dialogos_.mensagens.clear();
    Clica(*editor, "SpeedButtonOrigensFtpIncluir");
    // What a new source starts with: port 21 and passive mode. Both are changed below, so the
    // stored row shows that the panel's values were used.
    EXPECT_EQ(W<QSpinBox>(*editor, "NumberBoxOrigensFtpPorta")->value(), 21);
    EXPECT_TRUE(W<QCheckBox>(*editor, "CheckBoxOrigensFtpPassivo")->isChecked());
    EXPECT_EQ(W<QLineEdit>(*editor, "EditOrigensFtpLogin")->maxLength(), 100) << "the column's width";
    EXPECT_EQ(W<QLineEdit>(*editor, "EditOrigensFtpSenha")->maxLength(), 100);
    PreencheFtp(*editor, "EditOrigensFtp", "ftp.origem", 2121, "ana", "senha-1", "/backup", "EditOrigensFtpOrigem");
    W<QCheckBox>(*editor, "CheckBoxOrigensFtpPassivo")->setChecked(false);
    Clica(*editor, "SpeedButtonOrigensFtpGravar");
    // The folder typed as "/backup" gains its closing slash on saving.
    EXPECT_EQ(Linhas(*editor, "ListBoxOrigensFtp"), std::vector<std::string>{"ftp.origem/backup/"});
    // The same place again in another case: refused; the edited row's own line does not count.
    Clica(*editor, "SpeedButtonOrigensFtpIncluir");
    PreencheFtp(*editor, "EditOrigensFtp", "FTP.origem", 21, "u", "s", "/Backup/", "EditOrigensFtpOrigem");
    Clica(*editor, "SpeedButtonOrigensFtpGravar");
    // Port and login differ from the first row's 2121 and "ana", yet the place is the same: host
    // and folder decide.
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"O local selecionado já está cadastrado como Orígem FTP!"});
    Clica(*editor, "SpeedButtonOrigensFtpCancelar");
    Seleciona(*editor, "ListBoxOrigensFtp", 0);
    Clica(*editor, "SpeedButtonOrigensFtpEditar");
    auto* senha = W<QLineEdit>(*editor, "EditOrigensFtpSenha");
    // The field shows a fixed marker in place of the password; typing over it is what changes the
    // stored one.
    EXPECT_EQ(senha->text(), kSenhaGravada) << "a stored password never goes back into the field";
    senha->setText("senha-2");
    Clica(*editor, "SpeedButtonOrigensFtpGravar");
    // Still the one message from the refusal above: saving the edited row did not find itself as a
    // duplicate.
    EXPECT_EQ(dialogos_.mensagens.size(), 1u);
    Ok(*editor);
    ASSERT_EQ(editor->result(), QDialog::Accepted);
    const DadosTarefa t = Gravada(editor->IdTarefa());
    ASSERT_EQ(t.origensFtp.size(), 1u);
    const LinhaOrigemFtp& o = t.origensFtp[0];
    // The password is the new one, while host, port, login and folder are those of the first
    // saving; the unchecked passive box is stored as "N".
    EXPECT_EQ(std::tie(o.host, o.porta, o.login, o.senha, o.passivo, o.origem),
              std::make_tuple(std::string("ftp.origem"), 2121, std::string("ana"), std::string("senha-2"),
                              std::string("N"), std::string("/backup/")));
}

TEST_F(OrigensDestinosTeste, TesteDaOrigemFtpEntraNaPasta) {
    ServidorFtpTeste ftp;
    // The test enters the folder, so it must be there on the server for the first run to succeed.
    fs::create_directories(ftp.Raiz() + "dados");
    auto editor = Abre(1);
    MostraAba(*editor, "TabControlOrigens", "TabItemOrigensFtp");
    Clica(*editor, "SpeedButtonOrigensFtpIncluir");
    const std::string sucesso = "Teste realizado com sucesso!", falha = "Erro ao realizar o teste!";
    PreencheFtp(*editor, "EditOrigensFtp", "127.0.0.1", ftp.Porta(), ServidorFtpTeste::kUsuario,
                ServidorFtpTeste::kSenha, "/dados", "EditOrigensFtpOrigem");
    EXPECT_EQ(Teste(*editor, dialogos_, "SpeedButtonOrigensFtpTestar"), std::vector<std::string>{sucesso});
    W<QLineEdit>(*editor, "EditOrigensFtpOrigem")->setText("/nao-existe");
    const std::vector<std::string> pasta = Teste(*editor, dialogos_, "SpeedButtonOrigensFtpTestar");
    // A failure gives two messages in order, the step that failed with its detail in quotes, then
    // the general one. The detail varies, so just the start of the first is compared.
    ASSERT_EQ(pasta.size(), 2u);
    EXPECT_EQ(pasta[0].rfind("Erro ao abrir o diretório FTP! \"", 0), 0u) << pasta[0];
    EXPECT_EQ(pasta[1], falha);
    // The folder is still the missing one, but the login fails before it is reached, so the
    // connection's message comes and not the folder's.
    W<QLineEdit>(*editor, "EditOrigensFtpSenha")->setText("errada");
    EXPECT_EQ(Teste(*editor, dialogos_, "SpeedButtonOrigensFtpTestar"),
              (std::vector<std::string>{"Erro ao conectar-se ao FTP!", falha}));
    // The browse button hands the panel's server to the picker and takes its result.
    W<QLineEdit>(*editor, "EditOrigensFtpSenha")->setText(ServidorFtpTeste::kSenha);
    auto* pagina = Pagina<PaginaOrigensFtp>(*editor, "PaginaOrigensFtp");
    ConfiguracaoFtp recebida;
    // Replaces the picker window: it keeps the settings it was given, checks that files are asked
    // for too, and returns a folder as if chosen.
    pagina->painel()->escolhe = [&](const ConfiguracaoFtp& c, bool arquivos) {
        recebida = c;
        EXPECT_TRUE(arquivos);
        return std::string("/dados/");
    };
    Clica(*editor, "SpeedButtonOrigensFtpBuscar");
    // The picker's result took the place of "/nao-existe", which the field held until now.
    EXPECT_EQ(W<QLineEdit>(*editor, "EditOrigensFtpOrigem")->text(), "/dados/");
    EXPECT_EQ(recebida.porta, ftp.Porta());
    EXPECT_EQ(recebida.senha, ServidorFtpTeste::kSenha);
}

// The editor closed while a connection test waits on a server that never answers goes at once and the program
// answers; the test's failure afterwards is told to nobody.
TEST_F(OrigensDestinosTeste, EditorFechadoDuranteOTesteFtpVaiNaHora) {
    PortaEscuta servidor;
    auto editor = Abre(1);
    MostraAba(*editor, "TabControlOrigens", "TabItemOrigensFtp");
    Clica(*editor, "SpeedButtonOrigensFtpIncluir");
    PreencheFtp(*editor, "EditOrigensFtp", "127.0.0.1", servidor.Porta(), "ana", "x", "/dados", "EditOrigensFtpOrigem");
    dialogos_.mensagens.clear();
    Clica(*editor, "SpeedButtonOrigensFtpTestar");
    // Makes sure the test is already waiting on the server when the editor is closed.
    ASSERT_TRUE(EsperaAte([&] { return servidor.RecebeuConexao(); }));
    ASSERT_TRUE(W(*editor, "CoberturaAguarde")->isVisible());
    QElapsedTimer relogio;
    relogio.start();
    editor->close();
    EXPECT_FALSE(editor->isVisible());
    // Here the window is also destroyed while its work still runs, so the late result has no
    // window to come back to. The clock covers both the closing and the destruction.
    editor.reset();
    EXPECT_TRUE(RespondeAntesDe(relogio, std::chrono::seconds(1)));
    servidor.Fecha();
    // With the port closed the work can fail and end; the short event loop after it would deliver
    // any message still on its way.
    ASSERT_TRUE(EsperaTodosOsTrabalhos(std::chrono::seconds(10)));
    QTest::qWait(100);
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{});
}

TEST_F(OrigensDestinosTeste, DestinoFtpGravaComZerosETesteEnviaEApaga) {
    ServidorFtpTeste ftp;
    fs::create_directories(ftp.Raiz() + "copias");
    const std::string temp = Pasta("temporario");
    // Points the temporary directory at an empty folder of this test, so that a test file left
    // behind on this side can be seen.
    inst_.Principal().Executa("update tb_opcoes set dirtemp = ?", {Valor(temp)});
    DadosTarefa d = TarefaValida();
    // The row the first refusal meets: "FTP.origem" with "/dados" is this source in another case
    // and without the slash. The check works from destinations to sources too.
    d.origensFtp = {NovaOrigemFtp("ftp.origem", 21, "/dados/")};
    auto editor = Abre(2, Semeia(d));
    MostraAba(*editor, "TabControlDestinos", "TabItemDestinosFtp");
    Clica(*editor, "SpeedButtonDestinosFTPIncluir");
    EXPECT_EQ(W<QLineEdit>(*editor, "EditTarefaSelecionarDestinoFTPDiretorio")->text(), "/");
    PreencheFtp(*editor, "EditTarefaSelecionarDestinoFTP", "FTP.origem", 21, "u", "s", "/dados",
                "EditTarefaSelecionarDestinoFTPDiretorio");
    Clica(*editor, "SpeedButtonDestinosFTPGravar");
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"O local selecionado já está cadastrado como Orígem FTP!"});
    dialogos_.mensagens.clear();
    W<QLineEdit>(*editor, "EditTarefaSelecionarDestinoFTPDiretorio")->clear();
    Clica(*editor, "SpeedButtonDestinosFTPGravar");
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Informe o Diretório!"});

    const std::string sucesso = "Teste realizado com sucesso!", falha = "Erro ao realizar o teste!";
    PreencheFtp(*editor, "EditTarefaSelecionarDestinoFTP", "127.0.0.1", ftp.Porta(), ServidorFtpTeste::kUsuario,
                ServidorFtpTeste::kSenha, "/copias", "EditTarefaSelecionarDestinoFTPDiretorio");
    EXPECT_EQ(Teste(*editor, dialogos_, "SpeedButtonDestinosFtpTestar"), std::vector<std::string>{sucesso});
    std::string envio;
    // Finds the upload among the commands the server received; without it an empty folder
    // afterwards could also mean that nothing was sent.
    for (const std::string& c : ftp.Comandos())
        if (c.rfind("APPE ", 0) == 0) envio = c;
    ASSERT_FALSE(envio.empty());
    EXPECT_TRUE(fs::is_empty(ftp.Raiz() + "copias")) << "the test file was deleted on the server";
    EXPECT_TRUE(fs::is_empty(temp)) << "and here";

    // A refused delete leaves the file there: the test failed.
    FalhasFtp recusa;
    // One delete is refused, so the uploaded file stays on the server and its content can be read
    // below.
    recusa.vezesRecusaExclusao = 1;
    ftp.DefineFalhas(recusa);
    const std::vector<std::string> exclusao = Teste(*editor, dialogos_, "SpeedButtonDestinosFtpTestar");
    ASSERT_EQ(exclusao.size(), 2u);
    EXPECT_EQ(exclusao[0].rfind("Erro ao remover o arquivo! \"", 0), 0u) << exclusao[0];
    EXPECT_EQ(exclusao[1], falha);
    for (const auto& e : fs::directory_iterator(ftp.Raiz() + "copias")) {
        // What reached the server is the line without its five leading blanks.
        const std::string conteudo = LeArquivo(e.path().string());
        // The text is looked for inside the line, as what comes before it is not compared.
        EXPECT_NE(conteudo.find(" - Zel Backup: Arquivo de teste de conexão FTP."), std::string::npos);
        EXPECT_NE(conteudo[0], ' ');
    }
    FalhasFtp envioRecusado;
    // The server answers one upload with 552. The failure now comes from the sending step, and its
    // message replaces the one about removing.
    envioRecusado.codigoEnvio = 552;
    envioRecusado.vezesCodigoEnvio = 1;
    ftp.DefineFalhas(envioRecusado);
    const std::vector<std::string> upload = Teste(*editor, dialogos_, "SpeedButtonDestinosFtpTestar");
    ASSERT_EQ(upload.size(), 2u);
    EXPECT_EQ(upload[0].rfind("Erro ao enviar o arquivo! \"", 0), 0u) << upload[0];
    EXPECT_EQ(upload[1], falha);
    EXPECT_TRUE(fs::is_empty(temp)) << "the local test file goes also after a failure";

    dialogos_.mensagens.clear();
    // The panel stayed open through the three tests with the same values, so saving needs nothing
    // typed again.
    Clica(*editor, "SpeedButtonDestinosFTPGravar");
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{});
    EXPECT_EQ(Linhas(*editor, "ListBoxTarefaDetalheFTP"), std::vector<std::string>{"127.0.0.1/copias/"});
    Ok(*editor);
    ASSERT_EQ(editor->result(), QDialog::Accepted);
    const DadosTarefa t = Gravada(editor->IdTarefa());
    ASSERT_EQ(t.destinosFtp.size(), 1u);
    EXPECT_EQ(t.destinosFtp[0].diretorio, "/copias/");
    // The panel was given no value for these two, and a new destination is stored with zeros in
    // them.
    EXPECT_EQ(t.destinosFtp[0].tentativas, 0);
    EXPECT_EQ(t.destinosFtp[0].intervalo_tentativas, 0);
}

// The server stores the test file whole but answers past the client's time limit: the test fails with the upload's
// error, and the file goes from the server all the same, and from the temporary root.
TEST(TesteDestinoFtp, EnvioRespondidoForaDoPrazoApagaOArquivoMesmoAssim) {
    ServidorFtpTeste ftp;
    FalhasFtp falhas;
    // Three seconds against the client's limit of one, set below: the upload's answer comes too
    // late although the file has arrived.
    falhas.segundosRespostaEnvio = 3;
    ftp.DefineFalhas(falhas);
    PastaTemporaria temp("zel_teste_ftp_");
    // TestaDestinoFtp is called without the editor, so that the transfer limit can be shortened in
    // the settings it receives.
    ConfiguracaoFtp c = ConfiguracaoFtpEditor("127.0.0.1", ftp.Porta(), ServidorFtpTeste::kUsuario,
                                              ServidorFtpTeste::kSenha, true, {});
    c.tempoTransferenciaMs = 1000;
    const std::vector<std::string> mensagens = TestaDestinoFtp(c, "/", temp.Caminho(), [](const std::string&) {});
    // The delete that follows the failed upload adds no message of its own: the two are the
    // upload's error and the general one.
    ASSERT_EQ(mensagens.size(), 2u);
    EXPECT_EQ(mensagens[0].rfind("Erro ao enviar o arquivo! \"", 0), 0u) << mensagens[0];
    EXPECT_EQ(mensagens[1], "Erro ao realizar o teste!");
    bool enviou = false, apagou = false;
    // Looks through all the commands for both kinds; their order is not checked here.
    for (const std::string& comando : ftp.Comandos()) {
        enviou = enviou || comando.rfind("APPE ", 0) == 0;
        apagou = apagou || comando.rfind("DELE ", 0) == 0;
    }
    EXPECT_TRUE(enviou);
    EXPECT_TRUE(apagou);
    // The test used "/" as its folder, so the server's whole root has to be empty.
    EXPECT_TRUE(fs::is_empty(ftp.Raiz())) << "the file the server stored is gone";
    EXPECT_TRUE(fs::is_empty(temp.Raiz()));
}

}  // namespace
}  // namespace zel::teste
