/*
 * Browses the folders of an FTP server and returns the chosen path in diretorio. The first show
 * leads to Conecta, which connects and lists the root on a worker; ListaDiretorios later lists
 * other folders the same way. Each worker fills a Listagem, and the function that receives it
 * updates the widgets through Mostra. Clicks set selecao_, which "Ok" copies to the result. All
 * steps share one client, so no listing, disconnection or "Ok" goes ahead while Ocupado holds.
 */
#include "config_app/form_selecionar_diretorio_ftp.h"

#include <QListWidget>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "config_app/ftp_editor.h"
#include "shared/caminhos.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/item_views.h"
#include "shared_qt/painel_aguarde.h"
#include "shared_qt/qt_text.h"
#include "ui_form_selecionar_diretorio_ftp.h"

namespace zel {

namespace {

// The path that a double-click asks the server for: the full path of an entry, or ".." on the
// parent row.
constexpr int kPapelTag = Qt::UserRole;
constexpr int kPapelTipo = Qt::UserRole + 1;  // "..", "folder" or "file"

}  // namespace

// What a worker brings back to the window. When conectou is true and erro is not empty, the
// connection worked but the listing failed.
struct TForm_SelecionarDiretorioFtp::Listagem {
    bool conectou = false;
    bool conexao = false;     // the failure was the connection
    bool inesperado = false;  // something else than the server failed while connecting
    std::string erro;
    std::string pasta;  // the folder listed
    std::vector<EntradaFtp> entradas;
};

TForm_SelecionarDiretorioFtp::TForm_SelecionarDiretorioFtp(QWidget* pai, const std::string& host, int port,
                                                           bool passive, const std::string& login,
                                                           const std::string& password, bool listararquivos,
                                                           const ProxyFtp& proxy)
    : QDialog(pai), servidor(host), porta(port), passivo(passive), usuario(login), senha(password),
      mostrar_arquivos(listararquivos), ui_(std::make_unique<Ui::TForm_SelecionarDiretorioFtp>()),
      cliente_(std::make_shared<ClienteFtp>()) {
    ui_->setupUi(this);
    // The panel covers the list only: "Cancelar" stays reachable while the server is asked.
    aguarde_ = new PainelAguarde(ui_->ListBoxDiretorios);
    cliente_->Configura(ConfiguracaoFtpEditor(servidor, porta, usuario, senha, passivo, proxy));
    ui_->ListBoxDiretorios->setIconSize(QSize(24, 24));
    connect(ui_->ListBoxDiretorios, &QListWidget::itemClicked, this, &TForm_SelecionarDiretorioFtp::Clique);
    // Covers selection by keyboard, which emits no itemClicked. The item is null when the list
    // loses its current row, as when it is cleared.
    connect(ui_->ListBoxDiretorios, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item) { if (item) Clique(item); });
    connect(ui_->ListBoxDiretorios, &QListWidget::itemDoubleClicked, this,
            &TForm_SelecionarDiretorioFtp::DuploClique);
    AtivaComEnter(ui_->ListBoxDiretorios, [this](const QModelIndex& indice) {
        DuploClique(ui_->ListBoxDiretorios->item(indice.row()));
    });
    connect(ui_->SpeedButtonOk, &QAbstractButton::clicked, this, &TForm_SelecionarDiretorioFtp::SpeedButtonOkClick);
    connect(ui_->SpeedButtonCancelar, &QAbstractButton::clicked, this,
            &TForm_SelecionarDiretorioFtp::SpeedButtonCancelarClick);
}

TForm_SelecionarDiretorioFtp::~TForm_SelecionarDiretorioFtp() = default;

void TForm_SelecionarDiretorioFtp::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // A window hidden and shown again must not connect a second time.
    if (mostrado_) return;
    mostrado_ = true;
    // Runs from the event loop, after this show event has been handled, so a failure message does
    // not come up in the middle of showing the window.
    QTimer::singleShot(0, this, &TForm_SelecionarDiretorioFtp::Conecta);
}

namespace {

// The current folder's entries, in the server's order.
void ListaPasta(ClienteFtp& cliente, const std::string& pasta, std::vector<EntradaFtp>& entradas, std::string& atual) {
    // The folder is asked for last because the path sent may be relative: ".." sent from
    // "/site/img" comes back as "/site", the form Mostra needs to build full paths.
    cliente.MudaPasta(pasta);
    entradas = cliente.Lista().entradas;
    atual = cliente.PastaAtual();
}

}  // namespace

void TForm_SelecionarDiretorioFtp::Conecta() {
    ++trabalhos_;
    ui_->LabelStatus->setText("Status: Estabelecendo conexão.");
    aguarde_->Mostra("Aguarde. . .");
    std::shared_ptr<ClienteFtp> cliente = cliente_;
    // The worker gets its own copies of the client pointer and of conecta, so it reads no member
    // of a window that may be closed meanwhile.
    EmSegundoPlano<Listagem>(this, [cliente, conecta = conecta] {
        Listagem l;
        try {
            conecta(*cliente);
            l.conectou = true;
        } catch (const ErroFtp& e) {
            // A failure of the FTP connection ends in a plain message, any other exception in the
            // error dialog. Both return before the listing, which needs a connection.
            l.conexao = true;
            l.erro = e.what();
            return l;
        } catch (const std::exception& e) {
            l.inesperado = true;
            l.erro = e.what();
            return l;
        }
        // A failure here leaves conectou true: the client counts as connected, and Mostra reports
        // the error.
        try {
            ListaPasta(*cliente, "/", l.entradas, l.pasta);
        } catch (const std::exception& e) {
            l.erro = e.what();
        }
        return l;
    }, [this](Listagem l) {
        conectado_ = l.conectou;
        // Comes before any message, so that the panel is gone and the work is counted as done
        // while the message is open.
        Termina();
        if (l.conexao) {
            ui_->LabelStatus->setText("Status: Erro ao conectar-se ao FTP.");
            DialogosAtuais().Mensagem(this, "Erro ao conectar-se ao FTP!\n" + l.erro);
            return;
        }
        if (l.inesperado) {
            ui_->LabelStatus->setText("Status: Erro inesperado.");
            DialogosAtuais().Erro(this, "Form_SelecionarDiretorioFtp", kTituloErroInesperado, l.erro, true);
            return;
        }
        ui_->LabelStatus->setText("Status: Conectado.");
        Mostra(l);
    }, AoSair::Abandona);
}

void TForm_SelecionarDiretorioFtp::ListaDiretorios(const std::string& pasta) {
    // One client, one work at a time: a click that comes while the server is asked starts nothing.
    if (Ocupado()) return;
    if (!conectado_) {
        ui_->LabelStatus->setText("Status: Não conectado.");
        DialogosAtuais().Mensagem(this, "Não conectado ao FTP! Tente novamente.");
        return;
    }
    ++trabalhos_;
    ui_->LabelStatus->setText("Status: Listando diretórios.");
    aguarde_->Mostra("Listando diretórios.");
    std::shared_ptr<ClienteFtp> cliente = cliente_;
    EmSegundoPlano<Listagem>(this, [cliente, pasta] {
        Listagem l;
        try {
            ListaPasta(*cliente, pasta, l.entradas, l.pasta);
        } catch (const std::exception& e) {
            l.erro = e.what();
        }
        return l;
    }, [this](Listagem l) {
        Termina();
        Mostra(l);
    }, AoSair::Abandona);
}

void TForm_SelecionarDiretorioFtp::Mostra(const Listagem& l) {
    // Returns before touching the list, so after a failed listing the previous folder, its rows
    // and the selection are still usable.
    if (!l.erro.empty()) {
        ui_->LabelStatus->setText("Status: Erro.");
        DialogosAtuais().Mensagem(this, "Erro ao listar diretórios do FTP!\n" + l.erro);
        return;
    }
    QListWidget* lista = ui_->ListBoxDiretorios;
    lista->clear();
    // A choice belongs to the folder it was made in; after entering another one, "Ok" needs a new
    // click.
    selecao_.clear();
    auto adiciona = [this, lista](const std::string& texto, const std::string& tag, const char* tipo,
                                  QStyle::StandardPixmap icone) {
        auto* item = new QListWidgetItem(style()->standardIcon(icone), ParaQString(texto), lista);
        item->setData(kPapelTag, ParaQString(tag));
        item->setData(kPapelTipo, QString(tipo));
    };
    // The root has no parent to go up to.
    if (l.pasta != "/") adiciona("..", "..", "..", QStyle::SP_FileDialogToParent);
    // Gives the folder exactly one final slash: "/site" becomes "/site/", and the root's "//"
    // becomes "/". An entry "img" is then tagged "/site/img".
    const std::string prefixo = SemBarrasDuplas(l.pasta + "/");
    // Two passes put the folders ahead of the files, each group in the server's order.
    for (const EntradaFtp& e : l.entradas)
        if (e.tipo == TipoEntradaFtp::Pasta) adiciona(e.nome, prefixo + e.nome, "folder", QStyle::SP_DirIcon);
    if (mostrar_arquivos)
        for (const EntradaFtp& e : l.entradas)
            if (e.tipo == TipoEntradaFtp::Arquivo) adiciona(e.nome, prefixo + e.nome, "file", QStyle::SP_FileIcon);
    ui_->LabelTopo->setText(ParaQString(prefixo));
    ui_->LabelStatus->setText("Status: Pronto.");
    pastaAtual_ = prefixo;
}

// Turns a row into a selection. Inside "/site/", the folder "img" gives "/site/img/" and the file
// "a.txt" gives "/site/a.txt", so a final slash marks a folder. The ".." row selects the current
// folder, "/site/", not its parent; only a double-click goes up.
void TForm_SelecionarDiretorioFtp::Clique(QListWidgetItem* item) {
    const std::string tipo = ParaString(item->data(kPapelTipo).toString());
    const std::string tag = ParaString(item->data(kPapelTag).toString());
    if (tipo == "..")
        selecao_ = pastaAtual_;
    else
        selecao_ = SemBarrasDuplas(tipo == "file" ? tag : tag + "/");
    ui_->LabelTopo->setText(ParaQString(selecao_));
}

void TForm_SelecionarDiretorioFtp::DuploClique(QListWidgetItem* item) {
    // Enter can arrive with no row behind it, which gives a null item; a file cannot be entered.
    if (!item || item->data(kPapelTipo).toString() == "file") return;
    ListaDiretorios(ParaString(item->data(kPapelTag).toString()));
}

// Pairs with the increment and the panel shown by Conecta and ListaDiretorios; each of their
// workers calls it once on return.
void TForm_SelecionarDiretorioFtp::Termina() {
    --trabalhos_;
    aguarde_->Esconde();
}

void TForm_SelecionarDiretorioFtp::Desconecta() {
    if (!conectado_ || Ocupado()) return;
    // Cleared before the worker starts, so a second call sends nothing and ListaDiretorios refuses
    // to use a client that is leaving.
    conectado_ = false;
    // QUIT may wait for a slow server: it goes on a worker that keeps the client alive.
    EmSegundoPlano<int>(this, [cliente = cliente_] {
        cliente->Desconecta();
        return 0;
    }, [](int) {}, AoSair::Abandona);
}

void TForm_SelecionarDiretorioFtp::SpeedButtonOkClick() {
    // Ignored during a listing, because the selection is about to be replaced by the folder that
    // arrives.
    if (Ocupado()) return;
    if (selecao_.empty()) {
        DialogosAtuais().Mensagem(this, "Selecione um diretório!");
        return;
    }
    Desconecta();
    diretorio = selecao_;
    accept();
}

void TForm_SelecionarDiretorioFtp::SpeedButtonCancelarClick() { reject(); }

// The cancel button, Esc and the window's close all pass through here, so each of them leaves
// diretorio empty.
void TForm_SelecionarDiretorioFtp::reject() {
    // While the server is asked the client stays with the work, which drops it at its end.
    Desconecta();
    diretorio.clear();
    QDialog::reject();
}

}  // namespace zel
