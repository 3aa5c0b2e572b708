/*
 * Copies one regular file to a destination, either in place or through a locked temporary file
 * renamed once its bytes are flushed. CopiaArquivo checks the source, opens the output, tries a
 * reflink and falls back to CopiaDados, then sets mode and times; a durable copy is then flushed
 * and renamed, and its folder flushed. The first error number is kept in codigo, and one step at
 * the end removes the failed copy. The lock taken by CriaTemporario is what TemporarioAbandonado
 * tests to tell a live writer from a dead one.
 */
#include "platform/copia_arquivo.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "platform/descritor.h"

namespace zel {

namespace {

// Gives "/a" for "/a/b", "/" for "/b" and "." for a bare "b". The temporary file is made there
// because rename cannot cross file systems.
std::string PastaDe(const std::string& caminho) {
    const std::size_t barra = caminho.rfind('/');
    if (barra == std::string::npos) return ".";
    return barra == 0 ? "/" : caminho.substr(0, barra);
}

std::string Sufixo() {
    static constexpr char kLetras[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 gerador{std::random_device{}()};
    // The bounds are inclusive and sizeof counts the closing NUL: 63 bytes for 62 characters, so
    // the last index is 61.
    std::uniform_int_distribution<std::size_t> escolhe(0, sizeof kLetras - 2);
    std::string sufixo(6, 'x');
    for (char& c : sufixo) c = kLetras[escolhe(gerador)];
    return sufixo;
}

// A new file under temporario + six random characters, locked for as long as it is open.
Descritor CriaTemporario(const std::string& pasta, const std::string& temporario, std::string& caminho) {
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        caminho = pasta + "/" + temporario + Sufixo();
        Descritor fd(::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.Aberto()) {
            ::flock(fd.get(), LOCK_EX | LOCK_NB);  // shows the file is being written; a lock it cannot take is no harm
            return fd;
        }
        // Only a taken name is worth another try; other errors go back as a closed descriptor with
        // errno set.
        if (errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return Descritor();
}

bool Falha(std::string& erro, int codigo) {
    erro = std::strerror(codigo);
    return false;
}

}  // namespace

bool CopiaDados(int entrada, int saida) {
    constexpr size_t kBloco = size_t{1} << 30;
    bool usaRange = true, usaSendfile = true;
    std::vector<char> buffer;
    for (;;) {
        ssize_t n;
        if (usaRange) {
            // Null offsets make this call and sendfile use and advance the descriptors' own
            // positions, so the next method carries on where the one before it stopped.
            n = copy_file_range(entrada, nullptr, saida, nullptr, kBloco, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                          errno == EPERM)) {
                usaRange = false;
                continue;
            }
        } else if (usaSendfile) {
            n = sendfile(saida, entrada, nullptr, kBloco);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                usaSendfile = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(size_t{1} << 20);
            n = read(entrada, buffer.data(), buffer.size());
            // write may take fewer bytes than asked, so the rest of the block goes out before the
            // next read.
            for (ssize_t escrito = 0; n > 0 && escrito < n;) {
                const ssize_t w = write(saida, buffer.data() + escrito, static_cast<size_t>(n - escrito));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) return false;
                escrito += w;
            }
        }
        if (n == 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

bool CopiaArquivo(const std::string& origem, const std::string& destino, const OpcoesCopia& opcoes,
                  std::string& erro) {
    // Non-blocking, so that a FIFO in a source never holds the run.
    Descritor entrada(::open(origem.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!entrada.Aberto()) return Falha(erro, errno);
    struct stat info {};
    if (::fstat(entrada.get(), &info) != 0) return Falha(erro, errno);
    if (!S_ISREG(info.st_mode)) {
        erro = "Not a regular file";
        return false;
    }

    const bool duravel = !opcoes.temporario.empty();
    const std::string pasta = PastaDe(destino);
    std::string escrito = destino;  // the file being written
    Descritor saida;
    if (duravel) {
        saida = CriaTemporario(pasta, opcoes.temporario, escrito);
    } else {
        saida = Descritor(::open(destino.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    }
    if (!saida.Aberto()) return Falha(erro, errno);

    const mode_t modo = opcoes.modoDaOrigem ? (info.st_mode & 07777) : opcoes.modo;
    const struct timespec tempos[2] = {info.st_atim, info.st_mtim};
    int codigo = 0;
    // Where the file system shares extents between files (a reflink), the copy is made without copying a byte;
    // elsewhere the kernel copies them.
    const bool clonado = ::ioctl(saida.get(), FICLONE, entrada.get()) == 0;
    // Mode and times come after the data, since writing moves the modification time and may clear
    // set-user-ID bits; fchmod also ignores the umask. The chain stops at the first failure, whose
    // errno is kept.
    if ((!clonado && !CopiaDados(entrada.get(), saida.get())) || ::fchmod(saida.get(), modo) != 0 ||
        ::futimens(saida.get(), tempos) != 0 || (duravel && ::fsync(saida.get()) != 0))
        codigo = errno;
    bool renomeado = false;
    if (duravel && codigo == 0) {
        if (opcoes.antesDoNome) opcoes.antesDoNome();
        if (::rename(escrito.c_str(), destino.c_str()) == 0)
            renomeado = true;
        else
            codigo = errno;
    }
    // Closed after the rename, so the lock covers the whole life of the temporary name.
    if (const int fechamento = saida.Fecha(); codigo == 0) codigo = fechamento;
    if (codigo == 0 && duravel) {
        // Some network file systems cannot flush a folder; elsewhere a failure means the rename may not last.
        Descritor fdPasta(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fdPasta.Aberto() || (::fsync(fdPasta.get()) != 0 && errno != EINVAL && errno != ENOTSUP))
            codigo = errno;
    }
    // After the rename the new file bears the final name, so that is the name to remove; a file it
    // replaced is already gone. unlink may change errno, hence the saved codigo.
    if (codigo != 0) {
        ::unlink(renomeado ? destino.c_str() : escrito.c_str());
        return Falha(erro, codigo);
    }
    return true;
}

bool TemporarioAbandonado(int pasta, const std::string& nome) {
    Descritor fd(::openat(pasta, nome.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Aberto()) return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // flock conflicts between separate opens even inside one process, so a copy running here
    // counts as live too. The lock just taken ends when fd closes on return.
    return ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

}  // namespace zel
