#pragma once
// Run reporting: the run e-mail (EnviaEmail), the run report to the web service (EnviaLogPagina) and the history
// row (GravaLogdoMemo), declared with the other phases in fases.h. Here: the subject and body of the e-mail.
#include <string>
#include <vector>

#include "task_runner/fases.h"

namespace zel {

// "Zelbackup - Log do Backup <nome> [<n> erros]".
std::string AssuntoEmailLog(const std::string& nomeLimpo, int totalErros);
// The HTML body: every run-log line after "<br>", HTML-escaped, then the vendor's site with its logo.
std::string CorpoEmailLog(const std::vector<std::string>& linhas, const std::string& site);

}  // namespace zel
