/*
 * Replaces files in the program folder one at a time and records each completed change, so that
 * Reverte can undo them in the opposite order. Every operation works on names relative to three
 * open folder descriptors, and replacements are renames, which is why the folders must share a
 * file system. Troca first moves an earlier .old file away, then keeps the current file under that
 * name and renames the new one over it. A step that fails cleans up what it began, but changes
 * already recorded stay until the caller runs Reverte.
 */
#include "updater/troca_programas.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/copia_arquivo.h"
#include "platform/descritor.h"
#include "shared/program_replacement.h"

namespace zel {
namespace {

// Reads errno, so it has to be called right after the failing call, before any cleanup that could
// overwrite the value.
std::string Erro(const std::string& texto, const std::string& nome) {
    return texto + " " + nome + ": " + std::strerror(errno);
}

// A copy of de/nome as para/copia, flushed, with the owner and mode of the original.
bool Copia(int de, const std::string& nome, int para, const std::string& copia) {
    Descritor origem(::openat(de, nome.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!origem.Aberto()) return false;
    struct stat st {};
    if (::fstat(origem.get(), &st) != 0) return false;
    // O_EXCL makes the copy fail when the name is taken, so an existing file is never overwritten.
    // The mode given here is still reduced by the umask, hence the fchmod below.
    Descritor destino(::openat(para, copia.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               st.st_mode & 07777));
    if (!destino.Aberto()) return false;
    // The owner is set before the mode because changing the owner can clear the setuid and setgid
    // bits.
    if (!CopiaDados(origem.get(), destino.get()) || ::fchown(destino.get(), st.st_uid, st.st_gid) != 0 ||
        ::fchmod(destino.get(), st.st_mode & 07777) != 0 || ::fsync(destino.get()) != 0)
        return false;
    return destino.Fecha() == 0;
}

// What is at pasta/nome now: true with existia set (and atual filled) for a plain file or nothing; false with erro
// for anything else.
bool LeAtual(int pasta, const std::string& nome, struct stat& atual, bool& existia, std::string& erro) {
    // AT_SYMLINK_NOFOLLOW looks at the link itself, so a symbolic link is refused as not a regular
    // file even when it points to one. When existia is false, atual holds nothing usable.
    existia = ::fstatat(pasta, nome.c_str(), &atual, AT_SYMLINK_NOFOLLOW) == 0;
    if (!existia && errno != ENOENT) {
        erro = Erro("Erro ao ler", nome);
        return false;
    }
    if (existia && !S_ISREG(atual.st_mode)) {
        erro = "Não é um arquivo comum: " + nome;
        return false;
    }
    return true;
}

// Moves de/nome to para/nome unless para already holds that name (a revert never writes over a file).
bool MoveSemSubstituir(int de, int para, const std::string& nome) {
    if (::renameat2(de, nome.c_str(), para, nome.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only these two errors mean that the flag or the call is unsupported. Others, such as EEXIST
    // for a taken name, are real failures and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that rename: a second name (refused when taken), then the first one goes.
    return ::linkat(de, nome.c_str(), para, nome.c_str(), 0) == 0 && ::unlinkat(de, nome.c_str(), 0) == 0;
}

}  // namespace

bool TrocaProgramas::TiraAntigo(const std::string& nome, std::string& erro) {
    const std::string antigo = ArquivoVersaoAntiga(nome);
    struct stat atual {};
    bool existia = false;
    if (!LeAtual(pasta_, antigo, atual, existia, erro)) return false;
    if (!existia) return true;
    if (!MoveSemSubstituir(pasta_, anteriores_, antigo)) {
        erro = Erro("Erro ao apagar", antigo);
        return false;
    }
    // Recorded at once, so if a later step of Troca fails, Reverte still brings this .old file
    // back.
    mudancas_.push_back({nome, Mudanca::AntigoTirado});
    return true;
}

bool TrocaProgramas::Troca(const std::string& nome, std::string& erro) {
    if (!TiraAntigo(nome, erro)) return false;
    const std::string antigo = ArquivoVersaoAntiga(nome);
    struct stat atual {};
    bool existia = false;
    if (!LeAtual(pasta_, nome, atual, existia, erro)) return false;
    // A hard link costs no data copy and leaves nome in place throughout. Where the link fails, a
    // full copy is tried instead; the .old name is free for either, since TiraAntigo has just
    // cleared it.
    if (existia && ::linkat(pasta_, nome.c_str(), pasta_, antigo.c_str(), 0) != 0 &&
        !Copia(pasta_, nome, pasta_, antigo)) {
        erro = Erro("Erro ao guardar", nome);
        ::unlinkat(pasta_, antigo.c_str(), 0);
        return false;
    }
    // A program that did not exist before gets 0755 and keeps the new file's owner. Owner and mode
    // are set while the file is still in novos_, so it never appears under its final name with the
    // wrong ones.
    const mode_t modo = existia ? (atual.st_mode & 07777) : 0755;
    if ((existia && ::fchownat(novos_, nome.c_str(), atual.st_uid, atual.st_gid, AT_SYMLINK_NOFOLLOW) != 0) ||
        ::fchmodat(novos_, nome.c_str(), modo, 0) != 0) {
        erro = Erro("Erro ao ajustar as permissões de", nome);
        if (existia) ::unlinkat(pasta_, antigo.c_str(), 0);
        return false;
    }
    // The rename swaps the name in one step: whoever opens nome gets either the old file or the
    // new one, never a gap or a partial file.
    if (::renameat(novos_, nome.c_str(), pasta_, nome.c_str()) != 0) {
        erro = Erro("Erro ao substituir", nome);
        if (existia) ::unlinkat(pasta_, antigo.c_str(), 0);
        return false;
    }
    mudancas_.push_back({nome, existia ? Mudanca::Substituido : Mudanca::Novo});
    return true;
}

bool TrocaProgramas::GuardaCopia(const std::string& nome, std::string& erro) {
    struct stat atual {};
    bool existia = false;
    if (!LeAtual(pasta_, nome, atual, existia, erro)) return false;
    // Copies the data rather than linking, because a second name would share later in-place writes
    // to the file, and the kept version would change with it.
    if (existia && !Copia(pasta_, nome, anteriores_, nome)) {
        erro = Erro("Erro ao copiar", nome);
        ::unlinkat(anteriores_, nome.c_str(), 0);
        return false;
    }
    mudancas_.push_back({nome, existia ? Mudanca::CopiaGuardada : Mudanca::CopiaDeAusente});
    return true;
}

std::vector<std::string> TrocaProgramas::Reverte() {
    std::vector<std::string> falhas;
    // Reverse order matters: for a replaced program, undoing Substituido first moves nome.old back
    // to nome, which frees the .old name that undoing AntigoTirado then needs.
    for (auto it = mudancas_.rbegin(); it != mudancas_.rend(); ++it) {
        const std::string& nome = it->nome;
        const std::string antigo = ArquivoVersaoAntiga(nome);
        bool certo = false;
        switch (it->mudanca) {
            // The kept <nome>.old becomes the program again (and no longer an .old).
            case Mudanca::Substituido:
                certo = ::renameat(pasta_, antigo.c_str(), pasta_, nome.c_str()) == 0;
                break;
            case Mudanca::CopiaGuardada:
                certo = ::renameat(anteriores_, nome.c_str(), pasta_, nome.c_str()) == 0;
                break;
            case Mudanca::Novo:
            case Mudanca::CopiaDeAusente:
                // A file that is already gone counts as undone, since absence is the state to
                // restore.
                certo = ::unlinkat(pasta_, nome.c_str(), 0) == 0 || errno == ENOENT;
                break;
            case Mudanca::AntigoTirado:
                certo = MoveSemSubstituir(anteriores_, pasta_, antigo);
                break;
        }
        if (!certo)
            falhas.push_back(Erro("Não foi possível restaurar", it->mudanca == Mudanca::AntigoTirado ? antigo : nome));
    }
    // Failed entries are dropped as well, so a second call does not retry them and returns an
    // empty list.
    mudancas_.clear();
    ::fsync(pasta_);
    return falhas;
}

}  // namespace zel
