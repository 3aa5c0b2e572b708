#pragma once
// Creation and removal of whole folders, without a shell and without following symbolic links.
#include <string>

namespace zel {

// Removes a real folder and everything below it; links inside are removed as links. False when the path is
// missing, is not a folder, is itself a symbolic link, is the file-system root, or something could not be removed.
bool DeleteFolder(const std::string& pasta);

// True when caminho lies strictly below raiz, both made absolute and normalised, and no symbolic link between
// them leads elsewhere (caminho itself need not exist, its parent must).
bool CaminhoAbaixoDe(const std::string& caminho, const std::string& raiz);

// DeleteFolder, only for a folder strictly below raiz; every folder from raiz down is opened without following a
// link, so a link on the way (or at pasta) is never followed. Anything else is refused with false.
// trabalhadores > 1: the files inside are unlinked by that many threads (RemoveEntradaParalela).
bool RemovePastaSegura(const std::string& pasta, const std::string& raiz, unsigned trabalhadores = 1);

// Moves the real folder pasta, strictly below raiz, to the new entry raiz/nome (which must not exist), opening every
// folder from raiz down without following a link. False (pasta stays) when it could not.
bool MovePastaSegura(const std::string& pasta, const std::string& raiz, const std::string& nome);

// Creates pasta and its missing parents strictly below the existing folder raiz (mode 0700), never through a
// link. False when it is not below raiz or a folder on the way is a link, a file or cannot be made.
bool CriaPastasAbaixo(const std::string& pasta, const std::string& raiz);

// Why a run refuses a local destination folder: not an absolute path, or the work root raizTrabalho itself or a
// folder below it (as written or once links are resolved). Empty when the folder is accepted.
std::string MotivoDestinoRecusado(const std::string& destino, const std::string& raizTrabalho);

}  // namespace zel
