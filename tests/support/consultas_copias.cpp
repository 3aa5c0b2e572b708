/*
 * Builds the text of a made-up mount table and records disk look-ups while still making them. The
 * function from Consulta notes each call in a shared list and then hands it to ConsultaDoSistema,
 * so callers get real results. Olhadas and Abaixo filter that list under the same mutex, and Limpa
 * empties it between steps.
 */
#include "support/consultas_copias.h"

namespace zel::teste {

namespace {

const char* NomeDaChamada(Chamada chamada) {
    switch (chamada) {
        case Chamada::Lstat:
            return "lstat ";
        case Chamada::Readlink:
            return "readlink ";
        case Chamada::Stat:
            return "stat ";
    }
    return "";
}

}  // namespace

std::string MontagensDeTeste(const std::vector<std::pair<std::string, std::string>>& montagens) {
    constexpr long kRaiz = 2000000001;
    std::string texto =
        std::to_string(kRaiz) + " " + std::to_string(kRaiz - 1) + " 0:4242 / / rw - ext4 /dev/raiz rw\n";
    long id = kRaiz;
    for (const auto& [ponto, tipo] : montagens) {
        ++id;
        // IDs and device minors rise together: the first mount gets ID 2000000002 and device
        // 0:4243, so no two entries share either.
        texto += std::to_string(id) + " " + std::to_string(kRaiz) + " 0:" + std::to_string(id - kRaiz + 4242) +
                 " / " + ponto + " rw - " + tipo + " origem" + std::to_string(id) + " rw\n";
    }
    return texto;
}

ConsultaCaminho ChamadasGravadas::Consulta() {
    // The returned function keeps a pointer to this object, which must outlive it. The lock ends
    // before the real call, so a slow disk holds up no other thread.
    return [this](Chamada chamada, const std::string& caminho, struct stat& info, std::string& alvo) {
        {
            std::lock_guard<std::mutex> guarda(trava_);
            chamadas_.emplace_back(chamada, caminho);
        }
        return ConsultaDoSistema(chamada, caminho, info, alvo);
    };
}

void ChamadasGravadas::Limpa() {
    std::lock_guard<std::mutex> guarda(trava_);
    chamadas_.clear();
}

std::vector<std::string> ChamadasGravadas::Olhadas() const {
    std::lock_guard<std::mutex> guarda(trava_);
    std::vector<std::string> olhadas;
    for (const auto& [chamada, caminho] : chamadas_)
        if (chamada == Chamada::Stat) olhadas.push_back(caminho);
    return olhadas;
}

std::vector<std::string> ChamadasGravadas::Abaixo(const std::string& pasta) const {
    std::lock_guard<std::mutex> guarda(trava_);
    std::vector<std::string> abaixo;
    // The added "/" keeps siblings out: "/a/b" matches "/a/b/c" but not "/a/bc". Pass pasta
    // without a trailing slash.
    for (const auto& [chamada, caminho] : chamadas_)
        if (caminho == pasta || caminho.compare(0, pasta.size() + 1, pasta + "/") == 0)
            abaixo.push_back(NomeDaChamada(chamada) + caminho);
    return abaixo;
}

}  // namespace zel::teste
