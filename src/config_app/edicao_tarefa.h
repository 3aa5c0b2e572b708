#pragma once
// The task editor's rules that need no window: the working copy made from a stored task, and the checks of the OK
// button.
#include <string>
#include <vector>

#include "shared/task_model.h"

namespace zel {

// The stored task as the editor's working copy: cloud rows whose account is gone, rows of an unknown cloud and
// own-cloud rows after the first are left out (a save deletes the first two kinds, and keeps rows of an unknown
// cloud in the table), and the events are numbered 1, 2, 3 ... in their run order.
DadosTarefa CopiaDeTrabalho(DadosTarefa dados);

// Run order: indice 1, 2, 3 ... in the list's order.
void NumeraEventos(std::vector<LinhaEvento>& eventos);

// The OK button's checks in their order: the message of the first that fails, or empty when the task may be saved.
// itemAberto: an item of one of the editor's lists is being entered or changed. The name checked is the one the
// save stores (cleaned and trimmed).
std::string VerificaTarefa(const DadosTarefa& copia, bool itemAberto);

}  // namespace zel
