#include "shared/arquivos_proprios.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "shared/caminhos.h"

namespace zel {

namespace {

std::string NomeNoCaminho(const std::string& caminho) {
    const size_t barra = caminho.rfind('/');
    return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

// What the symbolic link at caminho names, as an absolute path, when that text alone tells it: an absolute target,
// or a relative one without "..", read from the link's folder. Empty otherwise.
std::string AlvoEscrito(const std::string& caminho) {
    char alvo[PATH_MAX];
    const ssize_t tamanho = readlink(caminho.c_str(), alvo, sizeof alvo);
    if (tamanho <= 0 || static_cast<size_t>(tamanho) >= sizeof alvo) return {};
    const std::string texto(alvo, static_cast<size_t>(tamanho));
    if (texto[0] == '/') return SemBarrasDuplas(texto);
    for (const std::filesystem::path& elemento : std::filesystem::path(texto))
        if (elemento == "..") return {};
    return SemBarrasDuplas(PastaDoCaminho(caminho) + texto);
}

}  // namespace

ArquivosProprios::ArquivosProprios(ConsultaCaminho consulta) : consulta_(std::move(consulta)) {}

bool ArquivosProprios::Identidade(const std::string& caminho, struct stat& info) const {
    if (caminho.empty() || caminho[0] != '/') return false;
    return (consulta_ ? consulta_(caminho, info) : stat(caminho.c_str(), &info)) == 0;
}

void ArquivosProprios::AdicionaPasta(const std::string& caminho) {
    struct stat info {};
    if (caminho.empty() || caminho[0] != '/' || lstat(caminho.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    if (!pastas_.insert({info.st_dev, info.st_ino}).second) return;
    pastasDadas_.push_back(caminho);
    char real[PATH_MAX];
    if (realpath(caminho.c_str(), real) == nullptr) return;
    std::string pasta = real;
    if (pasta.back() != '/') pasta += '/';
    pastasReais_.push_back(std::move(pasta));
}

void ArquivosProprios::AdicionaArquivo(const std::string& caminho) {
    struct stat info {};
    if (Identidade(caminho, info) && S_ISREG(info.st_mode)) arquivos_.insert({info.st_dev, info.st_ino});
}

void ArquivosProprios::AdicionaCopia(const std::string& caminho, int64_t tamanho) {
    if (caminho.empty() || caminho[0] != '/' || caminho.back() == '/') return;
    const size_t indice = copias_.size();
    copias_.push_back({SemBarrasDuplas(caminho), tamanho});
    SituaCopia(indice);
    porNome_.emplace(NomeNoCaminho(caminho), indice);
    if (tamanho > 0) porTamanho_.emplace(tamanho, indice);
}

void ArquivosProprios::DefineMontagens(const std::string& mountinfo) {
    montagens_ = LeMontagens(mountinfo);
    for (size_t indice = 0; indice < copias_.size(); ++indice) SituaCopia(indice);
}

void ArquivosProprios::SituaCopia(size_t indice) {
    Copia& copia = copias_[indice];
    const Montagem* montagem = MontagemDoCaminho(montagens_, copia.caminho);
    copia.dispositivo = montagem ? montagem->dispositivo : 0;
    copia.rede = montagem && montagem->Rede();
}

std::string ArquivosProprios::ListaCopias() const {
    std::string lista;
    for (const Copia& copia : copias_) {
        lista += std::to_string(copia.tamanho) + " " + copia.caminho;
        lista += '\0';
    }
    return lista;
}

bool ArquivosProprios::LeListaCopias(const std::string& texto) {
    std::vector<std::pair<std::string, int64_t>> lidas;
    size_t inicio = 0;
    while (inicio < texto.size()) {
        const size_t fim = texto.find('\0', inicio);
        const size_t espaco = texto.find(' ', inicio);
        if (fim == std::string::npos || espaco == std::string::npos || espaco >= fim || espaco == inicio) return false;
        int64_t tamanho = 0;
        const auto [fimNumero, erro] = std::from_chars(texto.data() + inicio, texto.data() + espaco, tamanho);
        if (erro != std::errc() || fimNumero != texto.data() + espaco) return false;
        lidas.emplace_back(texto.substr(espaco + 1, fim - espaco - 1), tamanho);
        inicio = fim + 1;
    }
    for (const auto& [caminho, tamanho] : lidas) AdicionaCopia(caminho, tamanho);
    return true;
}

bool ArquivosProprios::PastaPropria(dev_t dispositivo, ino_t inode) const {
    return inode != 0 && !pastas_.empty() && pastas_.count({dispositivo, inode}) != 0;
}

bool ArquivosProprios::DentroDePastaPropria(const std::string& pasta) const {
    if (pastas_.empty()) return false;
    char real[PATH_MAX];
    if (realpath(pasta.c_str(), real) == nullptr) return false;
    std::string caminho = real;
    if (caminho.back() != '/') caminho += '/';
    for (const std::string& propria : pastasReais_)
        if (caminho.compare(0, propria.size(), propria) == 0) return true;
    return false;
}

bool ArquivosProprios::EhCopia(size_t indice, dev_t dispositivo, ino_t inode) const {
    auto vista = vistas_.find(indice);
    if (vista == vistas_.end()) {
        struct stat info {};
        std::optional<std::pair<dev_t, ino_t>> identidade;
        if (Identidade(copias_[indice].caminho, info) && S_ISREG(info.st_mode))
            identidade = std::make_pair(info.st_dev, info.st_ino);
        vista = vistas_.emplace(indice, identidade).first;
    }
    return vista->second && *vista->second == std::make_pair(dispositivo, inode);
}

bool ArquivosProprios::ArquivoProprio(const ArquivoVisto& visto) const {
    if (visto.inode == 0 || (arquivos_.empty() && copias_.empty())) return false;
    if (arquivos_.count({visto.dispositivo, visto.inode}) != 0) return true;
    // The archives it can be: of its name, or, reached through a link under another name, of its size.
    std::vector<size_t> candidatas;
    const auto [nomeInicio, nomeFim] = porNome_.equal_range(visto.nome);
    for (auto it = nomeInicio; it != nomeFim; ++it) candidatas.push_back(it->second);
    if (visto.ligacao && visto.tamanho > 0) {
        const auto [tamanhoInicio, tamanhoFim] = porTamanho_.equal_range(visto.tamanho);
        for (auto it = tamanhoInicio; it != tamanhoFim; ++it)
            if (std::find(candidatas.begin(), candidatas.end(), it->second) == candidatas.end())
                candidatas.push_back(it->second);
    }
    if (candidatas.empty()) return false;
    // At an archive's path, or a symbolic link that names it: that archive, with nothing looked up.
    if (!visto.pasta.empty()) {
        const std::string caminho = SemBarrasDuplas(std::string(visto.pasta) + std::string(visto.nome));
        const std::string alvo = visto.simbolica ? AlvoEscrito(caminho) : std::string();
        for (const size_t indice : candidatas)
            if (copias_[indice].caminho == caminho || (!alvo.empty() && copias_[indice].caminho == alvo)) return true;
    }
    // The archives on the file's own device first. One on another device can be the file only when its path crosses
    // mounts through a link; one on another network mount is never looked up.
    for (const bool mesmoDispositivo : {true, false}) {
        for (const size_t indice : candidatas) {
            const Copia& copia = copias_[indice];
            if ((copia.dispositivo == visto.dispositivo) != mesmoDispositivo) continue;
            if (!mesmoDispositivo && copia.rede) continue;
            if (EhCopia(indice, visto.dispositivo, visto.inode)) return true;
        }
    }
    return false;
}

}  // namespace zel
