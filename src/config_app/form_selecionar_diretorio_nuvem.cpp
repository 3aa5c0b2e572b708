/*
 * Shows one cloud account's folders in a list and turns the chosen line into Diretorio and
 * folderId. The first showing asks for the root; from then on a click only chooses a line, while a
 * double click or Enter sends its path and id to ListaDiretorios. The answer comes back from the
 * worker to Mostra, which refills the list and updates abertas_, or to Falha, which empties the
 * list. escolhida_ and escolheu_ hold the current choice, and nothing reaches the public result
 * before Ok. listando_ admits one listing at a time and also blocks Ok.
 */
#include "config_app/form_selecionar_diretorio_nuvem.h"

#include <QListWidget>
#include <QStyle>
#include <QTimer>

#include "config_app/pagina_destinos_conta.h"
#include "config_app/provedor_da_conta.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/item_views.h"
#include "shared_qt/painel_aguarde.h"
#include "shared_qt/qt_text.h"
#include "ui_form_selecionar_diretorio_nuvem.h"

namespace zel {

namespace {

// The data roles under which each line keeps its folder, so that a click or a double click reads
// path and id from the line and never from its text.
constexpr int kPapelCaminho = Qt::UserRole;
constexpr int kPapelId = Qt::UserRole + 1;
constexpr int kPapelVoltar = Qt::UserRole + 2;

struct Seletor {
    const char* janela;
    const char* titulo;
};

// Throws for a cloud without a folder picker. The constructor calls it, so in that case no window
// comes into being.
Seletor SeletorDe(Nuvem nuvem) {
    switch (nuvem) {
        case Nuvem::Dropbox: return {"TForm_SelecionarDiretorioDropbox", "Dropbox - Selecionar Diretório"};
        case Nuvem::GoogleDrive: return {"TForm_SelecionarDiretorioGDrive", "Google Drive - Selecionar Diretório"};
        case Nuvem::OneDrive: return {"TForm_SelecionarDiretorioOneDrive", "OneDrive - Selecionar Diretório"};
        default: throw std::invalid_argument("nuvem sem pastas");
    }
}

}  // namespace

// abertas_ starts with the root, path "/" and empty id, and Mostra never removes that last entry,
// so front() and back() are valid at any time.
TForm_SelecionarDiretorioNuvem::TForm_SelecionarDiretorioNuvem(TDMConexao& modulo, const AjustesInstalacao& ajustes,
                                                               const std::string& pastaPrograma, Nuvem nuvem,
                                                               int idConta, QWidget* pai, const FabricaNuvem* fabrica)
    : QDialog(pai), ui_(std::make_unique<Ui::TForm_SelecionarDiretorioNuvem>()),
      conta_(std::make_shared<ProvedorDaConta>(modulo, ajustes, pastaPrograma, nuvem, idConta, fabrica)),
      nuvem_(nuvem), abertas_{Pasta{"/", ""}} {
    ui_->setupUi(this);
    const Seletor s = SeletorDe(nuvem_);
    setObjectName(s.janela);
    setWindowTitle(s.titulo);
    // The panel covers the list only: "Cancelar" stays reachable while the cloud is asked.
    aguarde_ = new PainelAguarde(ui_->ListBoxDiretorios);
    ui_->ListBoxDiretorios->setIconSize(QSize(24, 24));
    EntradasNaLarguraDaLista(ui_->ListBoxDiretorios);
    DicaParaTextoCortado(ui_->ListBoxDiretorios);
    connect(ui_->ListBoxDiretorios, &QListWidget::itemClicked, this, &TForm_SelecionarDiretorioNuvem::Clique);
    // Moving through the list with the arrow keys chooses as a click does. The item is null when
    // no line is current, and the choice then stays as it was.
    connect(ui_->ListBoxDiretorios, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item) { if (item) Clique(item); });
    connect(ui_->ListBoxDiretorios, &QListWidget::itemDoubleClicked, this,
            &TForm_SelecionarDiretorioNuvem::DuploClique);
    AtivaComEnter(ui_->ListBoxDiretorios, [this](const QModelIndex& indice) {
        DuploClique(ui_->ListBoxDiretorios->item(indice.row()));
    });
    connect(ui_->SpeedButtonOk, &QAbstractButton::clicked, this, &TForm_SelecionarDiretorioNuvem::SpeedButtonOkClick);
    connect(ui_->SpeedButtonCancelar, &QAbstractButton::clicked, this,
            &TForm_SelecionarDiretorioNuvem::SpeedButtonCancelarClick);
    // Google Drive and OneDrive start with their root chosen; the Dropbox root is not offered.
    if (nuvem_ != Nuvem::Dropbox) Escolhe(abertas_.front());
}

TForm_SelecionarDiretorioNuvem::~TForm_SelecionarDiretorioNuvem() = default;

// A window hidden and shown again keeps its list. The zero timer lets the showing finish before
// the panel and the first listing start.
void TForm_SelecionarDiretorioNuvem::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (mostrado_) return;
    mostrado_ = true;
    QTimer::singleShot(0, this, [this] { ListaDiretorios("/", ""); });
}

struct TForm_SelecionarDiretorioNuvem::Resultado {
    ListagemPastas listagem;
    bool excecao = false;  // the account or the provider failed before an answer
};

void TForm_SelecionarDiretorioNuvem::ListaDiretorios(const std::string& caminho, const std::string& id) {
    if (listando_) return;
    listando_ = true;
    if (nuvem_ == Nuvem::Dropbox) ui_->LabelStatus->setText("Status: Listando diretórios.");
    aguarde_->Mostra("Aguarde. . .");
    const Pasta pasta{caminho, id};
    // The worker's function holds its own share of conta_ and does not touch the window, so the
    // account object lives on if the window is destroyed during the listing.
    EmSegundoPlano<Resultado>(
        this,
        [conta = conta_, id] {
            Resultado r;
            try {
                r.listagem = conta->Provedor().ListaPastas(id);
            } catch (const std::exception& e) {
                // An exception becomes an ordinary result, so the window still gets an answer,
                // takes the panel down and accepts the next listing.
                r.excecao = true;
                r.listagem.erro = e.what();
            }
            return r;
        },
        [this, pasta](Resultado r) {
            // Cleared before the outcome is shown, because Falha may open a message and the window
            // must not count as busy behind it.
            listando_ = false;
            aguarde_->Esconde();
            if (r.listagem.ok)
                Mostra(pasta, r.listagem);
            else
                Falha(r);
        },
        AoSair::Abandona);
}

// abertas_ is left alone, so the next listing that works is still placed relative to the last
// folder shown.
void TForm_SelecionarDiretorioNuvem::Falha(const Resultado& r) {
    const ListagemPastas& l = r.listagem;
    // An empty list; the folder chosen stays chosen.
    ui_->ListBoxDiretorios->clear();
    if (nuvem_ == Nuvem::Dropbox) {
        ui_->LabelStatus->setText("Status: Pronto.");
        DialogosAtuais().Mensagem(this, "Erro ao listar diretório!\n" + (l.naoEncontrada ? l.erro : "\n" + l.erro));
        return;
    }
    // An exception is tested before the cloud's own cases: Google Drive and OneDrive then show the
    // short status without its text, which is only given for a failure the provider itself
    // answered.
    if (r.excecao) {
        ui_->LabelStatus->setText("Status: Erro!");
    } else if (nuvem_ == Nuvem::OneDrive) {
        ui_->LabelStatus->setText(ParaQString("Status: Erro: " + l.erro));
    } else if (l.semPrograma) {
        ui_->LabelStatus->setText("Status: Erro ao carregar o executável zelbackupcloud!");
    } else {
        DialogosAtuais().Mensagem(this, (l.semMotivo ? "Erro desconhecido ao listar os diretórios\n\n"
                                                     : "Erro ao listar o diretório\n\n") +
                                            l.erro);
    }
}

void TForm_SelecionarDiretorioNuvem::Mostra(const Pasta& pasta, const ListagemPastas& l) {
    // The folders from the root down to the one listed: up one level, or one level further down.
    while (abertas_.size() > 1 && abertas_.back().caminho != pasta.caminho &&
           abertas_[abertas_.size() - 2].caminho == pasta.caminho)
        abertas_.pop_back();
    // With "/", "/A" and "/A/B" open, listing "/A" has just dropped "/A/B" and adds nothing here;
    // listing "/A/B/C" drops nothing and is added; listing "/A/B" again changes nothing.
    if (abertas_.back().caminho != pasta.caminho) abertas_.push_back(pasta);

    QListWidget* lista = ui_->ListBoxDiretorios;
    lista->clear();
    auto adiciona = [this, lista](const QString& texto, const Pasta& p, bool voltar) {
        auto* item = new QListWidgetItem(
            style()->standardIcon(voltar ? QStyle::SP_FileDialogToParent : QStyle::SP_DirIcon), texto, lista);
        item->setData(kPapelCaminho, ParaQString(p.caminho));
        item->setData(kPapelId, ParaQString(p.id));
        item->setData(kPapelVoltar, voltar);
    };
    // The parent comes from abertas_ with its id, since an id alone does not tell which folder
    // lies above it. The root gets no such line.
    if (abertas_.size() > 1) adiciona("..", abertas_[abertas_.size() - 2], true);
    // The root gives an empty prefix, so "Docs" becomes "/Docs" and not "//Docs"; inside "/Docs",
    // "2024" becomes "/Docs/2024".
    const std::string prefixo = pasta.caminho == "/" ? "" : pasta.caminho;
    for (const PastaNuvem& p : l.pastas) {
        // Dropbox names a folder by its path; the others by their id.
        const std::string caminho = nuvem_ == Nuvem::Dropbox ? p.referencia : prefixo + "/" + p.nome;
        adiciona(ParaQString(p.nome), Pasta{caminho, p.referencia}, false);
    }
    // The folder shown is the one chosen until a line is clicked (the Dropbox root is never chosen).
    if (nuvem_ == Nuvem::Dropbox && abertas_.size() == 1) {
        escolheu_ = false;
        Diretorio.clear();
        ui_->LabelTopo->setText("Selecione um diretório abaixo");
    } else {
        Escolhe(pasta);
    }
    ui_->LabelStatus->setText(nuvem_ == Nuvem::Dropbox ? "Status: Pronto." : "Status: Concluído!");
}

// Records the choice and shows it; Diretorio and folderId wait for Ok. A folder "R&D" is handed to
// the label as "R&&D" and reads "R&D".
void TForm_SelecionarDiretorioNuvem::Escolhe(const Pasta& pasta) {
    escolhida_ = pasta;
    escolheu_ = true;
    // The label is the list's buddy: an "&" of a folder's name is shown as itself, not as an access key.
    ui_->LabelTopo->setText(ParaQString(pasta.caminho).replace("&", "&&"));
}

// A single click on ".." chooses the parent folder without opening it. For Dropbox that parent may
// be the root, which withdraws the choice: escolhida_ keeps its old value, but escolheu_ stops Ok
// from using it.
void TForm_SelecionarDiretorioNuvem::Clique(QListWidgetItem* item) {
    const Pasta pasta{ParaString(item->data(kPapelCaminho).toString()), ParaString(item->data(kPapelId).toString())};
    if (nuvem_ == Nuvem::Dropbox && pasta.caminho == "/") {
        escolheu_ = false;
        ui_->LabelTopo->setText("Selecione um diretório abaixo");
        return;
    }
    Escolhe(pasta);
}

void TForm_SelecionarDiretorioNuvem::DuploClique(QListWidgetItem* item) {
    if (!item) return;
    ListaDiretorios(ParaString(item->data(kPapelCaminho).toString()), ParaString(item->data(kPapelId).toString()));
}

// Ignored during a listing, because its answer may replace the choice. The result is filled in
// before accept(), so the caller finds it as soon as the dialog ends.
void TForm_SelecionarDiretorioNuvem::SpeedButtonOkClick() {
    if (listando_) return;
    if (!escolheu_) return DialogosAtuais().Mensagem(this, "Selecione um diretório!");
    Diretorio = nuvem_ == Nuvem::Dropbox ? PastaDestinoNuvem(Nuvem::Dropbox, escolhida_.caminho) : escolhida_.caminho;
    folderId = nuvem_ == Nuvem::Dropbox ? std::string() : escolhida_.id;
    accept();
}

void TForm_SelecionarDiretorioNuvem::SpeedButtonCancelarClick() { reject(); }

// Escape and the close box arrive here as well, so no way of cancelling leaves an earlier result
// behind. listando_ is not asked: a running listing does not hold the window.
void TForm_SelecionarDiretorioNuvem::reject() {
    Diretorio.clear();
    folderId.clear();
    QDialog::reject();
}

}  // namespace zel
