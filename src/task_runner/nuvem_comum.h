#pragma once
// What the cloud destinations share.
#include <string>

namespace zel {

// The first MAC address of this computer (empty when there is none), as the vendor service's "mac" field.
std::string PrimeiroMacNuvem();
// The archive can be opened for reading.
bool ArquivoLegivel(const std::string& arquivo);
// The error text of an archive that cannot be read.
std::string TextoArquivoIlegivel(const std::string& arquivo);

}  // namespace zel
