/*
 * Finds database tools on disk, decides whether a given one may run, runs it and words its
 * failure. The listing functions offer candidates from a version tree or from PATH-like folders;
 * they test only for an executable regular file. Ownership and write permission are tested by
 * VerificaFerramenta, which ExecutaFerramenta doesn't call, so callers must check a tool before
 * running it. The captured output then goes to TextoFalhaFerramenta, which picks the lines worth
 * showing.
 */
#include "shared/ferramentas_banco.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/process.h"
#include "shared/caminhos.h"
#include "shared/text.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

bool ExecutavelRegular(const std::string& caminho) {
    // The regular-file test matters because folders usually carry execute permission too. stat
    // follows links, so a link to a program counts.
    struct stat info {};
    return stat(caminho.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(caminho.c_str(), X_OK) == 0;
}

// "9.6" < "10" < "15": the numeric parts compared in order.
std::vector<long> PartesVersao(const std::string& nome) {
    // Numbers are needed because text order would put "9.6" after "10"; as vectors, {9, 6} sorts
    // before {10}.
    std::vector<long> partes;
    std::vector<std::string> textos;
    Split('.', nome, textos);
    for (const std::string& t : textos) partes.push_back(std::strtol(t.c_str(), nullptr, 10));
    return partes;
}

bool NomeDeVersao(const std::string& nome) {
    // Requiring a leading digit rules out names such as "." that the character test below would
    // accept.
    if (nome.empty() || !std::isdigit(static_cast<unsigned char>(nome[0]))) return false;
    return std::all_of(nome.begin(), nome.end(), [](unsigned char c) { return std::isdigit(c) || c == '.'; });
}

// The first file named nome in each folder, one per real folder (PATH often holds /bin and /usr/bin alike).
std::vector<std::string> ProcuraNasPastas(const std::vector<std::string>& pastas, const std::string& nome) {
    std::vector<std::string> encontrados;
    std::set<std::string> vistas;
    for (const std::string& pasta : pastas) {
        if (pasta.empty()) continue;
        const std::string caminho = ComBarra(pasta) + nome;
        if (!ExecutavelRegular(caminho)) continue;
        std::error_code erro;
        // Folders are compared by their resolved path: where /bin links to /usr/bin, only the one
        // listed first contributes. If resolving fails, the folder's own text serves as the key.
        // Folders without the tool are skipped earlier and never enter the set.
        const fs::path real = fs::canonical(pasta, erro);
        if (!vistas.insert(erro ? pasta : real.string()).second) continue;
        encontrados.push_back(caminho);
    }
    return encontrados;
}

std::string Junta(const std::vector<std::string>& partes, const std::string& separador) {
    std::string texto;
    for (size_t i = 0; i < partes.size(); ++i) {
        if (i) texto += separador;
        texto += partes[i];
    }
    return texto;
}

}  // namespace

std::vector<std::string> PastasDoPath() {
    const char* path = std::getenv("PATH");
    std::vector<std::string> partes;
    Split(':', path ? path : "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", partes);
    // Only absolute folders: an empty or relative element would search the current folder.
    std::vector<std::string> pastas;
    for (const std::string& pasta : partes)
        if (!pasta.empty() && pasta[0] == '/') pastas.push_back(pasta);
    return pastas;
}

std::vector<std::string> ObtemListaPgDump(const std::string& raiz) {
    std::vector<std::pair<std::vector<long>, std::string>> versoes;
    std::error_code erro;
    // The error_code overloads don't throw for a missing or unreadable folder; the loop just ends,
    // leaving the list empty or with what was found so far.
    for (fs::directory_iterator it(raiz, erro), fim; !erro && it != fim; it.increment(erro)) {
        const std::string nome = it->path().filename().string();
        const std::string pgDump = ComBarra(raiz) + nome + "/bin/pg_dump";
        if (NomeDeVersao(nome) && ExecutavelRegular(pgDump)) versoes.emplace_back(PartesVersao(nome), pgDump);
    }
    // Descending order puts the newest first: 15, then 10, then 9.6.
    std::sort(versoes.begin(), versoes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> lista;
    for (const auto& [versao, caminho] : versoes) lista.push_back(caminho);
    return lista;
}

std::vector<std::string> ObtemListaMySQLDump(const std::vector<std::string>& pastas) {
    return ProcuraNasPastas(pastas, "mysqldump");
}

std::vector<std::string> ObtemListaGbak(const std::vector<std::string>& pastas) {
    return ProcuraNasPastas(pastas, "gbak");
}

std::vector<std::string> ObtemListaSQLCmd(const std::vector<std::string>& pastas) {
    // The bare name is returned instead of a path, so VerificaFerramenta looks it up in PATH when
    // the tool is checked.
    if (ProcuraNasPastas(pastas, "sqlcmd").empty()) return {};
    return {"sqlcmd"};
}

std::string ProgramaVizinho(const std::string& ferramenta, const std::string& nome) {
    return PastaDoCaminho(ferramenta) + nome;
}

std::string CaminhoGstat(const std::string& gbak) {
    const std::string gstat = ProgramaVizinho(gbak, "gstat");
    if (ExecutavelRegular(gstat)) return gstat;
    // Returned without testing that it exists; the caller gets a path in either case.
    return ProgramaVizinho(gbak, "fbstat");
}

EstadoFerramenta VerificaFerramenta(const std::string& ferramenta, std::string* resolvido) {
    std::string caminho = ferramenta;
    if (ferramenta.empty()) return EstadoFerramenta::NaoEncontrada;
    if (ferramenta.find('/') == std::string::npos) {
        // Only the first match counts. If that file fails the ownership or permission test, the
        // result is Insegura and later folders aren't tried.
        const std::vector<std::string> achados = ProcuraNasPastas(PastasDoPath(), ferramenta);
        if (achados.empty()) return EstadoFerramenta::NaoEncontrada;
        caminho = achados.front();
    }
    // Written before the file is tested, so a refused path is reported too. It stays untouched for
    // an empty name or one not found in PATH.
    if (resolvido) *resolvido = caminho;
    struct stat info {};
    if (stat(caminho.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return EstadoFerramenta::NaoEncontrada;
    if (!ArquivoConfiavel(caminho) || access(caminho.c_str(), X_OK) != 0) return EstadoFerramenta::Insegura;
    return EstadoFerramenta::Confiavel;
}

bool ArquivoConfiavel(const std::string& caminho) {
    struct stat info {};
    if (stat(caminho.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // Root is accepted as well as the effective user, since packaged tools normally belong to
    // root.
    const bool doDono = info.st_uid == 0 || info.st_uid == geteuid();
    // Mode 0755 passes; 0775 fails because its group-write bit remains after the mask.
    return doDono && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string MotivoFerramenta(EstadoFerramenta estado) {
    switch (estado) {
        case EstadoFerramenta::Confiavel: return "";
        case EstadoFerramenta::NaoEncontrada: return "não encontrado";
        // Leaves the switch for the shared return below, so any value without a case of its own is
        // also worded as a refusal.
        case EstadoFerramenta::Insegura: break;
    }
    return "recusado: precisa ser um arquivo executável que somente o seu dono (root ou o usuário do backup) "
           "possa alterar";
}

SaidaFerramenta ExecutaFerramenta(const std::vector<std::string>& argv,
                                  const std::map<std::string, std::string>& ambiente) {
    OpcoesProcesso opcoes;
    opcoes.ambiente = ambiente;
    // Error output is captured too, because that is where tools usually explain a failure and
    // TextoFalhaFerramenta reads it from texto.
    opcoes.capturaErros = true;
    const ResultadoProcesso r = ExecutaAguardando(argv, opcoes);
    SaidaFerramenta saida;
    saida.iniciado = r.iniciado;
    saida.erro = r.erro;
    saida.codigoSaida = r.codigoSaida;
    saida.texto = r.saida;
    return saida;
}

std::string TextoFalhaFerramenta(const std::vector<std::string>& argv, const SaidaFerramenta& saida) {
    // Only a failed start has a meaningful errno; a program that ran is described by its output or
    // exit code.
    if (!saida.iniciado)
        return "Não foi possivel criar o processo " + Junta(argv, " ") + " (" + std::strerror(saida.erro) + ")";
    std::vector<std::string> linhas;
    // The last ten lines are taken before blank ones are dropped, so fewer than ten may remain; if
    // none do, the exit code is reported.
    for (const std::string& linha : UltimasLinhas(LinhasDoTexto(saida.texto), 10))
        if (!Trim(linha).empty()) linhas.push_back(Trim(linha));
    if (!linhas.empty()) return Junta(linhas, "\r\n");
    return "O programa " + argv.front() + " terminou com o código " + std::to_string(saida.codigoSaida) + ".";
}

std::vector<std::string> LinhasDoTexto(const std::string& texto) {
    std::vector<std::string> linhas;
    std::string atual;
    for (size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c == '\r' || c == '\n') {
            linhas.push_back(std::move(atual));
            // A moved-from string has an unspecified value, so it is cleared before collecting the
            // next line.
            atual.clear();
            // Skips the LF of a CR LF pair, which would otherwise add an empty line: "a\r\nb"
            // gives two lines, while "a\n\nb" gives three with an empty one between.
            if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
            continue;
        }
        atual += c;
    }
    // Keeps a last line that has no line break after it.
    if (!atual.empty()) linhas.push_back(std::move(atual));
    return linhas;
}

std::vector<std::string> UltimasLinhas(const std::vector<std::string>& linhas, size_t n) {
    // This guard also keeps end() - n from pointing before the first element.
    if (linhas.size() <= n) return linhas;
    return std::vector<std::string>(linhas.end() - static_cast<std::ptrdiff_t>(n), linhas.end());
}

}  // namespace zel
