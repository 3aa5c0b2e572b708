#pragma once
// Start-up replacement of a program by its pending new version (<exe>.ver beside it; the old one kept as <exe>.old).
#include <functional>
#include <string>
#include <vector>

namespace zel {

// Beside a program of the program folder: its pending new version and the version it replaced (kept so a person
// can go back by hand; the next replacement of that program deletes it first).
inline std::string ArquivoVersaoNova(const std::string& programa) { return programa + ".ver"; }
inline std::string ArquivoVersaoAntiga(const std::string& programa) { return programa + ".old"; }

// When executavel + ".ver" exists: deletes executavel + ".old" (failures ignored), keeps the executable as ".old"
// and renames the ".ver" file over it, so the folder never lacks the executable. True when the new file is in place.
// Without a ".ver" the ".old" stays.
// A ".ver" is applied only when it is a plain file and both it and the program folder belong to root or to this
// program's user (a group that may write them being root's, the system group or one of this program's) and others
// cannot write them. When a pending ".ver" is not applied (refused, or a rename failed or left it there), erro (when given)
// says why.
bool TrocaVersaoPendente(const std::string& executavel, std::string* erro = nullptr);

// For the running program, given its command line (argv[0] first): after a replacement, starts the new executable
// with the same arguments (argumentos[1..]) and ends the process with exit code 1. Returns when nothing was pending.
// The new copy is told it was just put in place: when it finds a ".ver" again it does not replace itself a second
// time. A ".ver" that could not be applied is reported (FuncaoOnException, tag "AplicaVersaoPendente") and the
// program goes on with its current file. antesDeIniciar runs between the replacement and the start (a single
// program lets its lock go there).
void AplicaVersaoPendente(const std::vector<std::string>& argumentos,
                          const std::function<void()>& antesDeIniciar = {});

}  // namespace zel
