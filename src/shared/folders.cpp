#include "shared/folders.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/pasta_segura.h"
#include "shared/text.h"

namespace zel {
namespace fs = std::filesystem;

namespace {

// Absolute and normalised, without a trailing separator (so "a/b/" names the entry "b", not what it points to).
fs::path Normaliza(const std::string& caminho) {
    fs::path p = fs::absolute(fs::path(caminho)).lexically_normal();
    while (!p.has_filename() && p != p.root_path()) p = p.parent_path();
    return p;
}

bool EstritamenteAbaixo(const fs::path& caminho, const fs::path& raiz) {
    auto c = caminho.begin();
    for (auto r = raiz.begin(); r != raiz.end(); ++r, ++c) {
        if (r->empty()) continue;
        if (c == caminho.end() || *c != *r) return false;
    }
    for (; c != caminho.end(); ++c) {
        if (!c->empty() && *c != ".") return true;
    }
    return false;
}

// nome in the folder pai (held open) is a real folder, not a link or a file.
bool PastaReal(int pai, const std::string& nome) {
    struct stat info {};
    return fstatat(pai, nome.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Removes the real folder nome of the folder pai (held open); a link or a file there is refused.
bool RemovePastaEm(int pai, const std::string& nome, unsigned trabalhadores = 1) {
    return PastaReal(pai, nome) && RemoveEntradaParalela(pai, nome, trabalhadores);
}

// The root and the folder that holds pasta, which lies strictly below the root; every folder from the root down
// is opened without following a link.
struct LugarAbaixo {
    PastaAberta raiz, pai;
    std::string nome;  // of pasta in pai
};
bool AbreLugarAbaixo(const std::string& pasta, const std::string& raiz, LugarAbaixo& lugar) {
    if (pasta.empty() || raiz.empty()) return false;
    const fs::path c = Normaliza(pasta);
    const fs::path r = Normaliza(raiz);
    if (!EstritamenteAbaixo(c, r)) return false;
    lugar.raiz = PastaAberta(open(r.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!lugar.raiz.Aberta()) return false;
    lugar.pai = AbreAbaixo(lugar.raiz.fd(), c.parent_path().lexically_relative(r).string(), false);
    lugar.nome = c.filename().string();
    return lugar.pai.Aberta();
}

bool RemovePastaEm(const std::string& pai, const std::string& nome) {
    const PastaAberta pasta(open(pai.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return pasta.Aberta() && RemovePastaEm(pasta.fd(), nome);
}

}  // namespace

bool DeleteFolder(const std::string& pasta) {
    try {
        if (pasta.empty()) return false;
        const fs::path alvo = Normaliza(pasta);
        if (alvo == alvo.root_path()) return false;
        return RemovePastaEm(alvo.parent_path().string(), alvo.filename().string());
    } catch (...) {
        return false;
    }
}

bool CaminhoAbaixoDe(const std::string& caminho, const std::string& raiz) {
    try {
        if (caminho.empty() || raiz.empty()) return false;
        const fs::path c = Normaliza(caminho);
        const fs::path r = Normaliza(raiz);
        if (!EstritamenteAbaixo(c, r)) return false;
        // The same test on the real locations: a link on the way must not lead out of the root.
        std::error_code erro;
        const fs::path raizReal = fs::canonical(r, erro);
        if (erro) return false;
        const fs::path paiReal = fs::canonical(c.parent_path(), erro);
        if (erro) return false;
        return EstritamenteAbaixo(paiReal / c.filename(), raizReal);
    } catch (...) {
        return false;
    }
}

bool RemovePastaSegura(const std::string& pasta, const std::string& raiz, unsigned trabalhadores) {
    try {
        LugarAbaixo lugar;
        return AbreLugarAbaixo(pasta, raiz, lugar) && RemovePastaEm(lugar.pai.fd(), lugar.nome, trabalhadores);
    } catch (...) {
        return false;
    }
}

bool MovePastaSegura(const std::string& pasta, const std::string& raiz, const std::string& nome) {
    try {
        if (nome.empty() || nome == "." || nome == ".." || nome.find('/') != std::string::npos) return false;
        LugarAbaixo lugar;
        return AbreLugarAbaixo(pasta, raiz, lugar) && PastaReal(lugar.pai.fd(), lugar.nome) &&
               renameat2(lugar.pai.fd(), lugar.nome.c_str(), lugar.raiz.fd(), nome.c_str(), RENAME_NOREPLACE) == 0;
    } catch (...) {
        return false;
    }
}

bool CriaPastasAbaixo(const std::string& pasta, const std::string& raiz) {
    try {
        if (pasta.empty() || raiz.empty()) return false;
        const fs::path c = Normaliza(pasta);
        const fs::path r = Normaliza(raiz);
        if (!EstritamenteAbaixo(c, r)) return false;
        const PastaAberta base(open(r.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return base.Aberta() && AbreAbaixo(base.fd(), c.lexically_relative(r).string(), true).Aberta();
    } catch (...) {
        return false;
    }
}

namespace {

bool Dentro(const fs::path& caminho, const fs::path& raiz) {
    auto c = caminho.begin();
    for (auto r = raiz.begin(); r != raiz.end(); ++r, ++c) {
        if (r->empty()) continue;
        if (c == caminho.end() || *c != *r) return false;
    }
    return true;
}

fs::path SemSeparadorFinal(const fs::path& caminho) {
    fs::path p = caminho.lexically_normal();
    while (!p.has_filename() && p != p.root_path()) p = p.parent_path();
    return p;
}

// The folder is the root or lies below it, as written or once its links are resolved.
bool DentroDaRaiz(const std::string& pasta, const std::string& raiz) {
    const fs::path p = SemSeparadorFinal(pasta);
    const fs::path r = SemSeparadorFinal(raiz);
    if (Dentro(p, r)) return true;
    std::error_code erro;
    const fs::path pReal = fs::weakly_canonical(p, erro);
    if (erro) return false;
    const fs::path rReal = fs::weakly_canonical(r, erro);
    return !erro && Dentro(SemSeparadorFinal(pReal), SemSeparadorFinal(rReal));
}

}  // namespace

std::string MotivoDestinoRecusado(const std::string& destino, const std::string& raizTrabalho) {
    if (destino.empty() || destino[0] != '/') return "O destino " + Aspas(destino) + " não é um caminho absoluto!";
    if (DentroDaRaiz(destino, raizTrabalho))
        return "O destino " + Aspas(destino) + " fica dentro do diretório temporário " + Aspas(raizTrabalho) + "!";
    return "";
}

}  // namespace zel
