#pragma once
// What the cloud destinations share.
#include <string>
#include <vector>

namespace zel {

// The archive can be opened for reading.
bool ArquivoLegivel(const std::string& arquivo);
// The error text of an archive that cannot be read.
std::string TextoArquivoIlegivel(const std::string& arquivo);

}  // namespace zel
