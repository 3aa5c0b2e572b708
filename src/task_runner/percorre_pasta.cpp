/*
 * Walks a folder tree depth first, hands each file to a visitor and adds up the errors the visitor
 * counts. PercorrePasta prepares the work folder's path and starts Percorre, which asks a listing
 * function for each folder's entries, passes over the program's own files and calls itself for
 * subfolders. ListagemLocal is such a listing function for local folders. It keeps a stack of open
 * folders between calls, so a subfolder listed after its parent is opened relative to it.
 */
#include "task_runner/percorre_pasta.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "shared/caminhos.h"
#include "shared/folders.h"
#include "shared/mask.h"

namespace zel {

namespace {


// Paths are joined by plain concatenation, so pasta and destino must end in "/". A std::exception
// ends only the folder it arose in: that call counts it through Excecao and returns, and the
// parent goes on with its next entry.
int Percorre(const std::string& pasta, const std::string& mascara, const std::string& destino,
             const std::string& pastaTrabalho, const ArquivosProprios* proprios, const FuncaoListagem& lista,
             VisitaPasta& visita) {
    int erros = 0;
    try {
        ListagemPasta listagem = lista(pasta, mascara);
        if (listagem.Erro() != 0) erros += visita.ListagemComErro(pasta, mascara, listagem);
        const bool espelha = visita.EspelhaPastas();
        // The run's archive has the work folder's path plus ".rar": for "/t/x" the walk passes
        // over the folder "/t/x" and the file "/t/x.rar".
        const std::string arquivoTrabalho = pastaTrabalho + ".rar";
        // pasta + nome is that path.
        const auto eh = [&](const std::string& nome, const std::string& caminho) {
            return caminho.size() == pasta.size() + nome.size() && caminho.compare(0, pasta.size(), pasta) == 0 &&
                   caminho.compare(pasta.size(), nome.size(), nome) == 0;
        };
        for (const EntradaPasta& entrada : listagem.entradas) {
            const std::string& nome = entrada.nome;
            if (entrada.tipo == DT_DIR) {
                if (eh(nome, pastaTrabalho)) continue;
                if (proprios && proprios->PastaPropria(entrada.dispositivo, entrada.inode)) continue;
                const std::string item = pasta + nome;
                // A folder that cannot be made shows in the copies below; nothing outside the work root is made.
                if (espelha) CriaPastasAbaixo(destino + nome, PastaDoCaminho(pastaTrabalho));
                erros += Percorre(item + "/", mascara, destino + nome + "/", pastaTrabalho, proprios, lista, visita);
            } else {
                if (eh(nome, arquivoTrabalho)) continue;
                if (proprios && proprios->ArquivoProprio({nome, entrada.dispositivo, entrada.inode, entrada.tamanho,
                                                          entrada.ligacao, pasta, entrada.tipo == DT_LNK}))
                    continue;
                erros += visita.ArquivoListado(pasta, entrada, destino);
            }
        }
    } catch (const std::exception& e) {
        erros += visita.Excecao(pasta, e);
    }
    return erros;
}

}  // namespace

bool NomeAusente(const std::string& pasta, const std::string& mascara) {
    if (TemCuringa(mascara)) return false;
    DIR* dir = opendir(pasta.c_str());
    if (dir == nullptr) return false;
    bool ausente = false;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        const dirent* entrada = readdir(dir);
        if (entrada == nullptr) {
            ausente = errno == 0;  // a listing cut short proves nothing
            break;
        }
        const std::string_view nome = entrada->d_name;
        if (nome != "." && nome != ".." && CorrespondeMascara(mascara, nome)) break;
    }
    closedir(dir);
    return ausente;
}

ListagemPasta ListagemLocal::operator()(const std::string& pasta, const std::string& mascara) {
    ListagemPasta listagem;
    // Both masks take every name without a comparison, so "*.*" also lists names that have no dot.
    const bool todos = mascara == "*.*" || mascara == "*";
    // The branch keeps only the folders above this one.
    while (!ramo_.empty() && (pasta.size() <= ramo_.back().caminho.size() ||
                              pasta.compare(0, ramo_.back().caminho.size(), ramo_.back().caminho) != 0))
        ramo_.pop_back();
    int fd;
    // What is left of the path below the deepest held folder. With "/a/" and "/a/b/" held, listing
    // "/a/c/" drops "/a/b/" and leaves "c/", a direct child; "c/d/" would span two levels and is
    // opened from its full path.
    const std::string nome = ramo_.empty() ? std::string() : pasta.substr(ramo_.back().caminho.size());
    const bool filho = !nome.empty() && nome.find('/') == nome.size() - 1;
    if (filho) {
        fd = openat(ramo_.back().pasta.get(), nome.substr(0, nome.size() - 1).c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A link standing where the folder was: the folder is gone.
        if (fd < 0 && errno == ELOOP) errno = ENOTDIR;
    } else {
        // The source's own folder as the task names it, or one deeper than the branch holds.
        fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
        listagem.erroAbertura = errno;
        return listagem;
    }
    // Held for the folders below; past a depth the descriptors would run short, they open from the path.
    constexpr size_t kProfundidadeMaxima = 256;
    // Only a first folder or a direct child is added, so each held folder is the parent of the
    // next one in the stack.
    if ((filho || ramo_.empty()) && ramo_.size() < kProfundidadeMaxima) {
        // The directory stream takes over fd and closedir closes it, so the branch needs a
        // descriptor of its own. If the duplication fails, the folders below are opened from their
        // paths.
        const int copia = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copia >= 0) ramo_.push_back({pasta, Descritor(copia)});
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        listagem.erroAbertura = errno;
        close(fd);
        return listagem;
    }
    for (;;) {
        errno = 0;
        const dirent* entrada = readdir(dir);
        if (entrada == nullptr) {
            listagem.erroLeitura = errno;
            break;
        }
        const std::string nomeEntrada = entrada->d_name;
        if (nomeEntrada == "." || nomeEntrada == ".." || (!todos && !CorrespondeMascara(mascara, nomeEntrada)))
            continue;
        unsigned char tipo = entrada->d_type;
        struct stat info {};
        // Some file systems give no type in the listing, so it is read here. Folders are read too,
        // for their device and inode. Links are not followed, so a link to a folder does not pass
        // for a folder.
        const bool lido = (tipo == DT_UNKNOWN || tipo == DT_DIR) &&
                          fstatat(dirfd(dir), entrada->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (tipo == DT_UNKNOWN && lido) tipo = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        EntradaPasta lida{nomeEntrada, tipo};
        if (tipo == DT_DIR) {
            // What a folder is tells a work folder, whatever its name.
            if (lido) {
                lida.dispositivo = info.st_dev;
                lida.inode = info.st_ino;
            }
        } else if (fstatat(dirfd(dir), entrada->d_name, &info, 0) == 0) {
            // Folders behind links are not entered (no loops), as the archiver does.
            if (tipo == DT_LNK && S_ISDIR(info.st_mode)) continue;
            // Other kinds, such as a FIFO, keep kSemData and size -1 but still get their device
            // and inode.
            if (S_ISREG(info.st_mode)) {
                lida.modificacao = info.st_mtime;
                lida.tamanho = static_cast<int64_t>(info.st_size);
            }
            lida.dispositivo = info.st_dev;
            lida.inode = info.st_ino;
            lida.ligacao = tipo == DT_LNK || info.st_nlink > 1;
        }
        listagem.entradas.push_back(std::move(lida));
    }
    closedir(dir);
    return listagem;
}

int PercorrePasta(const std::string& pasta, const std::string& mascara, const std::string& destino,
                  const std::string& nomeTrabalho, const FuncaoListagem& lista, VisitaPasta& visita,
                  const ArquivosProprios* proprios) {
    if (proprios && proprios->DentroDePastaPropria(pasta)) return 0;
    // Percorre compares this path byte for byte and appends ".rar" to it, so a final or doubled
    // slash would keep it from matching.
    return Percorre(pasta, mascara, destino, SemBarraFinal(SemBarrasDuplas(nomeTrabalho)), proprios, lista, visita);
}

}  // namespace zel
