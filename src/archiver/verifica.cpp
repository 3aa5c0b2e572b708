/*
 * Tests whether an archive is whole by comparing its headers with each other; the entries' data is
 * neither read nor inflated. LeDiretorio finds the central directory from the end records,
 * LeitorCentral walks its records in order, and ConfereEntrada holds each one against its local
 * header until the first mismatch. EntradasNoArquivo stops after the end records and takes the
 * count from them.
 */
#include "archiver/verifica.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "archiver/diario.h"
#include "archiver/zip_format.h"

namespace zel::arquivador {

namespace {

// The archive, opened for reading without following a link; -1 with the reason.
int Abre(const std::string& arquivo, std::string& motivo) {
    const int fd = open(arquivo.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) motivo = std::string("cannot open the archive: ") + std::strerror(errno);
    return fd;
}

}  // namespace

bool VerificaArquivo(const std::string& arquivo, uint64_t& total, std::string& motivo) {
    struct stat info {};
    // lstat succeeds for a dangling link too, so anything under the journal's name counts as an
    // interrupted update.
    if (lstat(CaminhoDiario(arquivo).c_str(), &info) == 0) {
        motivo = "an update of the archive was interrupted";
        return false;
    }
    const int fd = Abre(arquivo, motivo);
    if (fd < 0) return false;
    bool integro = false;
    // Reading the directory can throw; catching it here turns the exception into a reason and lets
    // close run.
    try {
        Diretorio d;
        if (!LeDiretorio(fd, d)) {
            motivo = "no end of central directory";
        } else {
            LeitorCentral leitor(fd, d.inicio, d.tamanho);
            Bytes registro;
            std::string nome;
            uint64_t lidos = 0;
            integro = true;
            while (integro && leitor.Proximo(registro, nome)) {
                ++lidos;
                integro = ConfereEntrada(fd, registro, d.inicio, motivo);
            }
            // The walk ends where the directory's bytes end, not at the recorded count, so three
            // records under an end record that says four are caught only here.
            if (integro && lidos != d.total) {
                motivo = "the central directory holds " + std::to_string(lidos) + " entries, its end records " +
                         std::to_string(d.total);
                integro = false;
            }
            total = lidos;
        }
    } catch (const std::exception& e) {
        motivo = e.what();
        integro = false;
    }
    close(fd);
    return integro;
}

bool EntradasNoArquivo(const std::string& arquivo, uint64_t& total) {
    total = 0;
    std::string motivo;
    const int fd = Abre(arquivo, motivo);
    // A missing archive is a success with total 0.
    if (fd < 0) return errno == ENOENT;
    Diretorio d;
    const bool lido = LeDiretorio(fd, d);
    close(fd);
    if (lido) total = d.total;
    return lido;
}

}  // namespace zel::arquivador
