#include "shared/folders.h"

#include <filesystem>
#include <system_error>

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

}  // namespace

bool DeleteFolder(const std::string& pasta) {
    try {
        if (pasta.empty()) return false;
        const fs::path alvo = Normaliza(pasta);
        if (alvo == alvo.root_path()) return false;
        std::error_code erro;
        const fs::file_status estado = fs::symlink_status(alvo, erro);
        if (erro || !fs::is_directory(estado)) return false;
        fs::remove_all(alvo, erro);
        if (erro) return false;
        return !fs::exists(fs::symlink_status(alvo, erro));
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

bool RemovePastaSegura(const std::string& pasta, const std::string& raiz) {
    if (!CaminhoAbaixoDe(pasta, raiz)) return false;
    return DeleteFolder(pasta);
}

}  // namespace zel
