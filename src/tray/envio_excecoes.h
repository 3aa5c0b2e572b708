#pragma once
// The exception log goes to the vendor's service once per start of the tray: logs/Exception.log is first renamed
// (whatever programs append meanwhile starts a new Exception.log), then sent, and deleted only when the service
// confirmed it. A file that could not be sent waits, under its new name, for the next start.
#include <functional>
#include <string>
#include <vector>

namespace zel {

// Files waiting to be sent: logs/Exception.enviar.<date and time>.<pid>.log.
inline constexpr const char* kPrefixoExcecoesPendentes = "Exception.enviar.";

// The fields of apiexception/add for the text of an exception log (Windows-1252, CR LF).
std::vector<std::string> CamposExcecoes(const std::string& textoArquivo);

// Sends the pending files, oldest first, through posta (true: the service confirmed); stops at the first failure.
// Returns how many were sent and deleted.
int EnviaExcecoes(const std::string& pastaPrograma,
                  const std::function<bool(const std::vector<std::string>& campos)>& posta);

}  // namespace zel
