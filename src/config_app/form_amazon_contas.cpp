/*
 * Shows this computer's Amazon S3 accounts and lets the user add or remove one. The window is
 * either a list or an entry panel, and MostraPainel switches between them. The bucket search runs
 * on a worker so the window stays usable; ocupado_ blocks a second search and a save while it
 * runs, and the number in busca_ tells a current result from an abandoned one. After a save or a
 * delete the list is read again from the database, and selecionada_ holds the chosen account's id,
 * with 0 for none.
 */
#include "config_app/form_amazon_contas.h"

#include <QKeySequence>
#include <QShortcut>

#include "config_app/lista_contas.h"
#include "shared/data_module.h"
#include "shared_qt/dialogos.h"
#include "shared_qt/em_segundo_plano.h"
#include "shared_qt/item_views.h"
#include "shared_qt/navegador.h"
#include "shared_qt/painel_aguarde.h"
#include "shared_qt/qt_text.h"
#include "ui_form_amazon_contas.h"

namespace zel {
namespace {

constexpr const char* kUrlChaveAcesso = "https://docs.aws.amazon.com/IAM/latest/UserGuide/id_credentials_access-keys.html";
constexpr const char* kUrlBucket = "https://docs.aws.amazon.com/AmazonS3/latest/userguide/create-bucket-overview.html";

// Both %1 marks are replaced by the one argument, so the address is the target and the visible
// text.
QString Link(const char* url) { return QString("<a href=\"%1\">%1</a>").arg(url); }

// The bucket listing's outcome, carried back from the worker.
struct Buckets {
    std::vector<std::string> nomes;
    std::string erro;
    bool ok = false;
};

}  // namespace

// The listing function is passed in, so the window does not depend on where the bucket text comes
// from.
TFormAmazonContas::TFormAmazonContas(TDMConexao& modulo, QWidget* pai, ListaBucketsS3 listaBuckets)
    : QDialog(pai), ui_(std::make_unique<Ui::TFormAmazonContas>()), modulo_(modulo),
      listaBuckets_(std::move(listaBuckets)) {
    ui_->setupUi(this);
    ui_->ComboBoxRegion->addItems({"sa-east-1", "EU", "eu-west-1", "eu-central-1", "us-east-1", "us-west-1",
                                   "us-west-2", "ap-southeast-1", "ap-southeast-2", "ap-northeast-1",
                                   "ap-northeast-2"});
    ui_->ComboBoxRegion->setCurrentIndex(0);
    ui_->LabelUrlChaveAcesso->setText(Link(kUrlChaveAcesso));
    ui_->LabelUrlBucket->setText(Link(kUrlBucket));
    for (QLabel* link : {ui_->LabelUrlChaveAcesso, ui_->LabelUrlBucket})
        connect(link, &QLabel::linkActivated, this, [](const QString& url) { AbreNoNavegador(ParaString(url)); });
    EntradasNaLarguraDaLista(ui_->ListBox);
    DicaParaTextoCortado(ui_->ListBox);
    ui_->ListBox->setSpacing(2);
    // In a QDialog, push buttons are auto-default, so Enter in a field would press one of them.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
    // The panel covers the entry only: its "Cancelar" stays reachable while the buckets are searched.
    aguarde_ = new PainelAguarde(ui_->PanelConta);

    connect(ui_->SpeedButtonIncluir, &QPushButton::clicked, this, &TFormAmazonContas::SpeedButtonIncluirClick);
    connect(ui_->SpeedButtonExcluir, &QPushButton::clicked, this, &TFormAmazonContas::SpeedButtonExcluirClick);
    connect(ui_->SpeedButtonGravar, &QPushButton::clicked, this, &TFormAmazonContas::SpeedButtonGravarClick);
    connect(ui_->SpeedButtonCancelar, &QPushButton::clicked, this, &TFormAmazonContas::SpeedButtonCancelarClick);
    connect(ui_->SpeedButtonDestinoAmazonBuscar, &QPushButton::clicked, this,
            &TFormAmazonContas::SpeedButtonDestinoAmazonBuscarClick);
    connect(ui_->ListBox, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // Lines without an account id, and the null item sent when the list is emptied, leave the
        // last choice in place; ListaContas sets it anew after filling the list.
        if (item && item->data(kPapelIdConta).isValid()) selecionada_ = item->data(kPapelIdConta).toInt();
    });
    auto* gravar = new QShortcut(QKeySequence::Save, this);
    connect(gravar, &QShortcut::activated, this, [this] {
        // The save key does nothing while the list is shown, because the button is hidden then.
        if (ui_->SpeedButtonGravar->isVisible()) ui_->SpeedButtonGravar->click();
    });
    MostraPainel(false);
}

TFormAmazonContas::~TFormAmazonContas() = default;

void TFormAmazonContas::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // A window can receive several show events; the accounts are loaded on the first alone, so a
    // later one does not reset the selection.
    if (mostrado_) return;
    mostrado_ = true;
    selecionada_ = 0;
    ListaContas();
    ui_->ListBox->setFocus();
}

void TFormAmazonContas::reject() {
    // Escape arrives here. With the entry open it goes back to the list, and a second Escape
    // closes the window.
    if (ui_->PanelConta->isVisible()) return SpeedButtonCancelarClick();
    QDialog::reject();
}

void TFormAmazonContas::MostraPainel(bool mostra) {
    // The entry panel and its two buttons are the exact opposite of the list and its two, so one
    // flag sets them all.
    ui_->PanelConta->setVisible(mostra);
    ui_->ListBox->setVisible(!mostra);
    ui_->SpeedButtonIncluir->setVisible(!mostra);
    ui_->SpeedButtonExcluir->setVisible(!mostra);
    ui_->SpeedButtonGravar->setVisible(mostra);
    ui_->SpeedButtonCancelar->setVisible(mostra);
    // The keys leave the window's fields as soon as they are no longer being entered.
    if (!mostra) {
        ui_->Editaccesskeyid->clear();
        ui_->Editsecretaccesskey->clear();
        ui_->ComboBoxBucket->clear();
    }
}

void TFormAmazonContas::ListaContas() {
    PreencheListaContas(ui_->ListBox, Nuvem::AmazonS3, ContasGravadas(modulo_, Nuvem::AmazonS3), true);
    // Filling the list may change the current line, so the id is taken from the list afterwards.
    selecionada_ = ContaSelecionada(ui_->ListBox);
}

void TFormAmazonContas::SpeedButtonIncluirClick() {
    MostraPainel(true);
    ui_->ComboBoxRegion->setFocus();
}

void TFormAmazonContas::SpeedButtonCancelarClick() {
    if (ocupado_) {
        // The search under way is left to end on its own; its buckets or its error are dropped.
        ++busca_;
        ocupado_ = false;
        aguarde_->Esconde();
    }
    MostraPainel(false);
    ui_->ListBox->setFocus();
}

void TFormAmazonContas::SpeedButtonDestinoAmazonBuscarClick() {
    // Two searches must not run for the same entry, as both would fill the same bucket box.
    if (ocupado_) return;
    const std::string chave = ParaString(ui_->Editaccesskeyid->text());
    const std::string segredo = ParaString(ui_->Editsecretaccesskey->text());
    if (chave.empty()) return DialogosAtuais().Mensagem(this, "Informe o ID");
    if (segredo.empty()) return DialogosAtuais().Mensagem(this, "Informe a Chave");
    ocupado_ = true;
    // Each search keeps its own number. Counting from 0, the first search is 1, a cancel makes
    // busca_ 2 and the next search is 3, so a late result of the first no longer matches.
    const int busca = ++busca_;
    aguarde_->Mostra("Buscando buckets...");
    EmSegundoPlano<Buckets>(
        this,
        [lista = listaBuckets_, chave, segredo, regiao = ParaString(ui_->ComboBoxRegion->currentText())] {
            // Runs on the worker, where widgets must not be touched. It therefore uses the
            // captured copies of the function, keys and region.
            Buckets b;
            b.ok = LeBuckets(lista(chave, segredo, regiao), b.nomes, b.erro);
            return b;
        },
        [this, busca](Buckets b) {
            // Must come before the state is changed: a stale result would otherwise clear ocupado_
            // and hide the wait panel of a newer search.
            if (busca != busca_) return;
            ocupado_ = false;
            aguarde_->Esconde();
            // Cleared before the outcome is looked at, so a failed search does not leave buckets
            // of an earlier key pair to choose from.
            ui_->ComboBoxBucket->clear();
            if (!b.ok) return DialogosAtuais().Mensagem(this, b.erro, TipoDialogo::Erro);
            for (const std::string& nome : b.nomes) ui_->ComboBoxBucket->addItem(ParaQString(nome));
            // An empty list leaves no current entry, and the save then asks for a bucket.
            if (!b.nomes.empty()) ui_->ComboBoxBucket->setCurrentIndex(0);
        },
        AoSair::Abandona);
}

void TFormAmazonContas::SpeedButtonGravarClick() {
    // While a search runs, the bucket box may still hold the names of the previous one.
    if (ocupado_) return;
    NovaContaS3 conta;
    conta.chaveId = ParaString(ui_->Editaccesskeyid->text());
    conta.segredo = ParaString(ui_->Editsecretaccesskey->text());
    conta.regiao = ParaString(ui_->ComboBoxRegion->currentText());
    conta.bucket = ParaString(ui_->ComboBoxBucket->currentText());
    if (conta.chaveId.empty()) return DialogosAtuais().Mensagem(this, "Informe o ID");
    if (conta.segredo.empty()) return DialogosAtuais().Mensagem(this, "Informe a Chave");
    // Index -1 means nothing is chosen from the list, so a bucket has to come from a search.
    if (ui_->ComboBoxBucket->currentIndex() < 0 || conta.bucket.empty())
        return DialogosAtuais().Mensagem(this, "Informe o Bucket");
    try {
        const std::unique_ptr<Conexao> banco = modulo_.FDConnection.NovaConexao();
        GravaContaS3(*banco, modulo_.IdComputador(), conta);
    } catch (const std::exception& e) {
        // Nothing was saved: the entry stays open so the user can try again.
        DialogosAtuais().Erro(this, "FormAmazonContas", kTituloErroInesperado, e.what(), true);
        return;
    }
    ListaContas();
    // Reused to close the entry: ocupado_ is false at this point, so it just hides the panel,
    // which clears the keys, and returns the focus to the list.
    SpeedButtonCancelarClick();
}

void TFormAmazonContas::SpeedButtonExcluirClick() {
    if (selecionada_ == 0) return DialogosAtuais().Mensagem(this, "Selecione uma conta na lista!");
    if (!DialogosAtuais().Pergunta(this, "Remover conta?")) return;
    try {
        const std::unique_ptr<Conexao> banco = modulo_.FDConnection.NovaConexao();
        // Counted after the Yes and right before the delete, on the same connection, so the answer
        // is as fresh as possible. One or more destinations stop the removal.
        const int destinos = DestinosDaContaS3(*banco, modulo_.IdComputador(), selecionada_);
        if (destinos > 0) {
            DialogosAtuais().Mensagem(this, "A conta não pode ser removida!\nA conta está vinculada a " +
                                                std::to_string(destinos) +
                                                " tarefas.\nRemova a conta das tarefas antes de prosseguir.");
            return;
        }
        ExcluiContaS3(*banco, modulo_.IdComputador(), selecionada_);
        // The id no longer names a row; with 0 a further click asks for a selection instead of
        // deleting again.
        selecionada_ = 0;
    } catch (const std::exception& e) {
        DialogosAtuais().Erro(this, "FormAmazonContas", kTituloErroInesperado, e.what(), true);
        return;
    }
    // Reached only when the delete went through; a refusal or an error has returned above and
    // leaves the list as it was.
    ListaContas();
}

}  // namespace zel
