#pragma once
// The lists of stored cloud accounts (account windows and pickers): one two-line entry per account (its name, then
// whether it is linked or its region), its key in kPapelIdConta, or the entry "Sem contas cadastradas".
#include <QListWidget>
#include <vector>

#include "shared/contas_nuvem.h"

namespace zel {

inline constexpr int kPapelIdConta = Qt::UserRole;
inline constexpr int kPapelNomeConta = Qt::UserRole + 1;

inline constexpr const char* kSemContas = "Sem contas cadastradas";
inline constexpr const char* kContaDesvinculada = "Desvinculada no site (usada por tarefas)";

class TDMConexao;

// This computer's accounts of the cloud, read on a connection of their own; none when the database cannot be read.
std::vector<ContaLocal> ContasGravadas(TDMConexao& modulo, Nuvem nuvem);
// Replaces the entries; the first account is selected when selecionaPrimeira.
void PreencheListaContas(QListWidget* lista, Nuvem nuvem, const std::vector<ContaLocal>& contas,
                         bool selecionaPrimeira);
// The key of the selected entry; 0 when none (or the placeholder) is selected.
int ContaSelecionada(const QListWidget* lista);

}  // namespace zel
