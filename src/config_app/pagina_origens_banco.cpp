/*
 * Edits the database sources of a task in one panel that serves four engines, with fields,
 * defaults and checks that follow the engine picked. EditorItens drives the list through rules set
 * in the constructor, which fill the panel from a row of copia_ or write it back. RegraSgbd resets
 * the panel for an engine, and RegraTodos then adjusts it for a backup of all databases. Verifica
 * serves saving, testing and choosing alike. Database listings and connection tests run in the
 * background on copies of the fields, and their results return as a field text or messages.
 */
#include "config_app/pagina_origens_banco.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <filesystem>

#include "config_app/cliente_firebird.h"
#include "config_app/editor_itens.h"
#include "config_app/form_tarefa_seleciona_banco.h"
#include "config_app/selecionar_arquivo.h"
#include "shared/caminhos.h"
#include "shared/ferramentas_banco.h"
#include "shared/files.h"
#include "shared/lista_bancos.h"
#include "shared/settings.h"
#include "shared/text.h"
#include "shared_qt/campo_senha.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/painel_aguarde.h"
#include "shared_qt/qt_text.h"
#include "ui_pagina_origens_banco.h"

namespace zel {

namespace {

// These numbers are also the index of the type box, the value kept in banco_sgbd and the position
// in the padroes and programas arrays. All of them must keep the same order, or an engine gets
// another one's port, login or tool.
constexpr int kFirebird = static_cast<int>(Sgbd::Firebird), kPostgreSQL = static_cast<int>(Sgbd::PostgreSQL),
              kMySQL = static_cast<int>(Sgbd::MySQL), kSQLServer = static_cast<int>(Sgbd::SQLServer);
constexpr const char* kHostExemplo = "Host (ex.: '192.168.1.250' ou 'SERVIDOR')";

// Splits the field at commas, trims the parts and drops the blank ones: "loja, ,rh " gives "loja"
// and "rh". An empty result is how Verifica sees that no database was given.
std::vector<std::string> Nomes(const std::string& campo) {
    std::vector<std::string> partes, nomes;
    Split(',', campo, partes);
    for (const std::string& p : partes)
        if (!Trim(p).empty()) nomes.push_back(Trim(p));
    return nomes;
}

// Compared as QString so that letters outside ASCII also match without regard to case.
bool IgualSemCaixa(const std::string& a, const std::string& b) {
    return ParaQString(a).compare(ParaQString(b), Qt::CaseInsensitive) == 0;
}

// Only the name is put in upper case, so callers must pass the extensions in upper case with their
// dot. This tests the text alone, not whether the file exists.
bool ExtensaoDeBanco(const std::string& caminho, std::initializer_list<const char*> extensoes) {
    const QString nome = ParaQString(caminho).toUpper();
    for (const char* e : extensoes)
        if (nome.endsWith(e)) return true;
    return false;
}

// The database listing of an engine (1 to 3).
std::vector<std::string> ListaDoServidor(int sgbd, const std::string& ferramenta, const std::string& host, int porta,
                                         const std::string& login, const std::string& senha, std::string& erro) {
    // Whatever is not PostgreSQL or MySQL falls through to SQL Server, so callers must deal with
    // Firebird before coming here.
    if (sgbd == kPostgreSQL) return ListaBancosPostgreSQL(ferramenta, host, porta, login, senha, erro);
    if (sgbd == kMySQL) return ListaBancosMySQL(ferramenta, host, porta, login, senha, erro);
    return ListaBancosSQLServer(ferramenta, host, porta, login, senha, erro);
}

}  // namespace

// Gives the stored form of the field: " loja , rh," becomes "loja,rh", and a field of only blanks
// and commas becomes empty.
std::string NomesDeBancos(const std::string& campo) {
    std::string juntos;
    for (const std::string& n : Nomes(campo)) juntos += (juntos.empty() ? "" : ",") + n;
    return juntos;
}

PaginaOrigensBanco::PaginaOrigensBanco(ContextoEditor& contexto, QWidget* pai)
    : PaginaTarefa(contexto, pai), ui_(std::make_unique<Ui::PaginaOrigensBanco>()) {
    ui_->setupUi(this);
    ui_->EditTarefaDetalheBancoLogin->setMaxLength(100);  // the columns' widths
    ui_->EditTarefaDetalheBancoSenha->setMaxLength(100);
    ui_->EditTarefaDetalheBancoSchema->setMaxLength(200);
    // Settings that cannot be read must not keep the page from opening, so the exception stops
    // here and the default also handed to Valor is used.
    try {
        senhaFirebird_ = Configuracao::Carrega(contexto.pastaPrograma).Valor("senha_firebird_padrao", "masterkey");
    } catch (const std::exception&) {
        senhaFirebird_ = "masterkey";
    }
    escolheArquivos = [this](const QString& filtro, bool multiplo) { return SelecionarArquivo(window(), filtro, multiplo); };
    escolhePasta = [this] { return QFileDialog::getExistingDirectory(window(), "Selecionar Diretório"); };
    // Names already typed come up ticked, without regard to case, so opening the picker keeps the
    // earlier choice. The result is read after exec() returns, and Escolhe takes an empty one as
    // cancelled.
    escolheBancos = [this](const std::vector<std::string>& servidor, const std::vector<std::string>& digitados) {
        TForm_TarefaSelecionaBanco picker(window());
        for (const std::string& b : servidor) {
            bool marcado = false;
            for (const std::string& d : digitados) marcado = marcado || IgualSemCaixa(b, d);
            picker.AdicionaBanco(b, marcado);
        }
        picker.exec();
        return picker.banco;
    };
    propostas = [](int sgbd) {
        if (sgbd == kFirebird) return ObtemListaGbak();
        if (sgbd == kPostgreSQL) return ObtemListaPgDump();
        if (sgbd == kMySQL) return ObtemListaMySQLDump();
        return ObtemListaSQLCmd();
    };
    EditorItens::Controles c;
    c.lista = ui_->ListBoxOrigensBanco;
    c.incluir = ui_->SpeedButtonOrigensBancoIncluir;
    c.alterar = ui_->SpeedButtonOrigensBancoAlterar;
    c.excluir = ui_->SpeedButtonOrigensBancoExcluir;
    c.gravar = ui_->SpeedButtonOrigensBancoGravar;
    c.cancelar = ui_->SpeedButtonOrigensBancoCancelar;
    c.painel = ui_->PanelOrigensBanco;
    EditorItens::Regras r;
    r.semSelecao = "Selecione um banco!";
    r.contagem = [this] { return copia_ ? static_cast<int>(copia_->origensBanco.size()) : 0; };
    r.texto = [this](int k) { return ParaQString(TextoOrigemBanco(copia_->origensBanco[static_cast<size_t>(k)])); };
    // Setting the index in code does not emit activated, so RegraSgbd is called by hand; with -1
    // it empties and disables the connection fields. That branch leaves senhaGravada_ alone, so it
    // is cleared here, or a new row could take over the password of the row shown before.
    r.limpa = [this] {
        ui_->ComboBoxTarefaDetalheBancoTipo->setCurrentIndex(-1);
        RegraSgbd();
        ui_->ComboBoxTarefaDetalheBancoPathSgdb->clear();
        ui_->CheckBoxTarefaDetalheBancoTeste->setChecked(false);
        ui_->CheckBoxTarefaDetalheBancoTodos->setChecked(false);
        senhaGravada_.clear();
    };
    r.preenche = [this](int k) {
        const LinhaOrigemBanco& l = copia_->origensBanco[static_cast<size_t>(k)];
        // RegraSgbd uses this index on its table of defaults, so a stored number outside 0 to 3
        // becomes -1, no engine chosen.
        ui_->ComboBoxTarefaDetalheBancoTipo->setCurrentIndex(l.banco_sgbd >= 0 && l.banco_sgbd <= 3 ? l.banco_sgbd : -1);
        // Must run before the row's values go in, because it writes the engine's defaults: called
        // later, it would turn a stored port 5433 back into 5432.
        RegraSgbd();
        ui_->ComboBoxTarefaDetalheBancoPathSgdb->clear();
        ui_->ComboBoxTarefaDetalheBancoPathSgdb->addItem(ParaQString(l.banco_path_sgdb));
        ui_->EditTarefaDetalheBancoHost->setText(ParaQString(l.banco_host));
        ui_->EditTarefaDetalheBancoPort->setValue(l.banco_porta);
        ui_->EditTarefaDetalheBancoLogin->setText(ParaQString(l.banco_login));
        senhaGravada_ = l.banco_senha;
        // The field is told only whether a password exists; the text itself stays in
        // senhaGravada_, and Senha() works out the one to use from both.
        MostraSenhaGravada(ui_->EditTarefaDetalheBancoSenha, !l.banco_senha.empty());
        ui_->CheckBoxTarefaDetalheBancoTodos->setChecked(l.banco_backup_todos == "S");
        // Runs before the database and schema are filled in, because it clears a Firebird folder
        // that is not found here and other texts that do not fit the box. Called after them, it
        // could empty a stored field just by opening the row.
        RegraTodos();
        ui_->EditTarefaDetalheBancoBanco->setText(ParaQString(l.banco_banco));
        ui_->EditTarefaDetalheBancoSchema->setText(ParaQString(l.banco_schema));
        ui_->CheckBoxTarefaDetalheBancoTeste->setChecked(l.banco_teste_restore == "S");
    };
    r.verifica = [this](char, int) { return Verifica(Uso::Gravar); };
    r.grava = [this](char modo, int k) {
        // Mode 'I' appends an empty row with id -1 and points k at it, so with three rows already
        // listed k becomes 3. Otherwise k is the row being changed, which keeps its id.
        if (modo == 'I') {
            LinhaOrigemBanco nova;
            nova.id_tarefa_origem_b = -1;
            copia_->origensBanco.push_back(nova);
            k = static_cast<int>(copia_->origensBanco.size()) - 1;
        }
        // Taken only after the push_back above, which may move the rows in memory and leave an
        // earlier reference dangling.
        LinhaOrigemBanco& l = copia_->origensBanco[static_cast<size_t>(k)];
        const int sgbd = ui_->ComboBoxTarefaDetalheBancoTipo->currentIndex();
        const bool todos = ui_->CheckBoxTarefaDetalheBancoTodos->isChecked();
        l.id_tarefa = copia_->tarefa.id_tarefa;
        l.banco_sgbd = sgbd;
        l.banco_path_sgdb = ParaString(ui_->ComboBoxTarefaDetalheBancoPathSgdb->currentText());
        l.banco_host = ParaString(ui_->EditTarefaDetalheBancoHost->text());
        l.banco_porta = ui_->EditTarefaDetalheBancoPort->value();
        l.banco_login = ParaString(ui_->EditTarefaDetalheBancoLogin->text());
        l.banco_senha = Senha();
        const std::string campo = ParaString(ui_->EditTarefaDetalheBancoBanco->text());
        // A Firebird folder is stored without its closing "/"; names are stored without blanks around them.
        l.banco_banco = sgbd == kFirebird && todos ? SemBarraFinal(Trim(campo)) : NomesDeBancos(campo);
        l.banco_schema = ParaString(ui_->EditTarefaDetalheBancoSchema->text());
        l.banco_teste_restore = ui_->CheckBoxTarefaDetalheBancoTeste->isChecked() ? "S" : "N";
        l.banco_backup_todos = todos ? "S" : "N";
        // A backup of all databases needs no names and no schema, so leftovers are not stored.
        // Firebird keeps banco_banco, which then holds the folder.
        if (todos) {
            if (sgbd != kFirebird) l.banco_banco.clear();
            l.banco_schema.clear();
        }
    };
    r.exclui = [this](int k) { copia_->origensBanco.erase(copia_->origensBanco.begin() + k); };
    editor_ = new EditorItens(c, r, this);
    modelo_ = editor_->Modelo();
    // activated and clicked fire for the user's actions only, not for setCurrentIndex or
    // setChecked. So limpa and preenche can set the widgets freely and call the rules themselves
    // at the right moment.
    connect(ui_->ComboBoxTarefaDetalheBancoTipo, &QComboBox::activated, this, &PaginaOrigensBanco::RegraSgbd);
    connect(ui_->CheckBoxTarefaDetalheBancoTodos, &QCheckBox::clicked, this, &PaginaOrigensBanco::RegraTodos);
    connect(ui_->SpeedButtonOrigensBancoPath, &QAbstractButton::clicked, this, &PaginaOrigensBanco::ProcuraFerramenta);
    connect(ui_->SpeedButtonTarefaDetalheBancoBanco, &QAbstractButton::clicked, this, &PaginaOrigensBanco::Escolhe);
    connect(ui_->SpeedButtonOrigensBancoTestar, &QAbstractButton::clicked, this, &PaginaOrigensBanco::Testa);
}

PaginaOrigensBanco::~PaginaOrigensBanco() = default;

// Keeps the address, not a copy: the task must outlive its use here, and saved rows go straight
// into it.
void PaginaOrigensBanco::Mostra(DadosTarefa& copia) {
    copia_ = &copia;
    editor_->Lista();
}

bool PaginaOrigensBanco::Editando() const { return editor_->Editando(); }

std::string PaginaOrigensBanco::Senha() const { return SenhaDaLinha(ui_->EditTarefaDetalheBancoSenha, senhaGravada_); }

// Resets the panel for the engine in the type box: defaults, tool proposals, labels and which
// fields can be used. The names, the schema and both check boxes are always reset, so callers
// restore a row's own values afterwards.
void PaginaOrigensBanco::RegraSgbd() {
    Ui::PaginaOrigensBanco& u = *ui_;
    const int sgbd = u.ComboBoxTarefaDetalheBancoTipo->currentIndex();
    u.LabelBanco->setText("Banco");
    u.ComboBoxTarefaDetalheBancoPathSgdb->clear();
    std::vector<std::string> caminhos;
    if (sgbd < 0) {
        for (QLineEdit* e : {u.EditTarefaDetalheBancoHost, u.EditTarefaDetalheBancoLogin, u.EditTarefaDetalheBancoSenha,
                             u.EditTarefaDetalheBancoBanco, u.EditTarefaDetalheBancoSchema})
            e->clear();
        u.EditTarefaDetalheBancoPort->setValue(0);
    } else {
        struct Padrao {
            int porta;
            const char* login;
        };
        // Indexed by engine: 2 gives port 3306 and login "root". SQL Server has port 0, which
        // Verifica accepts for that engine alone.
        const Padrao padroes[] = {{3050, "sysdba"}, {5432, "postgres"}, {3306, "root"}, {0, "sa"}};
        u.EditTarefaDetalheBancoPort->setValue(padroes[sgbd].porta);
        u.EditTarefaDetalheBancoLogin->setText(padroes[sgbd].login);
        u.EditTarefaDetalheBancoSenha->setText(sgbd == kFirebird ? ParaQString(senhaFirebird_) : QString());
        // The stored password belonged to the row's former settings; dropping it keeps Senha()
        // from bringing it back for the newly picked engine.
        senhaGravada_.clear();
        u.LabelHost->setText(sgbd == kSQLServer ? "Host (ex.: 127.0.0.1\\SQLEXPRESS)" : kHostExemplo);
        if (sgbd == kSQLServer) u.EditTarefaDetalheBancoHost->setText("127.0.0.1\\SQLEXPRESS");
        u.EditTarefaDetalheBancoSchema->clear();
        // A failed search for the tools is reported but does not stop the reset. The path box then
        // stays empty, and Verifica asks for the path until one is chosen.
        try {
            caminhos = propostas(sgbd);
        } catch (const std::exception& e) {
            DialogosAtuais().Erro(window(), "Form_Tarefa", kTituloErroInesperado, e.what(), false);
        }
        // Fills in the local machine only when the host is empty, so an address already there is
        // not overwritten.
        if (u.EditTarefaDetalheBancoHost->text().isEmpty()) u.EditTarefaDetalheBancoHost->setText("127.0.0.1");
    }
    for (const std::string& c : caminhos) u.ComboBoxTarefaDetalheBancoPathSgdb->addItem(ParaQString(c));
    if (u.ComboBoxTarefaDetalheBancoPathSgdb->count() > 0) u.ComboBoxTarefaDetalheBancoPathSgdb->setCurrentIndex(0);
    // Unticking in code emits no clicked, so RegraTodos does not run; the labels and enabled
    // states set in this method have to match the unticked boxes.
    u.CheckBoxTarefaDetalheBancoTodos->setChecked(false);
    u.CheckBoxTarefaDetalheBancoTeste->setChecked(false);
    const bool escolhido = sgbd >= 0;
    u.CheckBoxTarefaDetalheBancoTeste->setEnabled(sgbd == kFirebird);
    u.SpeedButtonTarefaDetalheBancoBanco->setEnabled(true);
    u.EditTarefaDetalheBancoSchema->setEnabled(sgbd == kPostgreSQL);
    for (QWidget* w : std::initializer_list<QWidget*>{u.EditTarefaDetalheBancoHost, u.EditTarefaDetalheBancoPort,
                                                      u.EditTarefaDetalheBancoLogin, u.EditTarefaDetalheBancoSenha})
        w->setEnabled(escolhido);
    u.EditTarefaDetalheBancoBanco->setEnabled(escolhido);
    u.EditTarefaDetalheBancoBanco->clear();
    u.LabelOrigensBancoInfo->clear();
    u.LabelPath->setText("Path (executável de backup do sgbd)");
}

// Adapts the panel to the "all databases" box. For Firebird the database field then means a folder
// and stays usable; for the other engines it is emptied and disabled. The schema is open only for
// PostgreSQL with the box unticked.
void PaginaOrigensBanco::RegraTodos() {
    Ui::PaginaOrigensBanco& u = *ui_;
    const int sgbd = u.ComboBoxTarefaDetalheBancoTipo->currentIndex();
    const bool todos = u.CheckBoxTarefaDetalheBancoTodos->isChecked();
    const bool firebird = sgbd == kFirebird;
    u.EditTarefaDetalheBancoBanco->setEnabled(!todos || firebird);
    u.SpeedButtonTarefaDetalheBancoBanco->setEnabled(!todos || firebird);
    u.EditTarefaDetalheBancoSchema->setEnabled(sgbd == kPostgreSQL && !todos);
    // Read before anything below changes the field, since the decisions rest on what it held when
    // the box was clicked.
    const std::string campo = ParaString(u.EditTarefaDetalheBancoBanco->text());
    const bool arquivoFdb = ExtensaoDeBanco(campo, {".FDB"});
    if (todos) {
        u.EditTarefaDetalheBancoSchema->clear();
        if (!firebird) {
            u.EditTarefaDetalheBancoBanco->clear();
            u.LabelBanco->setText("Banco");
            u.LabelOrigensBancoInfo->clear();
        } else {
            u.LabelBanco->setText("Diretório");
            u.LabelOrigensBancoInfo->setText(
                "Serão copiados somente os bancos do diretório informado, os subdiretórios serão ignorados.");
            u.EditTarefaDetalheBancoHost->setText("127.0.0.1");
            // Ticking the box with "/dados/loja.fdb" in the field puts that file's folder there.
            // Other text stays only if it is an existing folder.
            if (arquivoFdb)
                u.EditTarefaDetalheBancoBanco->setText(ParaQString(PastaDoCaminho(campo)));
            else if (!PastaExiste(campo))
                u.EditTarefaDetalheBancoBanco->clear();
        }
    } else {
        // Going back to single databases, a text that does not end in .FDB is dropped, so a folder
        // is not left standing as a database name.
        if (firebird && !arquivoFdb) u.EditTarefaDetalheBancoBanco->clear();
        u.LabelOrigensBancoInfo->clear();
        u.LabelBanco->setText("Banco");
    }
    // A Firebird folder source always uses the local server.
    u.EditTarefaDetalheBancoHost->setEnabled(sgbd >= 0 && !(firebird && todos));
}

// Returns the first refusal found, or an empty text. Saving, testing and choosing share the
// connection checks and differ only in whether a database must be given.
std::string PaginaOrigensBanco::Verifica(Uso uso) const {
    const Ui::PaginaOrigensBanco& u = *ui_;
    const int sgbd = u.ComboBoxTarefaDetalheBancoTipo->currentIndex();
    const std::string host = ParaString(u.EditTarefaDetalheBancoHost->text());
    if (sgbd < 0) return "Informe o Sgbd!";
    if (u.ComboBoxTarefaDetalheBancoPathSgdb->currentText().isEmpty()) return "Informe o Path!";
    if (host.empty()) return "Informe o Host!";
    // SQL Server may go without a port, and MySQL without a login or a password; the other engines
    // need all three.
    if (u.EditTarefaDetalheBancoPort->value() == 0 && sgbd != kSQLServer) return "Informe a Porta!";
    if (u.EditTarefaDetalheBancoLogin->text().isEmpty() && sgbd != kMySQL) return "Informe o Login!";
    if (Senha().empty() && sgbd != kMySQL) return "Informe a Senha!";
    const bool todos = u.CheckBoxTarefaDetalheBancoTodos->isChecked();
    const bool semBanco = Nomes(ParaString(u.EditTarefaDetalheBancoBanco->text())).empty();
    // When saving, only "all databases" on a server engine may leave the field empty. MySQL with
    // the box ticked passes, while Firebird with it ticked is asked for the folder.
    if (uso == Uso::Gravar && semBanco && !(todos && sgbd != kFirebird))
        return todos ? "Informe o Diretório!" : "Informe o Banco!";
    // Testing all databases needs no name here; for Firebird, the job in Testa checks the folder.
    // Choosing has no such check, as the name is what the user is about to pick.
    if (uso == Uso::Testar && semBanco && !todos) return "Informe o Banco!";
    if (host.find_first_of("/: ") != std::string::npos) return "Host incorreto! Utilize apenas o nome ou o IP do servidor.";
    return "";
}

void PaginaOrigensBanco::ProcuraFerramenta() {
    const int sgbd = ui_->ComboBoxTarefaDetalheBancoTipo->currentIndex();
    if (sgbd < 0) return;
    // In the order of the engine numbers, so the index of the type box picks the program.
    const char* programas[] = {"gbak", "pg_dump", "mysqldump", "sqlcmd"};
    const QString programa = programas[sgbd];
    // The filter is the bare program name, so the dialog offers only files called exactly that,
    // such as "pg_dump".
    const std::vector<std::string> escolhido =
        escolheArquivos("Executável " + programa + " (" + programa + ")", false);
    if (escolhido.empty() || !ArquivoExiste(escolhido.front())) return;
    // The chosen program replaces all proposals; the first item added to an empty box becomes the
    // current one, which is the path that Verifica and grava read.
    ui_->ComboBoxTarefaDetalheBancoPathSgdb->clear();
    ui_->ComboBoxTarefaDetalheBancoPathSgdb->addItem(ParaQString(escolhido.front()));
}

// Fills the database field from a dialog. Firebird picks files, or a folder when all databases are
// wanted, with no connection; the other engines are asked for their list in the background and the
// user ticks names in it.
void PaginaOrigensBanco::Escolhe() {
    Ui::PaginaOrigensBanco& u = *ui_;
    const int sgbd = u.ComboBoxTarefaDetalheBancoTipo->currentIndex();
    if (sgbd < 0) {
        DialogosAtuais().Mensagem(window(), "Informe o Sgbd!");
        return;
    }
    if (sgbd == kFirebird) {
        if (u.CheckBoxTarefaDetalheBancoTodos->isChecked()) {
            const QString pasta = escolhePasta ? escolhePasta() : QString();
            // The field changes only for an existing folder, so a cancelled dialog keeps what was
            // there.
            if (!pasta.isEmpty() && PastaExiste(ParaString(pasta))) u.EditTarefaDetalheBancoBanco->setText(pasta);
            return;
        }
        const std::vector<std::string> arquivos =
            escolheArquivos("Banco de dados Firebird (*.fdb *.gdb *.ib *.FDB *.GDB *.IB)", true);
        if (arquivos.empty()) return;  // cancelled: the field keeps what was typed
        std::string juntos;
        for (const std::string& a : arquivos) {
            // The names are stored joined by ",": a name holding one would come back as two.
            if (a.find(',') != std::string::npos) {
                // One such name refuses the whole selection, and the field keeps its former text.
                DialogosAtuais().Mensagem(window(), "O arquivo \"" + a +
                                                        "\" tem vírgula no nome e não pode ser usado. Renomeie-o.");
                return;
            }
            juntos += (juntos.empty() ? "" : ",") + a;
        }
        u.EditTarefaDetalheBancoBanco->setText(ParaQString(juntos));
        return;
    }
    const std::string recusa = Verifica(Uso::Escolher);
    if (!recusa.empty()) {
        DialogosAtuais().Mensagem(window(), recusa);
        return;
    }
    struct Lista {
        std::vector<std::string> bancos;
        std::string erro;
    };
    // The fields are read into locals here because widgets may be used only from the window's
    // thread; the job captures these copies and not the page.
    const std::string ferramenta = ParaString(u.ComboBoxTarefaDetalheBancoPathSgdb->currentText());
    const std::string host = ParaString(u.EditTarefaDetalheBancoHost->text());
    const int porta = u.EditTarefaDetalheBancoPort->value();
    const std::string login = ParaString(u.EditTarefaDetalheBancoLogin->text());
    const std::string senha = Senha();
    // Kept as they were when the request started, to be ticked in the picker once the list
    // arrives.
    const std::vector<std::string> digitados = Nomes(ParaString(u.EditTarefaDetalheBancoBanco->text()));
    contexto_.aguarde->Mostra("Aguarde. . .");
    EmSegundoPlano<Lista>(this, [sgbd, ferramenta, host, porta, login, senha] {
        Lista l;
        try {
            l.bancos = ListaDoServidor(sgbd, ferramenta, host, porta, login, senha, l.erro);
        } catch (const std::exception& e) {
            // The leading \x01 marks an exception, as opposed to an error reported by the listing
            // itself. The handler below looks at that first character to pick the wording and cuts
            // it off with substr(1).
            l.erro = std::string("\x01") + e.what();
        }
        return l;
    }, [this, digitados](Lista l) {
        // Hidden before any message or picker opens, on the failed path as well as the good one.
        contexto_.aguarde->Esconde();
        if (!l.erro.empty()) {
            DialogosAtuais().Mensagem(window(), l.erro[0] == '\x01'
                                                    ? "Falha na conexão!\nDetalhes do erro: " + l.erro.substr(1)
                                                    : "Erro de conexão: " + l.erro);
            return;
        }
        const std::string escolhidos = escolheBancos(l.bancos, digitados);
        // A cancelled picker leaves the field as it was typed.
        if (!escolhidos.empty()) ui_->EditTarefaDetalheBancoBanco->setText(ParaQString(escolhidos));
    }, AoSair::Abandona);
}

// Tries the settings in the panel without saving them. Server engines are asked for their list of
// databases and the typed names are looked up in it; Firebird files are opened one by one through
// the client library. The job only collects texts, which are shown when it is done.
void PaginaOrigensBanco::Testa() {
    const std::string recusa = Verifica(Uso::Testar);
    if (!recusa.empty()) {
        DialogosAtuais().Mensagem(window(), recusa);
        return;
    }
    const Ui::PaginaOrigensBanco& u = *ui_;
    const int sgbd = u.ComboBoxTarefaDetalheBancoTipo->currentIndex();
    const bool todos = u.CheckBoxTarefaDetalheBancoTodos->isChecked();
    const std::string ferramenta = ParaString(u.ComboBoxTarefaDetalheBancoPathSgdb->currentText());
    const std::string host = ParaString(u.EditTarefaDetalheBancoHost->text());
    const int porta = u.EditTarefaDetalheBancoPort->value();
    const std::string login = ParaString(u.EditTarefaDetalheBancoLogin->text());
    const std::string senha = Senha();
    const std::string campo = ParaString(u.EditTarefaDetalheBancoBanco->text());
    // Found from the program folder and the chosen tool before the job starts, so the job needs no
    // access to contexto_.
    const std::string biblioteca = BibliotecaFirebird(contexto_.pastaPrograma, ferramenta);
    contexto_.aguarde->Mostra("Aguarde. . .");
    EmSegundoPlano<std::vector<std::string>>(this, [sgbd, todos, ferramenta, host, porta, login, senha, campo,
                                                    biblioteca] {
        std::vector<std::string> m;
        try {
            if (sgbd != kFirebird) {
                std::string erro;
                const std::vector<std::string> bancos = ListaDoServidor(sgbd, ferramenta, host, porta, login, senha, erro);
                // The early returns spell out the vector type because the lambda's return type is
                // deduced and must be the same at each return.
                if (!erro.empty()) return std::vector<std::string>{"Erro de conexão: " + erro};
                if (bancos.empty()) return std::vector<std::string>{"Nenhum banco encontrado!."};
                // With "loja,rh" typed and a server listing "Loja" and "vendas", loja is found
                // without regard to case and rh gets a message. With all databases wanted, a list
                // that is not empty is enough.
                if (!todos)
                    for (const std::string& nome : Nomes(campo)) {
                        bool achado = false;
                        for (const std::string& b : bancos) achado = achado || IgualSemCaixa(b, nome);
                        if (!achado) m.push_back("Banco \" " + nome + "\" não encontrado.");
                    }
                // Success is reported only when no name was missing, so it never appears beside a
                // "não encontrado" message.
                if (m.empty()) m.push_back("Sucesso no teste!");
                return m;
            }
            std::vector<std::string> bancos = todos ? std::vector<std::string>{} : Nomes(campo);
            if (todos) {
                if (!PastaExiste(campo)) return std::vector<std::string>{"Diretório não encontrado!"};
                std::vector<std::string> arquivos;
                // Looks at the folder itself and not below it, which agrees with the note
                // RegraTodos shows about subfolders.
                for (const auto& e : std::filesystem::directory_iterator(campo))
                    if (e.is_regular_file() && ExtensaoDeBanco(e.path().string(), {".FDB", ".GDB", ".IB"}))
                        arquivos.push_back(e.path().string());
                if (arquivos.empty()) return std::vector<std::string>{"Nenhum banco FirebirdSQL encontrado no diretório!"};
                // One database stands for the folder: the first one the directory listing gives,
                // in no fixed order. The success message therefore carries no name.
                bancos = {arquivos.front()};
            }
            for (const std::string& banco : bancos) {
                // Each database gets its own connection and its own message, and a failed one does
                // not stop the rest. A library that did not load is told apart from a refused
                // connection, with or without error text.
                const ResultadoFirebird r = ConectaFirebird(biblioteca, host, porta, login, senha, banco);
                if (!r.carregou)
                    m.push_back("Não foi possível carregar a biblioteca \"" + biblioteca + "\" Detalhes do Erro: \"" +
                                r.erro + "\".");
                else if (r.conectou)
                    m.push_back(todos ? "Conectado com Sucesso!" : "Banco \"" + banco + "\" conectado com Sucesso!");
                else if (!r.erro.empty())
                    m.push_back("Falha na conexão!\nDetalhes do erro: " + r.erro);
                else
                    m.push_back("Falha na conexão com o banco \"" + banco + "\"!");
            }
        } catch (const std::exception& e) {
            // Catches what the listing, the folder scan or the connection throws, and adds it
            // after the messages already collected.
            m.push_back(std::string("Falha na conexão!\nDetalhes do erro: ") + e.what());
        }
        return m;
    }, [this](std::vector<std::string> mensagens) {
        contexto_.aguarde->Esconde();
        // Shown one after the other, in the order the databases were tried.
        for (const std::string& m : mensagens) DialogosAtuais().Mensagem(window(), m);
    }, AoSair::Abandona);
}

}  // namespace zel
