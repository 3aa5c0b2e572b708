/*
 * Makes a private locked folder with one file for a connection test, and clears away such folders
 * when an earlier program died before removing them. The lock on the folder ties the two together:
 * ArquivoTeste holds it for its lifetime, and RemovePastasTesteDeixadas passes over a folder it
 * cannot lock. A caller constructs the object, checks PastaCriada, then calls Escreve.
 */
#include "config_app/arquivo_teste.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/pasta_segura.h"
#include "shared/folders.h"

namespace zel {

namespace {

// Used both to make the names and to recognise them; after a change, folders left under the old
// prefix are no longer found.
constexpr const char* kPrefixo = "ZelBackupTeste";
constexpr size_t kLetrasAleatorias = 6;  // mkdtemp's XXXXXX
// Between mkdtemp and the lock a new folder stands unlocked; no test's folder is younger than this unlocked.
constexpr auto kIdadeMinima = std::chrono::seconds(2);

// A name mkdtemp made from the prefix.
bool NomeDePastaTeste(const std::string& nome) {
    const size_t prefixo = std::strlen(kPrefixo);
    if (nome.size() != prefixo + kLetrasAleatorias || nome.compare(0, prefixo, kPrefixo) != 0) return false;
    for (size_t i = prefixo; i < nome.size(); ++i) {
        const char c = nome[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

}  // namespace

ArquivoTeste::ArquivoTeste(const std::string& raiz) {
    std::error_code ec;
    // The error is not read: without the root, mkdtemp fails too and pasta_ stays empty, which
    // PastaCriada reports.
    std::filesystem::create_directories(raiz, ec);
    // mkdtemp writes the random letters over the X's in place, so the template must be a
    // modifiable string.
    std::string modelo = (std::filesystem::path(raiz) / (std::string(kPrefixo) + "XXXXXX")).string();
    if (!::mkdtemp(modelo.data())) return;
    pasta_ = modelo;
    trava_ = Descritor(::open(pasta_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (trava_.Aberto()) ::flock(trava_.get(), LOCK_EX | LOCK_NB);
    // The action captures a copy of the path, not this, so it does not depend on the object's
    // members.
    sobra_ = std::make_unique<SobraAoSair>([pasta = pasta_] { DeleteFolder(pasta); });
}

ArquivoTeste::~ArquivoTeste() {
    // The registered clean-up is let go first. The file goes before the folder because rmdir
    // removes only an empty one, and trava_, a member, is released after this body, so the folder
    // stays locked meanwhile.
    sobra_.reset();
    if (!arquivo_.empty()) ::unlink(arquivo_.c_str());
    if (!pasta_.empty()) ::rmdir(pasta_.c_str());
}

bool ArquivoTeste::Escreve(const std::string& nome, const std::string& texto) {
    const std::string caminho = pasta_ + "/" + nome;
    const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Set only once the exclusive open succeeded, so the destructor never unlinks a file that was
    // already there, yet does remove one written in part.
    arquivo_ = caminho;
    const bool escrito = ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size());
    // close stands first so that it runs even after a failed write; its own error also counts as
    // failure.
    return ::close(fd) == 0 && escrito;
}

int RemovePastasTesteDeixadas(const std::string& raiz, std::chrono::system_clock::time_point agora) {
    const Descritor pasta(::open(raiz.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!pasta.Aberto()) return 0;
    // With agora at 12:00:10 the limit is 12:00:08, so a folder modified at 12:00:09 is left for a
    // later run.
    const std::time_t limite = std::chrono::system_clock::to_time_t(agora - kIdadeMinima);
    int removidas = 0;
    for (const std::string& nome : NomesNaPasta(pasta.get())) {
        if (!NomeDePastaTeste(nome)) continue;
        // Another user's folder, or a link planted in a folder everyone writes into, stays as it is.
        const Descritor teste(::openat(pasta.get(), nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!teste.Aberto() || ::fstat(teste.get(), &st) != 0 || st.st_uid != ::geteuid() || st.st_mtime > limite)
            continue;
        // A live test holds its folder locked; this lock is held while the folder goes.
        if (::flock(teste.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (RemoveEntrada(pasta.get(), nome)) ++removidas;
    }
    return removidas;
}

std::string AgoraFormatado(const char* formato) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char texto[32];
    // strftime returns 0 when the text and its terminator do not fit in 32 bytes, and the result
    // is then empty.
    return std::string(texto, std::strftime(texto, sizeof texto, formato, &local));
}

}  // namespace zel
