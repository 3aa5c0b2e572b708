/*
 * Lets the user pick one stored account of a given cloud and hands it back in id_conta and conta.
 * The constructor takes the window's name and title from the cloud, wires the list and fills it. A
 * click copies the row's key and name into the two result fields; "Ok", a double-click and Enter
 * then accept whatever those fields hold, so the click has to come first.
 */
#include "config_app/form_seleciona_conta.h"

#include <algorithm>

#include "config_app/form_contas_nuvem.h"
#include "config_app/lista_contas.h"
#include "shared/data_module.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/item_views.h"
#include "shared_qt/qt_text.h"
#include "ui_form_seleciona_conta.h"

namespace zel {
namespace {

struct Seletor {
    const char* janela;
    const char* titulo;
};

// Throws for a cloud that has no account picker. The constructor calls it, so such a dialog is
// never built.
Seletor SeletorDe(Nuvem nuvem) {
    switch (nuvem) {
        case Nuvem::Dropbox: return {"TForm_TarefaSelecionaDestinoDropbox", "Dropbox - Selecionar Conta"};
        case Nuvem::GoogleDrive: return {"TForm_TarefaSelecionaDestinogDrive", "Google Drive - Selecionar Conta"};
        case Nuvem::OneDrive: return {"TForm_TarefaSelecionaDestinoOneDrive", "OneDrive - Selecionar Conta"};
        case Nuvem::AmazonS3: return {"TForm_TarefaSelecionaDestinoAmazon", "Amazon - Selecionar Bucket"};
        default: throw std::invalid_argument("nuvem sem contas");
    }
}

}  // namespace

TForm_TarefaSelecionaConta::TForm_TarefaSelecionaConta(TDMConexao& modulo, AjustesInstalacao ajustes, Nuvem nuvem,
                                                       QWidget* pai)
    : QDialog(pai), ui_(std::make_unique<Ui::TForm_TarefaSelecionaConta>()), modulo_(modulo), nuvem_(nuvem) {
    ui_->setupUi(this);
    const Seletor s = SeletorDe(nuvem_);
    setObjectName(s.janela);
    setWindowTitle(s.titulo);
    EntradasNaLarguraDaLista(ui_->ListBoxListaBancos);
    DicaParaTextoCortado(ui_->ListBoxListaBancos);
    // The settings live only inside this function, which is their owner; replacing abreContas
    // drops them.
    abreContas = [this, ajustes = std::move(ajustes)] { GerenciaContas(modulo_, ajustes, nuvem_, this); };
    connect(ui_->ListBoxListaBancos, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A row that carries no account key leaves the earlier choice as it was.
        if (!item->data(kPapelIdConta).isValid()) return;
        id_conta = item->data(kPapelIdConta).toInt();
        conta = ParaString(item->data(kPapelNomeConta).toString());
    });
    connect(ui_->ListBoxListaBancos, &QListWidget::itemDoubleClicked, this, [this] { SpeedButtonOkClick(); });
    AtivaComEnter(ui_->ListBoxListaBancos, [this](const QModelIndex& indice) {
        if (QListWidgetItem* item = ui_->ListBoxListaBancos->item(indice.row())) {
            // Moving with the arrow keys emits no itemClicked, so Enter emits it here to load
            // id_conta and conta from the row before "Ok" reads them.
            emit ui_->ListBoxListaBancos->itemClicked(item);
            SpeedButtonOkClick();
        }
    });
    connect(ui_->SpeedButtonOk, &QPushButton::clicked, this, &TForm_TarefaSelecionaConta::SpeedButtonOkClick);
    connect(ui_->SpeedButtonCancelar, &QPushButton::clicked, this,
            &TForm_TarefaSelecionaConta::SpeedButtonCancelarClick);
    connect(ui_->SpeedButtonGerenciarContas, &QPushButton::clicked, this,
            &TForm_TarefaSelecionaConta::SpeedButtonGerenciarContasClick);
    ListaContas();
    ui_->ListBoxListaBancos->setFocus();
}

TForm_TarefaSelecionaConta::~TForm_TarefaSelecionaConta() = default;

void TForm_TarefaSelecionaConta::ListaContas() {
    std::vector<ContaLocal> contas = ContasGravadas(modulo_, nuvem_);
    // Compares by the user's locale, so accented names fall where a reader expects them; equal
    // names keep the order ContasGravadas gave.
    std::stable_sort(contas.begin(), contas.end(),
                     [](const ContaLocal& a, const ContaLocal& b) { return ParaQString(a.nome).localeAwareCompare(ParaQString(b.nome)) < 0; });
    PreencheListaContas(ui_->ListBoxListaBancos, nuvem_, contas, false);
}

void TForm_TarefaSelecionaConta::SpeedButtonOkClick() {
    // Key 0 stands for no choice: the message is shown and the picker stays open.
    if (id_conta == 0) return DialogosAtuais().Mensagem(this, "Selecione uma conta!");
    accept();
}

void TForm_TarefaSelecionaConta::SpeedButtonCancelarClick() {
    id_conta = 0;
    conta.clear();
    reject();
}

// Closes the picker without refilling the list. With account 7 clicked before, it ends as accepted
// with id_conta 7; with nothing clicked, id_conta is 0 and it ends as rejected.
void TForm_TarefaSelecionaConta::SpeedButtonGerenciarContasClick() {
    if (abreContas) abreContas();
    // The result stays what was clicked before.
    done(id_conta ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace zel
