#pragma once
// The update package: a zip of the programs of the program folder, unpacked into a folder of its own before any
// of it is put in place.
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

// The files a package may carry, in the order they are put in place: the updater first (it migrates the
// databases), then the other programs as the service stop found them, then the components.
const std::vector<std::string>& ArquivosDoPacote();

// Largest file and largest whole package unpacked.
inline constexpr uint64_t kTamanhoMaximoArquivoPacote = 512ull * 1024 * 1024;
inline constexpr uint64_t kTamanhoMaximoPacote = 1024ull * 1024 * 1024;

// Unpacks the zip open at fdZip into the empty folder open at fdDestino. Every entry must be one of
// ArquivosDoPacote (so no folder, absolute path or ".."), a plain file (no link), not encrypted, within the size
// limits and stored once; otherwise nothing is unpacked. Files are written new (never through a link), flushed,
// mode 0755. Empty on success (extraidos: the names written), else the reason in Portuguese.
std::string DescompactaPacote(int fdZip, int fdDestino, std::vector<std::string>& extraidos);

}  // namespace zel
