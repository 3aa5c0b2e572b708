/*
 * Tests an archive by reading from it, not only by opening it, and words the failure.
 */
#include "task_runner/nuvem_comum.h"

#include <fstream>

#include "shared/text.h"

namespace zel {

bool ArquivoLegivel(const std::string& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    char c;
    // An empty file gives no byte but sets eof, so it counts as readable.
    return entrada.is_open() && (entrada.read(&c, 1) || entrada.eof());
}

std::string TextoArquivoIlegivel(const std::string& arquivo) {
    return "Não foi possível ler o arquivo " + Aspas(arquivo) + ".";
}

}  // namespace zel
