/*
 * Recognises the program's own folders, files and backup archives when a walk over the sources
 * meets them. The Adiciona methods fill the lists beforehand: folders and files by device and
 * inode, archives by path, name and size. ArquivoProprio then tries the cheap comparisons first
 * and follows an archive's path on disk just when name or size makes it a candidate. That
 * following stays on the mounts the run uses, as given by DefineMontagens and
 * AdicionaCaminhoUsado. ListaCopias and LeListaCopias carry the archives and used paths as text
 * from one object to another.
 */
#include "shared/arquivos_proprios.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <deque>

#include "platform/pasta_segura.h"
#include "shared/caminhos.h"

namespace zel {

namespace {

constexpr int kMaximoLigacoes = 40;  // as the system allows in one path
// Stands where an archive's size would, and as it is not a number the two kinds of entry cannot be
// confused.
constexpr std::string_view kMarcaUsado = "usado";
// Where no mount of the table holds a path (a table read inside a changed root): all such paths count as one mount.
constexpr int kForaDaTabela = -1;

std::string NomeNoCaminho(const std::string& caminho) {
    const size_t barra = caminho.rfind('/');
    return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

// What the symbolic link at caminho names, as an absolute path, when that text alone tells it: an absolute target,
// or a relative one without "..", read from the link's folder. Empty otherwise.
std::string AlvoEscrito(const std::string& caminho) {
    std::string texto;
    struct stat info {};
    if (ConsultaDoSistema(Chamada::Readlink, caminho, info, texto) != 0 || texto.empty()) return {};
    if (texto[0] == '/') return SemBarrasDuplas(texto);
    const std::vector<std::string> elementos = Elementos(texto);
    // With ".." the text is not enough, because the element before it may itself be a link. A link
    // "/a/l" to "b/c" gives "/a/b/c".
    if (std::find(elementos.begin(), elementos.end(), "..") != elementos.end()) return {};
    return SemBarrasDuplas(PastaDoCaminho(caminho) + texto);
}

}  // namespace

// Answers like the system calls, 0 or -1. Lstat and Stat fill info, while Readlink fills alvo and
// leaves info alone.
int ConsultaDoSistema(Chamada chamada, const std::string& caminho, struct stat& info, std::string& alvo) {
    switch (chamada) {
        case Chamada::Lstat:
            return lstat(caminho.c_str(), &info);
        case Chamada::Stat:
            return stat(caminho.c_str(), &info);
        case Chamada::Readlink: {
            char texto[PATH_MAX];
            const ssize_t tamanho = readlink(caminho.c_str(), texto, sizeof texto);
            // readlink cuts a long target without saying so, so a result that fills the whole
            // buffer counts as a failure.
            if (tamanho < 0 || static_cast<size_t>(tamanho) >= sizeof texto) return -1;
            alvo.assign(texto, static_cast<size_t>(tamanho));
            return 0;
        }
    }
    return -1;
}

// Without a query function the real system calls are used; a given one replaces them in Segue and
// EhCopia.
ArquivosProprios::ArquivosProprios(ConsultaCaminho consulta)
    : consulta_(consulta ? std::move(consulta) : ConsultaCaminho(ConsultaDoSistema)) {}

void ArquivosProprios::AdicionaPasta(const std::string& caminho) {
    struct stat info {};
    // lstat, so a symbolic link to a folder is not registered as a folder of the program.
    if (caminho.empty() || caminho[0] != '/' || lstat(caminho.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    // The same folder under a second path has the same device and inode and is not listed again.
    if (!pastas_.insert({info.st_dev, info.st_ino}).second) return;
    pastasDadas_.push_back(caminho);
    char real[PATH_MAX];
    if (realpath(caminho.c_str(), real) == nullptr) return;
    std::string pasta = real;
    // The closing "/" makes the prefix test stop at whole names: "/a/b/" does not match "/a/bc/".
    if (pasta.back() != '/') pasta += '/';
    pastasReais_.push_back(std::move(pasta));
}

void ArquivosProprios::AdicionaArquivo(const std::string& caminho) {
    // stat follows links, so the file registered is the one a link leads to. A file that does not
    // exist yet is left out.
    struct stat info {};
    if (!caminho.empty() && caminho[0] == '/' && stat(caminho.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        arquivos_.insert({info.st_dev, info.st_ino});
}

void ArquivosProprios::AdicionaCopia(const std::string& caminho, int64_t tamanho) {
    if (caminho.empty() || caminho[0] != '/' || caminho.back() == '/') return;
    // The position in copias_ is the key used by porNome_, porTamanho_ and vistas_, so entries
    // must keep their places once added.
    const size_t indice = copias_.size();
    copias_.push_back({SemBarrasDuplas(caminho), tamanho});
    porNome_.emplace(NomeNoCaminho(caminho), indice);
    // An archive of size 0 or less can be found by name but not by size.
    if (tamanho > 0) porTamanho_.emplace(tamanho, indice);
}

void ArquivosProprios::AdicionaCaminhoUsado(const std::string& caminho) {
    if (caminho.empty() || caminho[0] != '/') return;
    usados_.push_back(SemBarrasDuplas(caminho));
    ComPais(MontagemDoCaminho(montagens_, usados_.back()), usadas_);
}

// Mount ids belong to one reading of the table, so the ids of the used paths are worked out again
// from the paths kept in usados_.
void ArquivosProprios::DefineMontagens(const std::string& mountinfo) {
    montagens_ = LeMontagens(mountinfo);
    AtualizaUsadas();
}

void ArquivosProprios::ComPais(const Montagem* montagem, std::set<int>& ids) const {
    // Adds the mount and its parents up to the root, since a path is followed from "/" and crosses
    // them all. Stopping at an id already present also ends the loop for a mount that is its own
    // parent.
    if (montagem == nullptr) ids.insert(kForaDaTabela);
    // A mount already there came with its parents.
    while (montagem != nullptr && ids.insert(montagem->id).second) {
        const int pai = montagem->pai;
        const auto achada =
            std::find_if(montagens_.begin(), montagens_.end(), [&](const Montagem& m) { return m.id == pai; });
        montagem = achada == montagens_.end() ? nullptr : &*achada;
    }
}

void ArquivosProprios::AtualizaUsadas() {
    usadas_.clear();
    for (const std::string& caminho : usados_) ComPais(MontagemDoCaminho(montagens_, caminho), usadas_);
}

// Writes entries such as "1024 /b/x.zip" and "usado /dados", each closed by a NUL. A path cannot
// contain that byte, so spaces and line breaks in names survive.
std::string ArquivosProprios::ListaCopias() const {
    std::string lista;
    for (const Copia& copia : copias_) {
        lista += std::to_string(copia.tamanho) + " " + copia.caminho;
        lista += '\0';
    }
    for (const std::string& caminho : usados_) {
        lista += std::string(kMarcaUsado) + " " + caminho;
        lista += '\0';
    }
    return lista;
}

// Everything is parsed before anything is added, so a malformed text returns false and leaves this
// object as it was. An empty text is valid and adds nothing.
bool ArquivosProprios::LeListaCopias(const std::string& texto) {
    std::vector<std::pair<std::string, int64_t>> lidas;
    std::vector<std::string> usados;
    size_t inicio = 0;
    while (inicio < texto.size()) {
        const size_t fim = texto.find('\0', inicio);
        const size_t espaco = texto.find(' ', inicio);
        // The first space ends the size or marker; later ones belong to the path. An entry without
        // its NUL, without a space or with nothing before the space is refused.
        if (fim == std::string::npos || espaco == std::string::npos || espaco >= fim || espaco == inicio) return false;
        std::string caminho = texto.substr(espaco + 1, fim - espaco - 1);
        const std::string_view marca(texto.data() + inicio, espaco - inicio);
        if (marca == kMarcaUsado) {
            usados.push_back(std::move(caminho));
        } else {
            int64_t tamanho = 0;
            const auto [fimNumero, erro] = std::from_chars(marca.data(), marca.data() + marca.size(), tamanho);
            // The number must fill the whole field, so "12x" is refused instead of being read as
            // 12.
            if (erro != std::errc() || fimNumero != marca.data() + marca.size()) return false;
            lidas.emplace_back(std::move(caminho), tamanho);
        }
        inicio = fim + 1;
    }
    for (const auto& [caminho, tamanho] : lidas) AdicionaCopia(caminho, tamanho);
    for (const std::string& caminho : usados) AdicionaCaminhoUsado(caminho);
    return true;
}

bool ArquivosProprios::PastaPropria(dev_t dispositivo, ino_t inode) const {
    // Inode 0 stands for an identity that is not known and never matches.
    return inode != 0 && !pastas_.empty() && pastas_.count({dispositivo, inode}) != 0;
}

bool ArquivosProprios::DentroDePastaPropria(const std::string& pasta) const {
    if (pastas_.empty()) return false;
    char real[PATH_MAX];
    // Links are resolved first, because pastasReais_ holds resolved paths. A folder that cannot be
    // resolved counts as outside.
    if (realpath(pasta.c_str(), real) == nullptr) return false;
    std::string caminho = real;
    if (caminho.back() != '/') caminho += '/';
    for (const std::string& propria : pastasReais_)
        if (caminho.compare(0, propria.size(), propria) == 0) return true;
    return false;
}

// Finds the mount the met file lies on, by the kernel's mount id if possible and otherwise by its
// path. Null when the walk gave no folder or no mount of the table holds the path.
const Montagem* ArquivosProprios::MontagemDoVisto(const ArquivoVisto& visto) const {
    if (visto.pasta.empty()) return nullptr;
    const std::string caminho = SemBarrasDuplas(std::string(visto.pasta) + std::string(visto.nome));
    // What the walk read (a link's target): the walk has been there already.
    struct statx info {};
    // The flags keep this from setting off an automount or waiting for a network server to refresh
    // its data. The mask is tested because older kernels do not return the mount id.
    if (statx(AT_FDCWD, caminho.c_str(), AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_MNT_ID, &info) == 0 &&
        (info.stx_mask & STATX_MNT_ID) != 0) {
        for (const Montagem& montagem : montagens_)
            if (static_cast<uint64_t>(montagem.id) == info.stx_mnt_id) return &montagem;
    }
    // No mount ID from the kernel, or one of a mount made after the table was read.
    return MontagemDoCaminho(montagens_, caminho);
}

// Resolves a path one element at a time, as realpath would, but checks the mount of each element
// before touching it: a network mount that does not answer could hold the walk up. Three results
// are possible: no value when the path leaves the permitted mounts, an empty text when it cannot
// be resolved, and otherwise the path without links.
std::optional<std::string> ArquivosProprios::Segue(const std::string& caminho, const std::set<int>& permitidas) const {
    const std::vector<std::string> elementos = Elementos(caminho);
    std::deque<std::string> faltam(elementos.begin(), elementos.end());
    std::string feito;  // empty: "/"
    int ligacoes = 0;
    while (!faltam.empty()) {
        const std::string elemento = std::move(faltam.front());
        faltam.pop_front();
        if (elemento == "..") {
            // Drops the last element: "/a/b" becomes "/a", then "", and ".." at the root stays
            // there. What is in feito has no links left, so cutting the text is correct.
            feito.erase(feito.empty() ? 0 : feito.rfind('/'));
            continue;
        }
        const std::string proximo = feito + "/" + elemento;
        // With no mount table there is nothing to compare with, and the path is followed without
        // limits.
        if (!montagens_.empty()) {
            const Montagem* montagem = MontagemDoCaminho(montagens_, proximo);
            if (permitidas.count(montagem ? montagem->id : kForaDaTabela) == 0) return std::nullopt;
        }
        struct stat info {};
        std::string alvo;
        if (consulta_(Chamada::Lstat, proximo, info, alvo) != 0) return std::string();
        if (S_ISLNK(info.st_mode)) {
            if (++ligacoes > kMaximoLigacoes || consulta_(Chamada::Readlink, proximo, info, alvo) != 0 || alvo.empty())
                return std::string();
            // A relative target goes on from feito, the link's folder. For "/m/l/x" with l
            // pointing to "d/e", the elements left become d, e, x and the result is "/m/d/e/x".
            if (alvo[0] == '/') feito.clear();
            const std::vector<std::string> doAlvo = Elementos(alvo);
            faltam.insert(faltam.begin(), doAlvo.begin(), doAlvo.end());
            continue;
        }
        // Something that is not a folder cannot have further elements below it.
        if (!faltam.empty() && !S_ISDIR(info.st_mode)) return std::string();
        feito = proximo;
    }
    return feito;
}

// Compares the met file with one archive by device and inode, so the path that led to it does not
// matter. The archive's identity is looked up once and kept in vistas_.
bool ArquivosProprios::EhCopia(size_t indice, const ArquivoVisto& visto, const std::set<int>& permitidas) const {
    auto vista = vistas_.find(indice);
    if (vista == vistas_.end()) {
        const std::optional<std::string> caminho = Segue(copias_[indice].caminho, permitidas);
        // Given up before another mount: another file, whose mount may be one the run uses, can still be it.
        if (!caminho) return false;
        // Stays empty when the archive is missing or not a regular file, and that is remembered
        // too: later files are then compared without touching the disk again.
        std::optional<std::pair<dev_t, ino_t>> identidade;
        struct stat info {};
        std::string alvo;
        if (!caminho->empty() && consulta_(Chamada::Stat, *caminho, info, alvo) == 0 && S_ISREG(info.st_mode))
            identidade = std::make_pair(info.st_dev, info.st_ino);
        vista = vistas_.emplace(indice, identidade).first;
    }
    return vista->second && *vista->second == std::make_pair(visto.dispositivo, visto.inode);
}

bool ArquivosProprios::ArquivoProprio(const ArquivoVisto& visto) const {
    // Without an inode, or with neither files nor archives registered, nothing can match.
    if (visto.inode == 0 || (arquivos_.empty() && copias_.empty())) return false;
    if (arquivos_.count({visto.dispositivo, visto.inode}) != 0) return true;
    // The archives it can be: of its name, or, reached through a link under another name, of its size.
    std::vector<size_t> candidatas;
    const auto [nomeInicio, nomeFim] = porNome_.equal_range(visto.nome);
    for (auto it = nomeInicio; it != nomeFim; ++it) candidatas.push_back(it->second);
    // Size is consulted just for files reached through a link, since many unrelated files share a
    // size and each candidate may cost a lookup.
    if (visto.ligacao && visto.tamanho > 0) {
        const auto [tamanhoInicio, tamanhoFim] = porTamanho_.equal_range(visto.tamanho);
        for (auto it = tamanhoInicio; it != tamanhoFim; ++it)
            if (std::find(candidatas.begin(), candidatas.end(), it->second) == candidatas.end())
                candidatas.push_back(it->second);
    }
    if (candidatas.empty()) return false;
    // At an archive's path, or a symbolic link that names it: that archive, with nothing looked up.
    if (!visto.pasta.empty()) {
        // This comparison needs text alone, so it also recognises an archive that cannot be
        // reached at the moment.
        const std::string caminho = SemBarrasDuplas(std::string(visto.pasta) + std::string(visto.nome));
        const std::string alvo = visto.simbolica ? AlvoEscrito(caminho) : std::string();
        for (const size_t indice : candidatas)
            if (copias_[indice].caminho == caminho || (!alvo.empty() && copias_[indice].caminho == alvo)) return true;
    }
    // Otherwise each is followed through the mounts the run uses: those of its sources and local destinations, and
    // the one the walk met the file on.
    std::set<int> permitidas = usadas_;
    if (!montagens_.empty()) ComPais(MontagemDoVisto(visto), permitidas);
    for (const size_t indice : candidatas)
        if (EhCopia(indice, visto, permitidas)) return true;
    return false;
}

}  // namespace zel
