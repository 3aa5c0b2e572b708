#pragma once
// Start-up replacement of a program by its pending new version (<exe>.ver beside it; the old one kept as <exe>.old).
#include <functional>
#include <string>
#include <vector>

namespace zel {

// Deletes executavel + ".old" (failures ignored); when executavel + ".ver" exists, keeps the executable as ".old"
// and renames the ".ver" file over it, so the folder never lacks the executable. True when the new file is in place.
bool TrocaVersaoPendente(const std::string& executavel);

// For the running program, given its command line (argv[0] first): after a replacement, starts the new executable
// with the same arguments (argumentos[1..]) and ends the process with exit code 1. Returns when nothing was pending.
// antesDeIniciar runs between the replacement and the start (a single program lets its lock go there).
void AplicaVersaoPendente(const std::vector<std::string>& argumentos,
                          const std::function<void()>& antesDeIniciar = {});

}  // namespace zel
