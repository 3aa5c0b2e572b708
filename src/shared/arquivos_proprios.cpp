#include "shared/arquivos_proprios.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace zel {

void ArquivosProprios::Adiciona(const std::string& caminho) {
    if (caminho.empty() || caminho[0] != '/') return;
    struct stat info {};
    if (stat(caminho.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    if (!identidades_.insert({info.st_dev, info.st_ino}).second) return;
    char real[PATH_MAX];
    if (realpath(caminho.c_str(), real) != nullptr) reais_.emplace_back(real);
}

std::vector<std::string> ArquivosProprios::Abaixo(const std::string& pastaReal) const {
    std::vector<std::string> abaixo;
    for (const std::string& real : reais_)
        if (real.size() > pastaReal.size() && real.compare(0, pastaReal.size(), pastaReal) == 0)
            abaixo.push_back(real);
    return abaixo;
}

}  // namespace zel
