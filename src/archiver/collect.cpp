#include "archiver/collect.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "shared/mask.h"

namespace zel::arquivador {

namespace {

namespace fs = std::filesystem;

std::string Junta(const std::string& pasta, const std::string& nome) {
    return pasta.empty() ? nome : pasta + "/" + nome;
}

class Coleta {
public:
    Coleta(const Opcoes& opcoes, Saida& saida)
        : opcoes_(opcoes), saida_(saida), atual_(fs::current_path().string()), arquivo_(Absoluto(opcoes.arquivo)) {}

    void Item(const std::string& item) {
        const fs::path caminho = Absoluto(item);
        struct stat info {};
        if (lstat(caminho.c_str(), &info) == 0) {
            if (stat(caminho.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                AdicionaPasta(NomeDoCaminho(caminho), info);
                Percorre(caminho, NomeDoCaminho(caminho), "", opcoes_.recursivo);
            } else {
                AdicionaArquivo(caminho, NomeDoCaminho(caminho));
            }
            return;
        }
        const int erro = errno;
        const fs::path pasta = caminho.parent_path();
        if (TemCuringa(caminho.filename().string()) && stat(pasta.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            Percorre(pasta, NomeDoCaminho(pasta), caminho.filename().string(), opcoes_.recursivo);
            return;
        }
        throw ErroFatal("Cannot find " + item + ": " + std::strerror(erro));
    }

    ListaEntradas entradas;

private:
    fs::path Absoluto(const std::string& texto) const {
        fs::path caminho = (fs::path(atual_) / texto).lexically_normal();
        if (!caminho.has_filename() && caminho.has_relative_path()) caminho = caminho.parent_path();
        return caminho;
    }

    // The path kept in the archive: relative to the working folder when below it, else absolute without "/".
    std::string NomeDoCaminho(const fs::path& caminho) const {
        const std::string texto = caminho.string();
        if (texto == atual_) return "";
        if (atual_ != "/" && texto.compare(0, atual_.size() + 1, atual_ + "/") == 0) return texto.substr(atual_.size() + 1);
        return texto.substr(1);
    }

    void AdicionaPasta(const std::string& nome, const struct stat& info) {
        if (opcoes_.semCaminhos || nome.empty()) return;
        entradas.Adiciona({Junta(opcoes_.prefixo, nome) + "/", "", info.st_mtime, 0, info.st_mode, true});
    }

    // Checks the file's kind only: it is opened when written, and reported there if it cannot be read.
    void AdicionaArquivo(const fs::path& caminho, const std::string& nome) {
        if (caminho == arquivo_) return;
        struct stat info {};
        if (stat(caminho.c_str(), &info) != 0) {
            saida_.Aviso(caminho.string(), std::strerror(errno));
            return;
        }
        if (!S_ISREG(info.st_mode)) {
            saida_.Aviso(caminho.string(), "Not a regular file");
            return;
        }
        const std::string guardado = opcoes_.semCaminhos ? caminho.filename().string() : nome;
        entradas.Adiciona({Junta(opcoes_.prefixo, guardado), caminho.string(), info.st_mtime,
                           static_cast<uint64_t>(info.st_size), info.st_mode, false});
    }

    // Symlinked folders are not followed (no loops); symlinked files are stored as the file they point to.
    void Percorre(const fs::path& pasta, const std::string& nomePasta, const std::string& mascara, bool recursivo) {
        std::error_code erro;
        std::vector<std::string> nomes;
        for (fs::directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro))
            nomes.push_back(it->path().filename().string());
        if (erro) {
            saida_.Aviso(pasta.string(), erro.message());
            return;
        }
        std::sort(nomes.begin(), nomes.end());
        for (const std::string& nome : nomes) {
            const fs::path caminho = pasta / nome;
            const bool combina = mascara.empty() || CorrespondeMascara(mascara, nome);
            struct stat info {};
            if (lstat(caminho.c_str(), &info) != 0) continue;  // removed meanwhile
            if (S_ISDIR(info.st_mode)) {
                if (!recursivo) continue;
                if (combina) AdicionaPasta(Junta(nomePasta, nome), info);
                Percorre(caminho, Junta(nomePasta, nome), mascara, true);
            } else if (combina && S_ISLNK(info.st_mode)) {
                if (stat(caminho.c_str(), &info) != 0)
                    saida_.Aviso(caminho.string(), std::strerror(errno));
                else if (S_ISREG(info.st_mode))
                    AdicionaArquivo(caminho, Junta(nomePasta, nome));
            } else if (combina && S_ISREG(info.st_mode)) {
                AdicionaArquivo(caminho, Junta(nomePasta, nome));
            }
        }
    }

    const Opcoes& opcoes_;
    Saida& saida_;
    const std::string atual_;
    const fs::path arquivo_;
};

}  // namespace

void ListaEntradas::Adiciona(const Entrada& e) {
    // The stored name is most often the end of the file's path: the text is then kept once.
    const bool nomeNoCaminho = !e.caminho.empty() && e.caminho.size() >= e.nome.size() &&
                               e.caminho.compare(e.caminho.size() - e.nome.size(), e.nome.size(), e.nome) == 0;
    const size_t tamanho = (nomeNoCaminho ? 0 : e.nome.size()) + e.caminho.size();
    // Names and paths are far below a block (PATH_MAX), so a record's text never spans two blocks.
    if (blocos_.empty() || blocos_.back().size() + tamanho > kBloco) {
        blocos_.emplace_back();
        blocos_.back().reserve(kBloco);
    }
    std::string& bloco = blocos_.back();
    registros_.push_back({(blocos_.size() - 1) * kBloco + bloco.size(), static_cast<uint32_t>(e.nome.size()),
                          static_cast<uint32_t>(e.caminho.size()), static_cast<int64_t>(e.modificacao), e.tamanho,
                          static_cast<uint32_t>(e.modo), e.pasta, nomeNoCaminho});
    if (!nomeNoCaminho) bloco += e.nome;
    bloco += e.caminho;
}

Entrada ListaEntradas::operator[](size_t indice) const {
    const Registro& r = registros_[indice];
    const std::string& bloco = blocos_[r.texto / kBloco];
    const size_t inicio = r.texto % kBloco;
    const size_t inicioCaminho = r.nomeNoCaminho ? inicio : inicio + r.tamanhoNome;
    const size_t inicioNome = r.nomeNoCaminho ? inicio + r.tamanhoCaminho - r.tamanhoNome : inicio;
    return {bloco.substr(inicioNome, r.tamanhoNome), bloco.substr(inicioCaminho, r.tamanhoCaminho),
            static_cast<std::time_t>(r.modificacao), r.tamanho, static_cast<mode_t>(r.modo), r.pasta};
}

ListaEntradas ColetaItens(const Opcoes& opcoes, Saida& saida) {
    Coleta coleta(opcoes, saida);
    for (const std::string& item : opcoes.itens) coleta.Item(item);
    return std::move(coleta.entradas);
}

}  // namespace zel::arquivador
