/*
 * Shows a list of database names and hands back the chosen ones as text in banco, either one
 * selected name or several ticked ones, as marcacao_ says. The mode has to be set before the names
 * arrive, since AdicionaBanco gives an entry its check box only while marking is on. Clicks and
 * Enter change check states, and itemChanged then brings the counter label up to date through
 * Conta. OK closes the dialog only with a non-empty choice, and a rejected dialog leaves banco
 * empty.
 */
#include "config_app/form_tarefa_seleciona_banco.h"

#include <QEvent>
#include <QListWidget>
#include <QStyledItemDelegate>

#include "shared_qt/dialogos.h"
#include "shared_qt/item_views.h"
#include "shared_qt/qt_text.h"
#include "ui_form_tarefa_seleciona_banco.h"

namespace zel {

namespace {

// The mouse never ticks a box by itself: the list's click does it, once, wherever on the entry it lands (the box
// would otherwise tick on the release and the click untick it again). Space still ticks the current entry.
class MarcaPeloClique : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool editorEvent(QEvent* evento, QAbstractItemModel* modelo, const QStyleOptionViewItem& opcao,
                     const QModelIndex& indice) override {
        switch (evento->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: return false;
            default: return QStyledItemDelegate::editorEvent(evento, modelo, opcao, indice);
        }
    }
};

}  // namespace

TForm_TarefaSelecionaBanco::TForm_TarefaSelecionaBanco(QWidget* pai)
    : QDialog(pai), ui_(std::make_unique<Ui::TForm_TarefaSelecionaBanco>()) {
    ui_->setupUi(this);
    QListWidget* lista = ui_->ListBoxListaBancos;
    lista->setSortingEnabled(true);
    lista->setAlternatingRowColors(true);
    // The view does not take ownership of a delegate, so the list is made its parent and deletes
    // it.
    lista->setItemDelegate(new MarcaPeloClique(lista));
    // A click anywhere on an entry, its box included, ticks or unticks it.
    connect(lista, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // With marking off a click only selects; setting a check state here would make a box
        // appear on the entry.
        if (!marcacao_) return;
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    AtivaComEnter(lista, [this, lista](const QModelIndex& indice) {
        // Enter follows the mode: it confirms the dialog when one name is to be selected, and
        // toggles the current entry when several can be ticked.
        if (!marcacao_) return SpeedButtonOkClick();
        QListWidgetItem* item = lista->item(indice.row());
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(lista, &QListWidget::itemChanged, this, &TForm_TarefaSelecionaBanco::Conta);
    connect(ui_->SpeedButtonOk, &QAbstractButton::clicked, this, &TForm_TarefaSelecionaBanco::SpeedButtonOkClick);
    connect(ui_->SpeedButtonCancelar, &QAbstractButton::clicked, this, &QDialog::reject);
    // Cancel, Esc and closing the window all end in rejected, so a choice left from an earlier use
    // of the dialog does not survive.
    connect(this, &QDialog::rejected, this, [this] { banco.clear(); });
    Conta();
}

TForm_TarefaSelecionaBanco::~TForm_TarefaSelecionaBanco() = default;

void TForm_TarefaSelecionaBanco::DefineMarcacao(bool marcacao) {
    marcacao_ = marcacao;
    ui_->LabelCount->setVisible(marcacao);
}

void TForm_TarefaSelecionaBanco::AdicionaBanco(const std::string& nome, bool marcado) {
    auto* item = new QListWidgetItem(ParaQString(nome));
    if (marcacao_) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(marcado ? Qt::Checked : Qt::Unchecked);
    }
    // The list owns the item from here on. Flags and state were set before it belonged to a list,
    // so no itemChanged came from them and Conta must be called by hand.
    ui_->ListBoxListaBancos->addItem(item);
    Conta();
}

void TForm_TarefaSelecionaBanco::Conta() {
    const QListWidget* lista = ui_->ListBoxListaBancos;
    int marcados = 0;
    // Each comparison adds 0 or 1. Entries without a box report Unchecked and add 0.
    for (int i = 0; i < lista->count(); ++i) marcados += lista->item(i)->checkState() == Qt::Checked;
    ui_->LabelCount->setText(QString("%1 selecionados de %2 bancos.").arg(marcados).arg(lista->count()));
}

void TForm_TarefaSelecionaBanco::SpeedButtonOkClick() {
    const QListWidget* lista = ui_->ListBoxListaBancos;
    std::string escolhidos;
    if (marcacao_) {
        for (int i = 0; i < lista->count(); ++i)
            if (lista->item(i)->checkState() == Qt::Checked)
                escolhidos += (escolhidos.empty() ? "" : ",") + ParaString(lista->item(i)->text());
    } else if (lista->currentItem() && lista->currentItem()->isSelected()) {
        // An entry can be current, holding only the keyboard focus, without being selected; such
        // an entry is not taken as a choice.
        escolhidos = ParaString(lista->currentItem()->text());
    }
    if (escolhidos.empty()) {
        DialogosAtuais().Mensagem(this, "Selecione um registro!");
        return;
    }
    // Stored before accept, so that the result is in place when the dialog's accepted handlers
    // run.
    banco = escolhidos;
    accept();
}

}  // namespace zel
