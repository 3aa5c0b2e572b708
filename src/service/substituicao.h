#pragma once
// The service's own replacement by a delivered new version (<exe>.ver beside it).
#include <string>

namespace zel {

// Deletes executavel + ".old"; when executavel + ".ver" exists, keeps the running file as ".old" (a hard link, or
// a copy where links are refused) and renames the ".ver" file over the executable in one step, so the folder always
// holds an executable. True when the new file is in place (the caller then ends with exit code 1).
bool SubstituiExecutavel(const std::string& executavel);

}  // namespace zel
