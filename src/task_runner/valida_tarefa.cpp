#include "task_runner/valida_tarefa.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "shared/text.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

bool Dentro(const fs::path& caminho, const fs::path& raiz) {
    auto c = caminho.begin();
    for (auto r = raiz.begin(); r != raiz.end(); ++r, ++c) {
        if (r->empty()) continue;
        if (c == caminho.end() || *c != *r) return false;
    }
    return true;
}

fs::path SemBarraFinal(const fs::path& caminho) {
    fs::path p = caminho.lexically_normal();
    while (!p.has_filename() && p != p.root_path()) p = p.parent_path();
    return p;
}

// The folder is the root or lies below it, as written or once its links are resolved.
bool DentroDaRaiz(const std::string& pasta, const std::string& raiz) {
    const fs::path p = SemBarraFinal(pasta);
    const fs::path r = SemBarraFinal(raiz);
    if (Dentro(p, r)) return true;
    std::error_code erro;
    const fs::path pReal = fs::weakly_canonical(p, erro);
    if (erro) return false;
    const fs::path rReal = fs::weakly_canonical(r, erro);
    return !erro && Dentro(SemBarraFinal(pReal), SemBarraFinal(rReal));
}

}  // namespace

std::string ValoresInvalidosTarefa(const DadosTarefa& dados, const std::string& raizTrabalho) {
    if (!dados.tarefa.valoresInvalidos.empty()) return dados.tarefa.valoresInvalidos;
    if (!dados.opcoes.valoresInvalidos.empty()) return dados.opcoes.valoresInvalidos;
    for (const LinhaDestinoPasta& destino : dados.destinosPasta) {
        if (destino.destino.empty() || destino.destino[0] != '/')
            return "O destino " + Aspas(destino.destino) + " não é um caminho absoluto!";
        if (DentroDaRaiz(destino.destino, raizTrabalho))
            return "O destino " + Aspas(destino.destino) + " fica dentro do diretório temporário " +
                   Aspas(raizTrabalho) + "!";
    }
    return "";
}

}  // namespace zel
