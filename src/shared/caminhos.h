#pragma once
// Path texts: joining and cutting "/"-separated paths without touching the file system.
#include <string>

namespace zel {

// The folder with a trailing "/" (an empty text stays empty).
std::string ComBarra(std::string pasta);
// Trailing "/" removed, but "/" itself kept.
std::string SemBarraFinal(std::string caminho);
// Every run of "/" becomes a single "/".
std::string SemBarrasDuplas(std::string caminho);
// The last element of a path, a trailing "/" ignored.
std::string UltimoElemento(std::string caminho);
// The folder part of a path, with its trailing "/" (empty when the path names no folder).
std::string PastaDoCaminho(const std::string& caminho);
// The mask of a "folder/mask" path: its last element, "*.*" when it has none.
std::string MascaraDoCaminho(const std::string& caminho);

// Amazon S3 folder of a stored destination: the root is the empty text, any other folder ends with "/" and has no
// leading "/" ("/dados/x/" -> "dados/x/").
std::string NormalizaDestinoS3(const std::string& destino);

}  // namespace zel
