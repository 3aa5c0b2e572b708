#pragma once
// FTP sources (the phase CopiaArquivosFtp is declared in fases.h): each remote folder is downloaded, whole or
// within its cycle, into the work folder, added to the run's archive and deleted again.
#include <string>

#include "shared/task_model.h"

namespace zel {

// The work folder of an FTP source: <work>/ftp/<host>_<port>_<login> followed by the remote folder, so sources of
// different servers or logins never share one. Empty when the remote folder is not a clean absolute path (".",
// "..", CR, LF or NUL in it).
std::string PastaLocalFtp(const std::string& nomeTrabalho, const LinhaOrigemFtp& linha);

// The names that are never downloaded, in any folder (".bashrc", ...).
bool NomeFtpIgnorado(const std::string& nome);

}  // namespace zel
