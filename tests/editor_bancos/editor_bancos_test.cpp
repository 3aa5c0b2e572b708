// The task editor's database tab against real PostgreSQL, MariaDB and Firebird servers (started once for the
// program), and the whole road: a task made only through the editor with a folder, a PostgreSQL database, an FTP
// source, a local and an FTP destination, saved and run by the built runner.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>
#include <filesystem>

#include "apoio_editor.h"
#include "config_app/pagina_origens_banco.h"
#include "support/archives.h"
#include "support/ftp_server.h"
#include "support/installation.h"
#include "support/program_folder.h"
#include "support/semeador_tarefas.h"
#include "support/servidores_banco.h"
#include "support/test_files.h"

namespace zel::teste {

// Drives the task editor's widgets by object name, as a user would, and checks the messages shown,
// the list rows and the rows stored. In the fixture each test opens its own editor on the database
// tab; Inclui starts an entry and picks the engine, Servidor and Ferramenta fill it in, and
// Aguarda presses a button and collects the messages once the wait panel is gone. The database
// servers are shared by the tests through kServidores, so a database made by one test is still
// there for the next. The last test stands outside the fixture: it saves a task in its own program
// folder and gives the id to the runner.
DadosTarefa TarefaValida(const std::string& nome) {
    DadosTarefa d;
    d.tarefa.nome = nome;
    d.tarefa.status = "I";
    return d;
}

namespace {

namespace fs = std::filesystem;

// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// calls its SetUp ahead of the first test, so the servers behind this pointer may be used inside
// tests but not in other static initialisers.
ServidoresBanco* const kServidores =
    static_cast<ServidoresBanco*>(::testing::AddGlobalTestEnvironment(new ServidoresBanco));

class EditorBancosTeste : public EditorTeste {
protected:
    void SetUp() override {
        EditorTeste::SetUp();
        editor_ = Abre(1);
        // Qt hides the widgets of a tab page that is not current, so the database page is brought
        // forward before a test works on it.
        W<QTabWidget>(*editor_, "TabControlOrigens")->setCurrentWidget(W<QWidget>(*editor_, "TabItemOrigensBanco"));
        // Gives null when the page is absent or of another type. The ASSERT then fails SetUp, and
        // GoogleTest skips the test body, so tests may use pagina_ unchecked.
        pagina_ = dynamic_cast<PaginaOrigensBanco*>(editor_->findChild<QWidget*>("PaginaOrigensBanco"));
        ASSERT_TRUE(pagina_);
    }
    // Incluir and the engine chosen as a user chooses it.
    void Inclui(int sgbd) {
        Clica(*editor_, "SpeedButtonOrigensBancoIncluir");
        auto* tipo = W<QComboBox>(*editor_, "ComboBoxTarefaDetalheBancoTipo");
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the signal is emitted by hand. The index is the engine: 0 Firebird, 1 PostgreSQL, 2
        // MySQL, 3 SQL Server, as the list rows checked below show.
        tipo->setCurrentIndex(sgbd);
        emit tipo->activated(sgbd);
    }
    QLineEdit* Campo(const char* nome) { return W<QLineEdit>(*editor_, nome); }
    // Leaves the host alone: a test that needs another one than the engine's default sets it
    // itself. The databases go in as one comma-separated text.
    void Servidor(int porta, const std::string& login, const std::string& senha, const std::string& bancos) {
        W<QSpinBox>(*editor_, "EditTarefaDetalheBancoPort")->setValue(porta);
        Campo("EditTarefaDetalheBancoLogin")->setText(QString::fromStdString(login));
        Campo("EditTarefaDetalheBancoSenha")->setText(QString::fromStdString(senha));
        Campo("EditTarefaDetalheBancoBanco")->setText(QString::fromStdString(bancos));
    }
    void Ferramenta(const std::string& caminho) {
        auto* path = W<QComboBox>(*editor_, "ComboBoxTarefaDetalheBancoPathSgdb");
        // The first item added to an empty combo box becomes the current one, so clearing first
        // makes this path the selected tool. Call it after Inclui, since choosing the engine fills
        // in the proposals.
        path->clear();
        path->addItem(QString::fromStdString(caminho));
    }
    // Presses a button whose work runs under the wait panel and waits for its messages.
    std::vector<std::string> Aguarda(const char* botao) {
        // Emptied before the press, so what is returned belongs to this press alone.
        dialogos_.mensagens.clear();
        Clica(*editor_, botao);
        auto* aguarde = editor_->findChild<QWidget*>("CoberturaAguarde");
        // The panel must already be showing when Clica returns, or the wait would end at once.
        // EXPECT is used because ASSERT cannot stand in a function that returns a value; after a
        // timeout the messages so far are still returned.
        EXPECT_TRUE(EsperaAte([&] { return !aguarde->isVisible(); }, 120000));
        return dialogos_.mensagens;
    }
    ServidorPostgreSQL& Pg() { return *kServidores->postgresql; }

    // Being a member of the derived class, the editor is destroyed before the base fixture's
    // members, such as dialogos_.
    std::unique_ptr<TForm_Tarefa> editor_;
    // Not owned: points into the widget tree of editor_ and is valid only while that lives.
    PaginaOrigensBanco* pagina_ = nullptr;
};

TEST_F(EditorBancosTeste, RegrasDoSgbdEChecagensNaOrdemComSeusTextos) {
    // Replaces the search for dump tools with a predictable answer, set before the engine is
    // chosen because that choice reads it: engine 3 gives /opt/sgbd3/dump on any machine.
    pagina_->propostas = [](int sgbd) { return std::vector<std::string>{"/opt/sgbd" + std::to_string(sgbd) + "/dump"}; };
    Inclui(3);
    EXPECT_EQ(Campo("EditTarefaDetalheBancoHost")->text(), "127.0.0.1\\SQLEXPRESS");
    EXPECT_EQ(W<QSpinBox>(*editor_, "EditTarefaDetalheBancoPort")->value(), 0);
    EXPECT_EQ(Campo("EditTarefaDetalheBancoLogin")->text(), "sa");
    EXPECT_EQ(W<QComboBox>(*editor_, "ComboBoxTarefaDetalheBancoPathSgdb")->currentText(), "/opt/sgbd3/dump");
    EXPECT_FALSE(Campo("EditTarefaDetalheBancoSchema")->isEnabled());
    Clica(*editor_, "SpeedButtonOrigensBancoCancelar");

    struct Caso {
        int sgbd;
        std::string host;
        int porta;
        std::string login, senha, bancos, mensagem;
        bool todos = false;
    };
    const std::vector<Caso> casos = {
        {1, "", 5432, "u", "s", "b", "Informe o Host!"},
        {1, "h", 0, "u", "s", "b", "Informe a Porta!"},
        {1, "h", 5432, "", "s", "b", "Informe o Login!"},
        {1, "h", 5432, "u", "", "b", "Informe a Senha!"},
        {1, "h", 5432, "u", "s", " , ", "Informe o Banco!"},
        {0, "h", 3050, "u", "s", "", "Informe o Diretório!", true},
        {1, "h:5432", 5432, "u", "s", "b", "Host incorreto! Utilize apenas o nome ou o IP do servidor."},
        {1, "h/x", 5432, "u", "s", "b", "Host incorreto! Utilize apenas o nome ou o IP do servidor."},
        {1, "h x", 5432, "u", "s", "b", "Host incorreto! Utilize apenas o nome ou o IP do servidor."},
    };
    for (const Caso& c : casos) {
        dialogos_.mensagens.clear();
        Inclui(c.sgbd);
        // Ticked before the fields are filled, because the tick itself rewrites the host and the
        // database. setText still works on a field the tick has disabled.
        if (c.todos) W<QCheckBox>(*editor_, "CheckBoxTarefaDetalheBancoTodos")->click();
        Campo("EditTarefaDetalheBancoHost")->setText(QString::fromStdString(c.host));
        Servidor(c.porta, c.login, c.senha, c.bancos);
        Clica(*editor_, "SpeedButtonOrigensBancoGravar");
        // Compares the whole list: one message and no second one after it.
        EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{c.mensagem}) << c.host << "|" << c.bancos;
        Clica(*editor_, "SpeedButtonOrigensBancoCancelar");
    }
    dialogos_.mensagens.clear();
    // Pressed directly and not through Inclui, which would choose an engine.
    Clica(*editor_, "SpeedButtonOrigensBancoIncluir");
    Clica(*editor_, "SpeedButtonOrigensBancoGravar");
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Informe o Sgbd!"});
    Clica(*editor_, "SpeedButtonOrigensBancoCancelar");
    // The messages are not cleared again until all five entries are saved, so the empty list
    // expected after the last one covers every save.
    dialogos_.mensagens.clear();

    // Saved: names trimmed; SQL Server with port 0; MySQL without user and password; PostgreSQL with all databases.
    Inclui(1);
    // The blanks and the empty piece after the last comma go away: the row and the stored value
    // become "vendas,rh".
    Servidor(5432, "postgres", "s", "vendas, rh ,");
    Campo("EditTarefaDetalheBancoSchema")->setText("public");
    Clica(*editor_, "SpeedButtonOrigensBancoGravar");
    Inclui(3);
    Servidor(0, "sa", "s", "erp");
    Clica(*editor_, "SpeedButtonOrigensBancoGravar");
    Inclui(2);
    Servidor(3306, "", "", "loja");
    Clica(*editor_, "SpeedButtonOrigensBancoGravar");
    Inclui(1);
    Servidor(5432, "postgres", "s", "x");
    W<QCheckBox>(*editor_, "CheckBoxTarefaDetalheBancoTodos")->click();
    EXPECT_EQ(Campo("EditTarefaDetalheBancoBanco")->text(), "");
    Clica(*editor_, "SpeedButtonOrigensBancoGravar");
    // Firebird with "Todos": a database file becomes its folder, the server the local one.
    const std::string pasta = inst_.Pasta() + "fb/";
    // Only the folder is made, not base.fdb: the tick below derives the folder from the typed
    // path.
    fs::create_directories(pasta);
    Inclui(0);
    EXPECT_EQ(Campo("EditTarefaDetalheBancoSenha")->text().size(), 9) << "the installation's default password";
    Campo("EditTarefaDetalheBancoHost")->setText("servidor");
    Servidor(3050, "sysdba", "s", pasta + "base.fdb");
    W<QCheckBox>(*editor_, "CheckBoxTarefaDetalheBancoTodos")->click();
    EXPECT_EQ(Campo("EditTarefaDetalheBancoBanco")->text().toStdString(), pasta);
    EXPECT_EQ(Campo("EditTarefaDetalheBancoHost")->text(), "127.0.0.1");
    EXPECT_FALSE(Campo("EditTarefaDetalheBancoHost")->isEnabled());
    EXPECT_EQ(W<QLabel>(*editor_, "LabelBanco")->text(), "Diretório");
    Clica(*editor_, "SpeedButtonOrigensBancoGravar");
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{});
    // The field shows the folder with its final slash, the stored value has none, and the list row
    // adds "/ *" again.
    const std::string semBarra = pasta.substr(0, pasta.size() - 1);
    EXPECT_EQ(Linhas(*editor_, "ListBoxOrigensBanco"),
              (std::vector<std::string>{"PostgreSQL - 127.0.0.1:vendas,rh", "SQL Server - 127.0.0.1\\SQLEXPRESS:erp",
                                        "MySQL - 127.0.0.1:loja", "PostgreSQL - 127.0.0.1: *",
                                        "Firebird - 127.0.0.1:" + semBarra + "/ *"}));
    // Replaces the folder chooser, so the button below takes a fixed path and opens no dialog.
    dynamic_cast<PaginaDestinosLocais*>(editor_->findChild<QWidget*>("PaginaDestinosLocais"))->escolheDestino =
        [](const QString&) { return QString::fromStdString(DestinoExistente()); };
    Clica(*editor_, "SpeedButtonDestinosLocaisPasta");
    W<QLineEdit>(*editor_, "EditTarefaDetalheNome")->setText("Bancos");
    W<QComboBox>(*editor_, "ComboBoxTarefaDetalheStatus")->setCurrentIndex(1);
    Ok(*editor_);
    ASSERT_EQ(editor_->result(), QDialog::Accepted) << (dialogos_.mensagens.empty() ? "" : dialogos_.mensagens.back());
    const DadosTarefa t = Gravada(editor_->IdTarefa());
    ASSERT_EQ(t.origensBanco.size(), 5u);
    // Keyed by the database text, which differs in all five rows, so their order does not matter.
    // The pointers lead into t, which outlives the map. Each key is asserted before use, because
    // operator[] would insert a null pointer for an absent one.
    std::map<std::string, const LinhaOrigemBanco*> porBanco;
    for (const auto& o : t.origensBanco) porBanco[o.banco_banco] = &o;
    ASSERT_TRUE(porBanco.count("vendas,rh"));
    EXPECT_EQ(porBanco["vendas,rh"]->banco_schema, "public");
    ASSERT_TRUE(porBanco.count(semBarra));
    EXPECT_EQ(porBanco[semBarra]->banco_backup_todos, "S");
    ASSERT_TRUE(porBanco.count(""));
    EXPECT_EQ(porBanco[""]->banco_schema, "");
    ASSERT_TRUE(porBanco.count("loja"));
    EXPECT_EQ(porBanco["loja"]->banco_senha, "");
}

TEST_F(EditorBancosTeste, PostgreSQLTesteEEscolhaNoServidorReal) {
    Pg().Sql("postgres", "create database editor_a");
    Pg().Sql("postgres", "create database editor_b");
    Inclui(1);
    Ferramenta(Pg().PgDump());
    Servidor(Pg().Porta(), ServidorPostgreSQL::kUsuario, ServidorPostgreSQL::kSenha, "editor_a, NAO_HA");
    // The test splits at the comma without trimming, so the name is reported with its leading
    // blank; editor_a exists and adds no message.
    EXPECT_EQ(Aguarda("SpeedButtonOrigensBancoTestar"),
              std::vector<std::string>{"Banco \" NAO_HA\" não encontrado."});
    // The server holds editor_a in lower case, so success here shows that names are compared
    // without regard to case.
    Campo("EditTarefaDetalheBancoBanco")->setText("EDITOR_A,editor_b");
    EXPECT_EQ(Aguarda("SpeedButtonOrigensBancoTestar"), std::vector<std::string>{"Sucesso no teste!"});

    // The chooser gets the server's names with the typed ones ticked; a cancelled one keeps the field.
    std::vector<std::string> servidor, digitados;
    // The lambda keeps references to the two local vectors; the chooser set further down replaces
    // it and captures nothing.
    pagina_->escolheBancos = [&](const std::vector<std::string>& s, const std::vector<std::string>& d) {
        servidor = s;
        digitados = d;
        return std::string();
    };
    EXPECT_EQ(Aguarda("SpeedButtonTarefaDetalheBancoBanco"), std::vector<std::string>{});
    // Looks for one name only, since the shared server also holds databases this test did not
    // make.
    EXPECT_NE(std::find(servidor.begin(), servidor.end(), "editor_b"), servidor.end());
    EXPECT_EQ(digitados, (std::vector<std::string>{"EDITOR_A", "editor_b"}));
    EXPECT_EQ(Campo("EditTarefaDetalheBancoBanco")->text(), "EDITOR_A,editor_b");
    pagina_->escolheBancos = [](const std::vector<std::string>&, const std::vector<std::string>&) {
        return std::string("editor_a");
    };
    Aguarda("SpeedButtonTarefaDetalheBancoBanco");
    EXPECT_EQ(Campo("EditTarefaDetalheBancoBanco")->text(), "editor_a");

    Campo("EditTarefaDetalheBancoSenha")->setText("errada");
    const std::vector<std::string> erro = Aguarda("SpeedButtonOrigensBancoTestar");
    ASSERT_EQ(erro.size(), 1u);
    // rfind from position 0 tests the prefix; only the fixed start of the text is checked, not the
    // details after it.
    EXPECT_EQ(erro[0].rfind("Erro de conexão: ", 0), 0u) << erro[0];
    EXPECT_EQ(erro[0].find("errada"), std::string::npos) << "no password in a message";
}

TEST_F(EditorBancosTeste, MariaDBEFirebirdTestesNoServidorReal) {
    ServidorMariaDB& my = *kServidores->mariadb;
    my.Sql("create database if not exists editor_my");
    Inclui(2);
    Ferramenta("/usr/bin/mysqldump");
    Servidor(my.Porta(), ServidorMariaDB::kUsuario, ServidorMariaDB::kSenha, "editor_my");
    EXPECT_EQ(Aguarda("SpeedButtonOrigensBancoTestar"), std::vector<std::string>{"Sucesso no teste!"});
    Clica(*editor_, "SpeedButtonOrigensBancoCancelar");

    ServidorFirebird& fb = *kServidores->firebird;
    const std::string pasta = fb.NovaPasta("editor");
    fb.CriaBanco(pasta + "um.fdb", "create table t (i integer);");
    Inclui(0);
    Ferramenta("/usr/bin/gbak");
    Campo("EditTarefaDetalheBancoHost")->setText("localhost");
    // One database that exists and one that does not: Firebird answers for each in the order
    // typed, hence two messages, where the PostgreSQL and MariaDB tests above gave a single one.
    Servidor(fb.Porta(), "SYSDBA", fb.Senha(), pasta + "um.fdb," + pasta + "nao-ha.fdb");
    const std::vector<std::string> m = Aguarda("SpeedButtonOrigensBancoTestar");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], "Banco \"" + pasta + "um.fdb\" conectado com Sucesso!");
    EXPECT_EQ(m[1].rfind("Falha na conexão!\nDetalhes do erro: ", 0), 0u) << m[1];
    Campo("EditTarefaDetalheBancoSenha")->setText("errada");
    // Back to one database, so the wrong password yields exactly one message.
    Campo("EditTarefaDetalheBancoBanco")->setText(QString::fromStdString(pasta + "um.fdb"));
    const std::vector<std::string> senha = Aguarda("SpeedButtonOrigensBancoTestar");
    ASSERT_EQ(senha.size(), 1u);
    EXPECT_EQ(senha[0].rfind("Falha na conexão!", 0), 0u) << senha[0];
    EXPECT_EQ(senha[0].find("errada"), std::string::npos);
}

// Fills an FTP panel's fields (prefix of the field names, the folder field).
void PreencheFtp(QWidget& editor, const std::string& prefixo, const char* porta, const char* pasta, int numero,
                 const std::string& valorPasta) {
    // Both FTP panels share the endings Host, Login and Senha: "EditOrigensFtp" gives
    // "EditOrigensFtpHost". Their port and folder fields follow no common pattern, so those names
    // are passed whole.
    auto campo = [&](const char* sufixo) { return W<QLineEdit>(editor, (prefixo + sufixo).c_str()); };
    campo("Host")->setText("127.0.0.1");
    W<QSpinBox>(editor, porta)->setValue(numero);
    campo("Login")->setText(ServidorFtpTeste::kUsuario);
    campo("Senha")->setText(ServidorFtpTeste::kSenha);
    W<QLineEdit>(editor, pasta)->setText(QString::fromStdString(valorPasta));
}

TEST(EditorCaminhoInteiro, PastaPostgreSQLFtpDestinoLocalEFtpPeloEditorRodamNoRunner) {
    AplicacaoTeste();
    DialogosRoteiro dialogos;
    ServicoFalso servico;
    ServidorFtpTeste ftp;
    ServidorPostgreSQL& pg = *kServidores->postgresql;
    pg.Sql("postgres", "create database caminho");
    // Runs inside the new database, so it must follow its creation.
    pg.Sql("caminho", "create table notas (n integer); insert into notas values (42);");
    // One server is both source and destination; separate folders keep the delivered archive out
    // of what is backed up.
    fs::create_directories(ftp.Raiz() + "remoto/sub");
    fs::create_directories(ftp.Raiz() + "copias");
    EscreveArquivo(ftp.Raiz() + "remoto/r1.txt", "remoto 1");
    EscreveArquivo(ftp.Raiz() + "remoto/sub/r2.txt", "remoto 2");

    PastaProgramaTeste pasta{{"ZelBackupUpdate", "ZelBackupTask", "rar"}};
    const std::string dirtemp = pasta.Arquivo("temp"), dados = pasta.Arquivo("dados");
    const std::string destino = pasta.Arquivo("destino");
    // A fatal failure inside a helper only leaves the helper; this wrapper ends the test too.
    ASSERT_NO_FATAL_FAILURE(PreparaPastaPrograma(pasta, dirtemp));
    fs::create_directories(destino);
    EscreveArquivo(dados + "/a.txt", "conteúdo a");

    // Declared outside the block because the editor and its connection module are destroyed at the
    // block's end, before the runner starts; only the id is carried over.
    int id = 0;
    {
        TDMConexao modulo(pasta.Caminho(), kSenhaTeste, pasta.IdComputador());
        TForm_Tarefa editor(modulo, servico, pasta.Caminho(), 1, 0);
        editor.show();
        ASSERT_TRUE(EsperaAte([&] { return editor.Pronto(); }));
        W<QLineEdit>(editor, "EditTarefaDetalheNome")->setText("Caminho Inteiro");
        W<QComboBox>(editor, "ComboBoxTarefaDetalheStatus")->setCurrentIndex(1);
        IncluiOrigemEDestino(editor, QString::fromStdString(dados), QString::fromStdString(destino));

        auto* origens = W<QTabWidget>(editor, "TabControlOrigens");
        origens->setCurrentWidget(W<QWidget>(editor, "TabItemOrigensBanco"));
        Clica(editor, "SpeedButtonOrigensBancoIncluir");
        auto* tipo = W<QComboBox>(editor, "ComboBoxTarefaDetalheBancoTipo");
        tipo->setCurrentIndex(1);
        emit tipo->activated(1);
        auto* path = W<QComboBox>(editor, "ComboBoxTarefaDetalheBancoPathSgdb");
        path->clear();
        path->addItem(QString::fromStdString(pg.PgDump()));
        W<QSpinBox>(editor, "EditTarefaDetalheBancoPort")->setValue(pg.Porta());
        W<QLineEdit>(editor, "EditTarefaDetalheBancoLogin")->setText(ServidorPostgreSQL::kUsuario);
        W<QLineEdit>(editor, "EditTarefaDetalheBancoSenha")->setText(QString::fromStdString(ServidorPostgreSQL::kSenha));
        W<QLineEdit>(editor, "EditTarefaDetalheBancoBanco")->setText("caminho");
        Clica(editor, "SpeedButtonOrigensBancoGravar");

        origens->setCurrentWidget(W<QWidget>(editor, "TabItemOrigensFtp"));
        Clica(editor, "SpeedButtonOrigensFtpIncluir");
        PreencheFtp(editor, "EditOrigensFtp", "NumberBoxOrigensFtpPorta", "EditOrigensFtpOrigem", ftp.Porta(), "/remoto");
        Clica(editor, "SpeedButtonOrigensFtpGravar");

        W<QTabWidget>(editor, "TabControlDestinos")->setCurrentWidget(W<QWidget>(editor, "TabItemDestinosFtp"));
        Clica(editor, "SpeedButtonDestinosFTPIncluir");
        PreencheFtp(editor, "EditTarefaSelecionarDestinoFTP", "NumberBoxTarefaSelecionarDestinoFTPPorta",
                    "EditTarefaSelecionarDestinoFTPDiretorio", ftp.Porta(), "/copias");
        Clica(editor, "SpeedButtonDestinosFTPGravar");
        // Nothing cleared the list since the start, so this covers the database entry and both FTP
        // entries.
        EXPECT_EQ(dialogos.mensagens, std::vector<std::string>{});
        Ok(editor);
        ASSERT_EQ(editor.result(), QDialog::Accepted) << (dialogos.mensagens.empty() ? "" : dialogos.mensagens[0]);
        id = editor.IdTarefa();
    }

    const ResultadoProcesso execucao = ExecutaNoRunner(pasta, id, 300);
    ASSERT_EQ(execucao.codigoSaida, 0) << execucao.saida;

    std::vector<std::string> arquivos;
    for (const auto& e : fs::directory_iterator(destino)) arquivos.push_back(e.path().string());
    ASSERT_EQ(arquivos.size(), 1u);
    std::vector<std::string> entradas;
    for (const auto& nome : NomesNoZip(arquivos[0]))
        if (nome.back() != '/') entradas.push_back(nome);
    // Compares endings, as the start of the paths in the archive is not fixed here. The size check
    // comes first: for a shorter entry the unsigned subtraction would wrap and compare would
    // throw.
    auto tem = [&](const std::string& fim) {
        return std::any_of(entradas.begin(), entradas.end(), [&](const std::string& e) {
            return e.size() >= fim.size() && e.compare(e.size() - fim.size(), fim.size(), fim) == 0;
        });
    };
    const std::string listagem = ::testing::PrintToString(entradas);
    EXPECT_TRUE(tem("dados/a.txt")) << listagem;
    EXPECT_TRUE(tem("/remoto/r1.txt")) << listagem;
    EXPECT_TRUE(tem("/remoto/sub/r2.txt")) << listagem;
    EXPECT_TRUE(tem("/arquivos/bancos/127.0.0.1_" + std::to_string(pg.Porta()) + "/caminho.backup")) << listagem;
    // The FTP destination holds the same archive.
    std::vector<std::string> enviados;
    for (const auto& e : fs::directory_iterator(ftp.Raiz() + "copias")) enviados.push_back(e.path().filename().string());
    EXPECT_EQ(enviados, std::vector<std::string>{fs::path(arquivos[0]).filename().string()});
}

}  // namespace
}  // namespace zel::teste
