#pragma once
// Commands before and after a run (ExecutaEventosAntes, ExecutaEventosDepois and ExecutaLinhaComandoAguarda are
// declared in fases.h).
#include <chrono>
#include <string>

#include "task_runner/fases.h"

namespace zel {

// ExecutaLinhaComandoAguarda with the limit as a duration (0 = no limit). The program is started from an argv
// vector: the program text, then the parameter text split by DivideLinhaComando; no shell. Its working folder is
// the program's folder when that folder exists. A program still running at the limit is left running; its exit
// code is not looked at.
bool ExecutaLinhaComandoAguarda(const std::string& programa, const std::string& parametros, bool mostra,
                                std::chrono::milliseconds limite);

}  // namespace zel
