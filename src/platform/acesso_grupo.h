#pragma once
// The installation's access model: the program folder and what the programs share in it (settings, databases,
// log.log, logs/, execucoes/, the per-source index files) belong to root and the system group kGrupoSistema,
// readable and writable by both and by nobody else. Members of the group run the configuration program, the tray
// and the runs they start as themselves; the service runs as root.
#include <sys/types.h>

#include <string>

namespace zel {

inline constexpr mode_t kModoArquivoCompartilhado = 0660;
inline constexpr mode_t kModoPastaCompartilhada = 02770;  // new entries take the folder's group

// The system group's id, or -1 when the system has no such group.
gid_t GrupoDoSistema();

// Gives an open file or folder the group (when it exists) and the mode of the model. Only the owner or root can;
// a file of another user is left as it is. False (errno set) when a change failed.
bool CompartilhaComGrupo(int fd);
// The same by path; a link is never followed.
bool CompartilhaComGrupo(const std::string& caminho);
// Creates the folder when missing and gives it the model; false when it is not a folder afterwards.
bool CriaPastaCompartilhada(const std::string& caminho);
// The default temporary root of new installations, kPastaTemporaria in the program folder: owned by root, group
// the system group when it exists (else root's), mode 1770, so only root and the group's members write there and
// none removes another's entries. Run by anyone but root it becomes a private folder of that user (0700). A link,
// or a folder of another user, is never touched. False with the reason (Portuguese) otherwise.
inline constexpr mode_t kModoPastaTemporaria = 01770;
bool CriaPastaTemporaria(const std::string& pastaPrograma, std::string& erro);

// The model on the program folder (ending in "/") and on everything shared in it. Run as root at set-up
// (ZelBackupUpdate Y); files of the programs themselves keep their modes.
void AplicaAcessoInstalacao(const std::string& pastaPrograma);

}  // namespace zel
