#pragma once
// A file-source line as every program reads it: the path of one file, or a folder and a file mask.
#include <string>

namespace zel {

struct LeituraOrigem {
    bool arquivo = false;   // one file; else a folder with a mask
    std::string caminho;    // lexically normalised; a folder typed without a mask is <folder>/*.*
    std::string pasta;      // the folder, ending in "/"
    std::string mascara;    // folder sources: the mask ("*.*" when none was given)
};

// Only the last element can hold a mask ("*" or "?"); folders above it may have those characters in their names.
// A last element without one that names an existing folder (or a link to one) is that whole folder. Otherwise it is
// one file when it has an extension, and a mask naming the entries of that name when it has none.
LeituraOrigem LeOrigemArquivo(const std::string& origem);

}  // namespace zel
