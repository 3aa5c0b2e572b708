#pragma once
// The stored values a run relies on, read strictly: a number column holding text or a fraction, a value out of
// range or a destination folder that is not an absolute path stops the task instead of being coerced.
#include <string>

#include "shared/database.h"
#include "shared/task_model.h"

namespace zel {

// Why the task cannot run with what was loaded (the loader's findings, the local destinations); empty when it can.
// raizTrabalho: the run's work root, which no destination may lie in.
std::string ValoresInvalidosTarefa(const DadosTarefa& dados, const std::string& raizTrabalho);

}  // namespace zel
