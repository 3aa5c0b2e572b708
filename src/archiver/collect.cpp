#include "archiver/collect.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/system.h"
#include "shared/arquivos_proprios.h"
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
        : opcoes_(opcoes),
          saida_(saida),
          atual_(fs::current_path().string()),
          arquivo_(Absoluto(opcoes.arquivo)),
          excluidos_(opcoes.consulta) {
        for (const std::string& excluido : opcoes.excluidos) {
            const std::string caminho = Absoluto(excluido).string();
            struct stat info {};
            if (lstat(caminho.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                excluidos_.AdicionaPasta(caminho);
            else
                excluidos_.AdicionaArquivo(caminho);
        }
        for (const std::string& lista : opcoes.listas) LeLista(Absoluto(lista).string());
        if (excluidos_.TemCopias()) {
            for (const std::string& item : opcoes.itens) excluidos_.AdicionaCaminhoUsado(Absoluto(item).string());
            excluidos_.DefineMontagens(opcoes.leMountinfo ? opcoes.leMountinfo() : LeMountinfo());
        }
    }

    void Item(const std::string& item) {
        const fs::path caminho = Absoluto(item);
        struct stat info {};
        if (lstat(caminho.c_str(), &info) == 0) {
            const bool ligacao = S_ISLNK(info.st_mode);
            if (stat(caminho.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                // A folder that the program works in holds nothing to save.
                if (excluidos_.DentroDePastaPropria(caminho)) return;
                AdicionaPasta(NomeDoCaminho(caminho), info);
                Percorre(caminho, NomeDoCaminho(caminho), "", opcoes_.recursivo);
            } else if (!excluidos_.DentroDePastaPropria(caminho.parent_path())) {
                // A file in a folder that the program works in is not saved either.
                AdicionaArquivo(caminho, NomeDoCaminho(caminho), ligacao);
            }
            return;
        }
        const int erro = errno;
        const fs::path pasta = caminho.parent_path();
        if (TemCuringa(caminho.filename().string()) && stat(pasta.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            if (excluidos_.DentroDePastaPropria(pasta)) return;
            Percorre(pasta, NomeDoCaminho(pasta), caminho.filename().string(), opcoes_.recursivo);
            return;
        }
        throw ErroFatal("Cannot find " + item + ": " + std::strerror(erro));
    }

    ListaEntradas entradas;

private:
    // A list that cannot be read leaves nothing out and stops the run: the archive would hold delivered archives.
    void LeLista(const std::string& lista) {
        std::ifstream arquivo(lista, std::ios::binary);
        if (!arquivo.is_open()) throw ErroFatal("Cannot open the list " + lista + ": " + std::strerror(errno));
        const std::string texto{std::istreambuf_iterator<char>(arquivo), std::istreambuf_iterator<char>()};
        if (arquivo.bad() || !excluidos_.LeListaCopias(texto)) throw ErroFatal("Cannot read the list " + lista);
    }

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
    // ligacao: the item is a symbolic link.
    void AdicionaArquivo(const fs::path& caminho, const std::string& nome, bool ligacao) {
        if (caminho == arquivo_) return;
        struct stat info {};
        if (stat(caminho.c_str(), &info) != 0) {
            saida_.Aviso(caminho.string(), std::strerror(errno));
            return;
        }
        AdicionaRegular(caminho.string(), nome, info, ligacao);
    }

    // ligacao: reached through a symbolic link.
    void AdicionaRegular(const std::string& caminho, const std::string& nome, const struct stat& info, bool ligacao) {
        // The archive being written, and the files left out by -x.
        if (caminho == arquivo_.native()) return;
        const size_t barra = caminho.rfind('/');
        const std::string_view visto(caminho);
        if (excluidos_.ArquivoProprio({visto.substr(barra + 1), info.st_dev, info.st_ino,
                                       static_cast<int64_t>(info.st_size), ligacao || info.st_nlink > 1,
                                       visto.substr(0, barra + 1), ligacao}))
            return;
        if (!S_ISREG(info.st_mode)) {
            saida_.Aviso(caminho, "Not a regular file");
            return;
        }
        const std::string guardado = opcoes_.semCaminhos ? caminho.substr(caminho.rfind('/') + 1) : nome;
        entradas.Adiciona({Junta(opcoes_.prefixo, guardado), caminho, info.st_mtime,
                           static_cast<uint64_t>(info.st_size), info.st_mode, false});
    }

    struct Listado {
        std::string nome;
        struct stat info;  // of what a link points to
        bool ligacao;
        int erro;          // of the look-up of what a link points to
    };

    // The entries of a folder, sorted, each looked up relative to the open folder: links as what they point to.
    // The folder is closed before any folder below it is walked.
    bool Lista(const std::string& pasta, std::vector<Listado>& itens) {
        const int fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
        if (dir == nullptr) {
            saida_.Aviso(pasta, std::strerror(errno));
            if (fd >= 0) close(fd);
            return false;
        }
        for (;;) {
            errno = 0;
            const dirent* e = readdir(dir);
            if (e == nullptr) break;
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            Listado item{e->d_name, {}, false, 0};
            if (fstatat(dirfd(dir), e->d_name, &item.info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // removed meanwhile
            if (S_ISLNK(item.info.st_mode)) {
                item.ligacao = true;
                if (fstatat(dirfd(dir), e->d_name, &item.info, 0) != 0) item.erro = errno;
            }
            itens.push_back(std::move(item));
        }
        const int erro = errno;
        closedir(dir);
        if (erro != 0) {
            saida_.Aviso(pasta, std::strerror(erro));
            return false;
        }
        std::sort(itens.begin(), itens.end(), [](const Listado& a, const Listado& b) { return a.nome < b.nome; });
        return true;
    }

    // Symlinked folders are not followed (no loops); symlinked files are stored as the file they point to.
    void Percorre(const fs::path& pasta, const std::string& nomePasta, const std::string& mascara, bool recursivo) {
        const std::string base = pasta.native() == "/" ? std::string() : pasta.native();
        std::vector<Listado> itens;
        if (!Lista(pasta.native(), itens)) return;
        for (const Listado& item : itens) {
            const std::string caminho = base + "/" + item.nome;
            // Nothing is opened by a path the system cannot take: such an entry is passed over, as one that
            // vanished.
            if (caminho.size() >= PATH_MAX) continue;
            const bool combina = mascara.empty() || CorrespondeMascara(mascara, item.nome);
            if (!item.ligacao && S_ISDIR(item.info.st_mode)) {
                if (!recursivo || excluidos_.PastaPropria(item.info.st_dev, item.info.st_ino)) continue;
                if (combina) AdicionaPasta(Junta(nomePasta, item.nome), item.info);
                Percorre(caminho, Junta(nomePasta, item.nome), mascara, true);
            } else if (!combina) {
                continue;
            } else if (item.erro != 0) {
                saida_.Aviso(caminho, std::strerror(item.erro));
            } else if (S_ISREG(item.info.st_mode)) {
                AdicionaRegular(caminho, Junta(nomePasta, item.nome), item.info, item.ligacao);
            }
        }
    }

    const Opcoes& opcoes_;
    Saida& saida_;
    const std::string atual_;
    const fs::path arquivo_;
    ArquivosProprios excluidos_;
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
