/*
 * Sorts a source path into one file or a folder with a mask. The "*.*" must be added to a plain
 * folder before pasta and mascara are cut from the path, or its last element would be taken for a
 * name.
 */
#include "shared/origem_arquivo.h"

#include <filesystem>

#include "shared/caminhos.h"
#include "shared/files.h"
#include "shared/mask.h"

namespace zel {

LeituraOrigem LeOrigemArquivo(const std::string& origem) {
    LeituraOrigem o;
    if (origem.empty()) return o;
    o.caminho = std::filesystem::path(origem).lexically_normal().string();
    std::string ultimo = o.caminho.substr(PastaDoCaminho(o.caminho).size());
    if (!TemCuringa(ultimo) && PastaExiste(o.caminho)) {
        o.caminho = ComBarra(o.caminho) + "*.*";
        ultimo = "*.*";
    }
    o.pasta = PastaDoCaminho(o.caminho);
    o.arquivo = !TemCuringa(ultimo) && ultimo.find('.') != std::string::npos;
    if (!o.arquivo) o.mascara = MascaraDoCaminho(o.caminho);
    return o;
}

}  // namespace zel
