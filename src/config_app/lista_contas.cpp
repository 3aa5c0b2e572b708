/*
 * Reads the stored cloud accounts and fills a list widget with them, keeping each account's key in
 * its entry's data. ContaSelecionada takes the key from there, so the displayed text plays no part
 * in finding the account.
 */
#include "config_app/lista_contas.h"

#include "shared/data_module.h"
#include "shared_qt/qt_text.h"

namespace zel {

std::vector<ContaLocal> ContasGravadas(TDMConexao& modulo, Nuvem nuvem) {
    try {
        const std::unique_ptr<Conexao> banco = modulo.FDConnection.NovaConexao();
        return ContasDoComputador(*banco, nuvem, modulo.IdComputador());
    } catch (const std::exception&) {
        // A failed read looks the same as having no accounts, so the list then shows the
        // placeholder.
        return {};
    }
}

void PreencheListaContas(QListWidget* lista, Nuvem nuvem, const std::vector<ContaLocal>& contas,
                         bool selecionaPrimeira) {
    lista->clear();
    lista->clearSelection();
    if (contas.empty()) {
        auto* item = new QListWidgetItem(kSemContas, lista);
        QFont fonte = lista->font();
        fonte.setBold(true);
        fonte.setPointSize(16);
        item->setFont(fonte);
        item->setForeground(QColor(0, 0, 255));
        // Enabled but not selectable, and without a key, so ContaSelecionada returns 0 for it.
        item->setFlags(Qt::ItemIsEnabled);
        return;
    }
    for (const ContaLocal& conta : contas) {
        // Amazon S3 entries show the region whatever their link state; there an unlinked account
        // is told only by its colour, set below.
        const std::string detalhe = nuvem == Nuvem::AmazonS3 ? "Região: " + conta.regiao
                                    : conta.vinculada        ? std::string("Vinculada")
                                                             : std::string(kContaDesvinculada);
        auto* item = new QListWidgetItem(ParaQString(conta.nome + "\n" + detalhe), lista);
        item->setData(kPapelIdConta, conta.id);
        item->setData(kPapelNomeConta, ParaQString(conta.nome));
        if (!conta.vinculada) item->setForeground(QColor(0xb0, 0, 0));
    }
    if (selecionaPrimeira) lista->setCurrentRow(0);
}

int ContaSelecionada(const QListWidget* lista) {
    const QListWidgetItem* item = lista->currentItem();
    // An entry can stay current after its selection is cleared, so both are required.
    if (!item || !item->isSelected()) return 0;
    return item->data(kPapelIdConta).toInt();
}

}  // namespace zel
