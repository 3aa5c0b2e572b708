/*
 * Pure text edits on "/"-separated paths, built on one another: MascaraDoCaminho on
 * PastaDoCaminho, the S3 form on ComBarra. Elements such as "." and ".." stay as written.
 */
#include "shared/caminhos.h"

#include <utility>

namespace zel {

std::string ComBarra(std::string pasta) {
    if (!pasta.empty() && pasta.back() != '/') pasta += '/';
    return pasta;
}

std::string SemBarraFinal(std::string caminho) {
    while (caminho.size() > 1 && caminho.back() == '/') caminho.pop_back();
    return caminho;
}

std::string SemBarrasDuplas(std::string caminho) {
    // The search resumes where it erased, so longer runs shrink fully: "a///b" becomes "a//b",
    // then "a/b".
    for (size_t pos = caminho.find("//"); pos != std::string::npos; pos = caminho.find("//", pos))
        caminho.erase(pos, 1);
    return caminho;
}

std::string UltimoElemento(std::string caminho) {
    caminho = SemBarraFinal(std::move(caminho));
    const size_t barra = caminho.rfind('/');
    return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

std::string PastaDoCaminho(const std::string& caminho) {
    const size_t barra = caminho.rfind('/');
    return barra == std::string::npos ? std::string() : caminho.substr(0, barra + 1);
}

std::string MascaraDoCaminho(const std::string& caminho) {
    const std::string mascara = caminho.substr(PastaDoCaminho(caminho).size());
    return mascara.empty() ? "*.*" : mascara;
}

std::string NormalizaDestinoS3(const std::string& destino) {
    if (destino == "/") return "";
    std::string pasta = destino;
    if (!pasta.empty() && pasta.front() == '/') pasta.erase(0, 1);
    pasta = ComBarra(pasta);
    // Only one leading "/" was dropped above, so "//" arrives here as "/" and also counts as the
    // root.
    return pasta == "/" ? "" : pasta;
}

}  // namespace zel
