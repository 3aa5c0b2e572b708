#pragma once
// This computer's tasks with their states as one list model: the configuration program's task list shows it, the
// tray builds its "Executar Tarefa" menu from it.
#include <QAbstractListModel>
#include <QString>
#include <vector>

#include "shared/execucao_manual.h"

namespace zel {

class TDMConexao;

class ModeloTarefas : public QAbstractListModel {
    Q_OBJECT
public:
    enum Papel {
        PapelId = Qt::UserRole,  // id_tarefa (0 for the placeholder)
        PapelNome,               // nome alone
        PapelAtiva,              // status 'A'
        PapelMarcada,            // executando_tarefa 'S'
    };

    // textoVazio: the one row shown when a listing found no task (none when empty).
    explicit ModeloTarefas(QString textoVazio = {}, QObject* pai = nullptr);

    // Reads the tasks again. A database error leaves no row at all (no placeholder) and gives false.
    bool Recarrega(TDMConexao& modulo);
    void Define(std::vector<ItemTarefa> itens);
    // No row at all, not even the placeholder, until the next listing.
    void Limpa();
    const std::vector<ItemTarefa>& Itens() const { return itens_; }
    // The row of a task, -1 when it is not listed.
    int Linha(int id_tarefa) const;

    int rowCount(const QModelIndex& pai = {}) const override;
    // Display: the name and, below it, the state line; tool tip: the whole name.
    QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;

private:
    QString textoVazio_;
    std::vector<ItemTarefa> itens_;
    bool listado_ = false;
};

}  // namespace zel
