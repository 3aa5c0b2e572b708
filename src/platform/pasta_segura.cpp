/*
 * Opens, lists and removes folders through held descriptors, so that a path swapped between two
 * steps cannot redirect the later one. AbrePastaPrivada resolves the parent path, then walks it
 * from "/" checking each folder before going through it; AbreAbaixo does a plainer walk below a
 * folder already held. RemoveEntrada and EsvaziaPasta call each other to take a tree down depth
 * first. RemoveEntradaParalela first lets a Desvinculador unlink the files on worker threads, fed
 * through a bounded queue, and then runs RemoveEntrada, which removes the folders and gives the
 * result.
 */
#include "platform/pasta_segura.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/acesso_grupo.h"

namespace zel {

namespace {

constexpr int kAbrePasta = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Another user could rename or replace entries in this folder. A folder of root that besides root only root's
// group or the system's group may change (the program folder) counts as root's: that group's members are as
// powerful as root.
bool OutroUsuarioAltera(const struct stat& info) {
    // An owner can change the mode at will, so the permission bits settle nothing when the owner
    // is neither root nor this user.
    if (info.st_uid != 0 && info.st_uid != geteuid()) return true;
    // With the sticky bit, other users who may write here still cannot rename or delete entries
    // they do not own: a root folder with mode 1777 passes, the same folder with 0777 does not.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0) return false;
    if ((info.st_mode & S_IWOTH) != 0) return true;
    return !(info.st_uid == 0 && (info.st_gid == 0 || info.st_gid == GrupoDoSistema()));
}

// Creates the missing folders of an absolute path (links followed: these are the caller's own parents).
void CriaPais(const std::string& caminho) {
    std::string atual;
    for (const std::string& parte : Elementos(caminho)) {
        atual += "/" + parte;
        // EEXIST is the normal case for the upper folders. Another error ends the loop without a
        // report; the caller's realpath then fails on the missing folder.
        if (mkdir(atual.c_str(), 0755) != 0 && errno != EEXIST) return;
    }
}

// Empties the folder (the descriptor is taken over and closed).
bool EsvaziaPasta(int fd) {
    // fdopendir owns the descriptor only when it succeeds, so the failure branch closes it by
    // hand.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    bool certo = true;
    // Names are gathered before anything is removed, because changing a folder while readdir walks
    // it leaves open which entries are still returned.
    std::vector<std::string> nomes;
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* e = readdir(dir);
        if (e == nullptr) {
            if (errno != 0) certo = false;
            break;
        }
        const std::string nome = e->d_name;
        if (nome != "." && nome != "..") nomes.push_back(nome);
    }
    for (const std::string& nome : nomes)
        if (!RemoveEntrada(dirfd(dir), nome)) certo = false;
    closedir(dir);
    return certo;
}

// Unlinks, on several threads, every entry that is not a folder below the folders it is given; folders are opened
// without following links and left in place (RemoveEntrada takes them afterwards).
class Desvinculador {
public:
    explicit Desvinculador(unsigned trabalhadores) {
        try {
            for (unsigned i = 0; i < trabalhadores; ++i) threads_.emplace_back(&Desvinculador::Trabalha, this);
        } catch (const std::system_error&) {
            // Fewer threads; with none, the walk unlinks on its own.
        }
    }
    ~Desvinculador() {  // the entries handed over are unlinked first
        {
            // fim_ changes under the mutex, so a worker that has just tested it and is about to
            // wait cannot miss the notification.
            std::lock_guard trava(mutex_);
            fim_ = true;
        }
        temLote_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    Desvinculador(const Desvinculador&) = delete;
    Desvinculador& operator=(const Desvinculador&) = delete;

    // The folder pasta (taken over) and the folders below it, down to a depth that keeps descriptors in hand.
    void Percorre(std::shared_ptr<PastaAberta> pasta, int profundidade) {
        // closedir closes this duplicate only; the original stays open for the batches and for
        // opening the subfolders.
        DIR* dir = fdopendir(fcntl(pasta->fd(), F_DUPFD_CLOEXEC, 0));
        if (dir == nullptr) return;
        Lote lote{pasta, {}};
        std::vector<std::string> pastas;
        while (const dirent* e = readdir(dir)) {
            const std::string nome = e->d_name;
            if (nome == "." || nome == "..") continue;
            unsigned char tipo = e->d_type;
            struct stat info {};
            // Some file systems do not fill in d_type. DT_REG here just means "not a folder",
            // whatever the entry is.
            if (tipo == DT_UNKNOWN && fstatat(dirfd(dir), e->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                tipo = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
            if (tipo == DT_DIR) {
                pastas.push_back(nome);
                continue;
            }
            lote.nomes.push_back(nome);
            // A folder with 70 files gives two batches of 32 here and one of 6 after the loop.
            if (lote.nomes.size() == kPorLote) Entrega(std::exchange(lote, Lote{pasta, {}}));
        }
        closedir(dir);
        if (!lote.nomes.empty()) Entrega(std::move(lote));
        // The root is depth 0, so files in folders down to depth 64 are handed over; anything
        // deeper waits for RemoveEntrada. Each level of the recursion keeps a descriptor open.
        if (profundidade >= kProfundidadeMaxima) return;
        for (const std::string& nome : pastas) {
            auto sub = std::make_shared<PastaAberta>(openat(pasta->fd(), nome.c_str(), kAbrePasta));
            if (sub->Aberta()) Percorre(std::move(sub), profundidade + 1);
        }
    }

private:
    static constexpr size_t kPorLote = 32;
    static constexpr size_t kMaximoLotes = 64;  // waiting: with the folders held, well inside the descriptor limit
    static constexpr int kProfundidadeMaxima = 64;

    struct Lote {
        // Shared ownership keeps the folder open until its last batch is unlinked, even after
        // Percorre has left it.
        std::shared_ptr<PastaAberta> pasta;
        std::vector<std::string> nomes;
    };

    void Entrega(Lote lote) {
        if (threads_.empty()) return Desvincula(lote);
        std::unique_lock trava(mutex_);
        // The walk stops while 64 batches wait, which bounds both the memory and the folders kept
        // open by the queue.
        temEspaco_.wait(trava, [&] { return fila_.size() < kMaximoLotes; });
        fila_.push_back(std::move(lote));
        temLote_.notify_one();
    }

    // A folder that took a name's place meanwhile fails here and is left to RemoveEntrada.
    static void Desvincula(const Lote& lote) {
        for (const std::string& nome : lote.nomes) unlinkat(lote.pasta->fd(), nome.c_str(), 0);
    }

    void Trabalha() {
        std::unique_lock trava(mutex_);
        for (;;) {
            temLote_.wait(trava, [&] { return fim_ || !fila_.empty(); });
            // An empty queue here means fim_ is set; batches still queued at that point are worked
            // off before the thread ends.
            if (fila_.empty()) return;
            Lote lote = std::move(fila_.front());
            fila_.pop_front();
            temEspaco_.notify_one();
            // Unlinking runs without the mutex, or the workers would take turns instead of
            // overlapping.
            trava.unlock();
            Desvincula(lote);
            // Drops the folder reference before locking again, so a close it causes does not run
            // under the mutex.
            lote = {};
            trava.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable temLote_, temEspaco_;
    std::deque<Lote> fila_;
    bool fim_ = false;
    // Declared last: the threads start in the constructor and use the members above at once.
    std::vector<std::thread> threads_;
};

}  // namespace

std::vector<std::string> Elementos(const std::string& caminho) {
    std::vector<std::string> partes;
    std::size_t inicio = 0;
    // "/a//b/./c/" gives a, b, c. The search may start at size() itself, where substr yields an
    // empty part that is dropped.
    while (inicio <= caminho.size()) {
        std::size_t fim = caminho.find('/', inicio);
        if (fim == std::string::npos) fim = caminho.size();
        std::string parte = caminho.substr(inicio, fim - inicio);
        if (!parte.empty() && parte != ".") partes.push_back(std::move(parte));
        inicio = fim + 1;
    }
    return partes;
}

PastaAberta::~PastaAberta() {
    if (fd_ >= 0) close(fd_);
}

PastaAberta& PastaAberta::operator=(PastaAberta&& outra) noexcept {
    if (this != &outra) {
        if (fd_ >= 0) close(fd_);
        fd_ = outra.fd_;
        outra.fd_ = -1;
    }
    return *this;
}

PastaAberta AbrePastaPrivada(const std::string& caminho, std::string& erro) {
    const std::string naoEncontrado = "Diretório não encontrado.";
    const std::vector<std::string> partes = Elementos(caminho);
    if (caminho.empty() || caminho[0] != '/' || partes.empty()) {
        erro = naoEncontrado;
        return {};
    }
    std::string pai;
    for (std::size_t i = 0; i + 1 < partes.size(); ++i) pai += "/" + partes[i];
    if (pai.empty()) pai = "/";
    // Links are allowed among the parents: realpath resolves them, and the walk below opens the
    // resolved elements with O_NOFOLLOW, so a link put there afterwards makes the open fail.
    CriaPais(pai);
    char real[PATH_MAX];
    if (realpath(pai.c_str(), real) == nullptr) {
        erro = naoEncontrado;
        return {};
    }

    // From "/" down to the parent, each folder held and checked before the next is opened through it.
    PastaAberta atual(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string percorrido = "/";
    for (const std::string& parte : Elementos(real)) {
        struct stat info {};
        if (!atual.Aberta() || fstat(atual.fd(), &info) != 0) {
            erro = naoEncontrado;
            return {};
        }
        if (OutroUsuarioAltera(info)) {
            erro = "Diretório inseguro: a pasta \"" + percorrido + "\" pode ser alterada por outro usuário.";
            return {};
        }
        atual = PastaAberta(openat(atual.fd(), parte.c_str(), kAbrePasta));
        percorrido += (percorrido == "/" ? "" : "/") + parte;
    }
    // The loop checks a folder only before opening the next one, so the parent is still unchecked.
    // For "/var/lib/x" the loop covers "/" and "/var", and this part covers "/var/lib".
    struct stat infoPai {};
    if (!atual.Aberta() || fstat(atual.fd(), &infoPai) != 0) {
        erro = naoEncontrado;
        return {};
    }
    if (OutroUsuarioAltera(infoPai)) {
        erro = "Diretório inseguro: a pasta \"" + percorrido + "\" pode ser alterada por outro usuário.";
        return {};
    }

    const std::string& nome = partes.back();
    // The result is not needed: an existing folder gives EEXIST and must pass the checks below,
    // and any other failure shows in the open that follows.
    mkdirat(atual.fd(), nome.c_str(), 0700);
    PastaAberta pasta(openat(atual.fd(), nome.c_str(), kAbrePasta));
    if (!pasta.Aberta()) {
        struct stat info {};
        const bool link = fstatat(atual.fd(), nome.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
        erro = link ? "Diretório inseguro: é um link simbólico." : naoEncontrado;
        return {};
    }
    struct stat info {};
    if (fstat(pasta.fd(), &info) != 0) {
        erro = naoEncontrado;
        return {};
    }
    // Stricter than for the parents: a folder of root is refused when the effective user is not
    // root, and the sticky bit excuses no write permission.
    if (info.st_uid != geteuid()) {
        erro = "Diretório inseguro: pertence a outro usuário.";
        return {};
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        erro = "Diretório inseguro: permite gravação por outros usuários.";
        return {};
    }
    erro.clear();
    return pasta;
}

PastaAberta AbreAbaixo(int base, const std::string& relativo, bool criar) {
    // Working on a duplicate leaves base open for the caller; an empty relativo returns that
    // duplicate.
    PastaAberta atual(fcntl(base, F_DUPFD_CLOEXEC, 0));
    for (const std::string& parte : Elementos(relativo)) {
        if (!atual.Aberta()) return {};
        if (parte == "..") {
            errno = EPERM;
            return {};
        }
        int fd = openat(atual.fd(), parte.c_str(), kAbrePasta);
        if (fd < 0 && errno == ENOENT && criar) {
            // EEXIST means someone else made the entry in between; the second open still refuses
            // it if it is a link or not a folder.
            if (mkdirat(atual.fd(), parte.c_str(), 0700) != 0 && errno != EEXIST) return {};
            fd = openat(atual.fd(), parte.c_str(), kAbrePasta);
        }
        atual = PastaAberta(fd);
    }
    return atual;
}

std::vector<std::string> NomesNaPasta(int pasta) {
    std::vector<std::string> nomes;
    // closedir would otherwise close the caller's descriptor.
    const int copia = fcntl(pasta, F_DUPFD_CLOEXEC, 0);
    if (copia < 0) return nomes;
    DIR* lista = fdopendir(copia);
    if (lista == nullptr) {
        close(copia);
        return nomes;
    }
    rewinddir(lista);  // the copy shares the position of pasta
    while (const dirent* e = readdir(lista)) {
        const std::string nome = e->d_name;
        if (nome != "." && nome != "..") nomes.push_back(nome);
    }
    closedir(lista);
    return nomes;
}

bool RemoveEntrada(int pasta, const std::string& nome) {
    // Only a single name is accepted, since a slash or ".." would reach outside pasta.
    if (nome.empty() || nome == "." || nome == ".." || nome.find('/') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    if (unlinkat(pasta, nome.c_str(), 0) == 0) return true;
    // Linux answers EISDIR for a folder and POSIX names EPERM, so both lead on to the folder
    // branch. An entry already gone counts as removed.
    if (errno != EISDIR && errno != EPERM) return errno == ENOENT;
    const int fd = openat(pasta, nome.c_str(), kAbrePasta);
    if (fd < 0) return false;
    const bool esvaziada = EsvaziaPasta(fd);
    // Tried even when emptying reported a failure, as the folder may be empty by now; if not, this
    // call fails and sets errno.
    if (unlinkat(pasta, nome.c_str(), AT_REMOVEDIR) == 0) return true;
    return esvaziada && errno == ENOENT;
}

bool RemoveEntradaParalela(int pasta, const std::string& nome, unsigned trabalhadores) {
    if (trabalhadores > 1 && !nome.empty() && nome != "." && nome != ".." && nome.find('/') == std::string::npos) {
        auto raiz = std::make_shared<PastaAberta>(openat(pasta, nome.c_str(), kAbrePasta));
        if (raiz->Aberta()) {
            // The destructor at the end of this block joins the workers, so RemoveEntrada starts
            // only after every batch is done. A file or link does not open as a folder and skips
            // this step.
            Desvinculador desvinculador(trabalhadores);
            desvinculador.Percorre(std::move(raiz), 0);
        }
    }
    return RemoveEntrada(pasta, nome);
}

}  // namespace zel
