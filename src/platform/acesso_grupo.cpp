/*
 * Gives the program folder and its shared entries their common group and modes.
 * AplicaAcessoInstalacao walks the folder and calls CompartilhaComGrupo by path, which opens an
 * entry and passes the descriptor to the overload that changes it, so the entry checked is the one
 * changed. CriaPastaTemporaria works through descriptors too, but sets its own owner and mode. The
 * group is looked up again at each use, with -1 standing for a missing one.
 */
#include "platform/acesso_grupo.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/descritor.h"
#include "platform/system.h"

namespace zel {
namespace {

}  // namespace

gid_t GrupoDoSistema() {
    std::vector<char> buffer(16384);
    group g{};
    group* achado = nullptr;
    // For an unknown group the call returns 0 and leaves achado null, so both tests are needed.
    // The strings of g live in buffer.
    if (getgrnam_r(kGrupoSistema, &g, buffer.data(), buffer.size(), &achado) != 0 || !achado)
        return static_cast<gid_t>(-1);
    return achado->gr_gid;
}

namespace {

// Decides which names in the program folder are shared. A journal is judged by what is left
// without its suffix: "zelbackup7_t_3.db3-wal" loses "-wal", then matches by its prefix, "_t_" and
// ".db3".
bool Compartilhado(const std::string& nome) {
    if (nome == kArquivoConfiguracao || nome == kArquivoBancoPrincipal || nome == kArquivoBancoLog ||
        nome == kArquivoLogLog)
        return true;
    // SQLite's journals beside them, and the per-source index files (zelbackup<computer>_t_...db3) with theirs.
    for (const char* sufixo : {"-journal", "-wal", "-shm"}) {
        const std::string s = sufixo;
        if (nome.size() > s.size() && nome.compare(nome.size() - s.size(), s.size(), s) == 0)
            return Compartilhado(nome.substr(0, nome.size() - s.size()));
    }
    return nome.rfind("zelbackup", 0) == 0 && nome.find("_t_") != std::string::npos && nome.size() > 4 &&
           nome.compare(nome.size() - 4, 4, ".db3") == 0;
}

// The model on every entry of a folder (one level; links left alone).
void CompartilhaConteudo(const std::string& pasta) {
    DIR* dir = ::opendir(pasta.c_str());
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
        const std::string nome = e->d_name;
        if (nome != "." && nome != "..") CompartilhaComGrupo(pasta + "/" + nome);
    }
    ::closedir(dir);
}

}  // namespace

bool CompartilhaComGrupo(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    const uid_t eu = ::geteuid();
    // Another user's file counts as success, because this process could not change it anyway.
    if (eu != 0 && info.st_uid != eu) return true;
    bool certo = true;
    const gid_t grupo = GrupoDoSistema();
    // A uid of -1 leaves the owner as it is; the group is set only when it differs.
    if (grupo != static_cast<gid_t>(-1) && info.st_gid != grupo && ::fchown(fd, static_cast<uid_t>(-1), grupo) != 0)
        certo = false;
    const mode_t modo = S_ISDIR(info.st_mode) ? kModoPastaCompartilhada : kModoArquivoCompartilhado;
    // The mask 07777 includes the set-group-ID and sticky bits, so a folder at 0770 is still
    // changed to 02770.
    if ((info.st_mode & 07777) != modo && ::fchmod(fd, modo) != 0) certo = false;
    return certo;
}

bool CompartilhaComGrupo(const std::string& caminho) {
    // O_PATH would not allow fchmod: the entry is opened for reading, never through a link.
    const Descritor fd(::open(caminho.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Aberto()) return false;
    struct stat info {};
    // Devices, pipes and sockets are refused; O_NONBLOCK above keeps the open from waiting on a
    // pipe without a writer.
    if (::fstat(fd.get(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) return false;
    return CompartilhaComGrupo(fd.get());
}

bool CriaPastaCompartilhada(const std::string& caminho) {
    // An existing entry is no failure yet: the open below decides whether it is a real folder. The
    // umask trims the mode given here (022 turns 0770 into 0750), so it is set again through the
    // descriptor.
    if (::mkdir(caminho.c_str(), kModoPastaCompartilhada) != 0 && errno != EEXIST) return false;
    const Descritor fd(::open(caminho.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Aberto()) return false;
    CompartilhaComGrupo(fd.get());
    return true;
}

bool CriaPastaTemporaria(const std::string& pastaPrograma, std::string& erro) {
    const std::string pasta = pastaPrograma.empty() ? "." : pastaPrograma;
    const std::string nome = kPastaTemporaria;
    const std::string caminho = pasta + (pasta.back() == '/' ? "" : "/") + nome;
    // The later steps use this descriptor and the bare name, so renaming the parent midway does
    // not redirect them.
    const Descritor pai(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!pai.Aberto()) {
        erro = "Pasta não encontrada: \"" + pasta + "\".";
        return false;
    }
    const bool root = ::geteuid() == 0;
    // The folder starts at 0700, so other users stay out until its owner, group and final mode are
    // set.
    if (::mkdirat(pai.get(), nome.c_str(), 0700) != 0 && errno != EEXIST) {
        erro = "Não foi possível criar a pasta \"" + caminho + "\": " + std::strerror(errno);
        return false;
    }
    const Descritor criada(::openat(pai.get(), nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!criada.Aberto() || ::fstat(criada.get(), &info) != 0) {
        erro = "A pasta \"" + caminho + "\" não é uma pasta (ou é um link simbólico).";
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        erro = "A pasta \"" + caminho + "\" pertence a outro usuário.";
        return false;
    }
    gid_t grupo = info.st_gid;
    mode_t modo = 0700;
    if (root) {
        const gid_t sistema = GrupoDoSistema();
        grupo = sistema != static_cast<gid_t>(-1) ? sistema : 0;
        modo = kModoPastaTemporaria;
    }
    // The mode comes last: 01770 opens the folder to its group only once that group is the right
    // one.
    if ((root && ::fchown(criada.get(), 0, grupo) != 0) || ::fchmod(criada.get(), modo) != 0) {
        erro = "Não foi possível ajustar a pasta \"" + caminho + "\": " + std::strerror(errno);
        return false;
    }
    erro.clear();
    return true;
}

void AplicaAcessoInstalacao(const std::string& pastaPrograma) {
    std::string pasta = pastaPrograma;
    while (pasta.size() > 1 && pasta.back() == '/') pasta.pop_back();
    // In an installation (the group exists) the folder itself belongs to root.
    if (const gid_t grupo = GrupoDoSistema(); ::geteuid() == 0 && grupo != static_cast<gid_t>(-1)) {
        // The owner is set here because CompartilhaComGrupo changes only group and mode.
        if (::chown(pasta.c_str(), 0, grupo) != 0) {
            // Left as it is; the mode below still keeps others out.
        }
    }
    CompartilhaComGrupo(pasta);
    if (DIR* dir = ::opendir(pasta.c_str())) {
        // Names are gathered first, so the directory stream is closed before any entry is opened
        // and changed.
        std::vector<std::string> nomes;
        while (dirent* e = ::readdir(dir)) nomes.push_back(e->d_name);
        ::closedir(dir);
        for (const std::string& nome : nomes)
            if (Compartilhado(nome)) CompartilhaComGrupo(pasta + "/" + nome);
    }
    // Regular files and folders directly inside these two take the model whatever their names,
    // unlike the filtered entries above.
    for (const char* sub : {kPastaLogs, kPastaExecucoes}) {
        CriaPastaCompartilhada(pasta + "/" + sub);
        CompartilhaConteudo(pasta + "/" + sub);
    }
}

}  // namespace zel
