/*
 * Holds a snapshot of the tasks and serves it as list rows. Recarrega replaces it through Define,
 * or empties it through Limpa on failure, and each change is a full model reset, so views drop
 * their indexes and selection. listado_ separates an empty listing, which shows the placeholder
 * row, from no listing at all.
 */
#include "shared_qt/modelo_tarefas.h"

#include <QColor>
#include <QFont>

#include "shared_qt/qt_text.h"

namespace zel {

ModeloTarefas::ModeloTarefas(QString textoVazio, QObject* pai)
    : QAbstractListModel(pai), textoVazio_(std::move(textoVazio)) {}

bool ModeloTarefas::Recarrega(TDMConexao& modulo) {
    try {
        // If the listing throws, Define has not begun, so Limpa starts its reset from a consistent
        // model.
        Define(ListaTarefas(modulo));
        return true;
    } catch (const std::exception&) {
        // The placeholder would say there is no task: nothing is shown instead.
        Limpa();
        return false;
    }
}

void ModeloTarefas::Define(std::vector<ItemTarefa> itens) {
    beginResetModel();
    itens_ = std::move(itens);
    listado_ = true;
    endResetModel();
}

void ModeloTarefas::Limpa() {
    beginResetModel();
    itens_.clear();
    listado_ = false;
    endResetModel();
}

// Positions in itens_ are the row numbers; the placeholder row is not found here.
int ModeloTarefas::Linha(int id_tarefa) const {
    for (std::size_t i = 0; i < itens_.size(); ++i)
        if (itens_[i].id_tarefa == id_tarefa) return static_cast<int>(i);
    return -1;
}

int ModeloTarefas::rowCount(const QModelIndex& pai) const {
    // Entries of a flat list have no children.
    if (pai.isValid()) return 0;
    if (itens_.empty()) return listado_ && !textoVazio_.isEmpty() ? 1 : 0;
    return static_cast<int>(itens_.size());
}

QVariant ModeloTarefas::data(const QModelIndex& indice, int papel) const {
    if (!indice.isValid() || indice.row() < 0 || indice.row() >= rowCount()) return {};
    // rowCount let this row through with no items, so it is the placeholder. Roles not listed give
    // an invalid value, which reads as false for PapelAtiva and PapelMarcada.
    if (itens_.empty()) {
        // The placeholder stands for no task.
        switch (papel) {
            case Qt::DisplayRole: return textoVazio_;
            case PapelId: return 0;
            case Qt::FontRole: {
                QFont fonte;
                fonte.setBold(true);
                fonte.setPointSize(16);
                return fonte;
            }
            case Qt::ForegroundRole: return QColor(0, 0, 255);
            default: return {};
        }
    }
    const ItemTarefa& t = itens_[static_cast<std::size_t>(indice.row())];
    switch (papel) {
        // The line break makes each entry at least two lines tall.
        case Qt::DisplayRole: return ParaQString(t.nome + "\n" + t.Detalhe());
        case Qt::ToolTipRole:
        case PapelNome: return ParaQString(t.nome);
        case PapelId: return t.id_tarefa;
        case PapelAtiva: return t.ativa;
        case PapelMarcada: return t.marcada;
        default: return {};
    }
}

}  // namespace zel
