#include "updater/troca_programas.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/copia_arquivo.h"
#include "platform/descritor.h"

namespace zel {
namespace {

std::string Erro(const std::string& texto, const std::string& nome) {
    return texto + " " + nome + ": " + std::strerror(errno);
}

// A copy of pasta/nome as anteriores/nome, flushed.
bool CopiaParaGuardar(int pasta, int anteriores, const std::string& nome) {
    Descritor origem(::openat(pasta, nome.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!origem.Aberto()) return false;
    struct stat st {};
    if (::fstat(origem.get(), &st) != 0) return false;
    Descritor destino(::openat(anteriores, nome.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               st.st_mode & 07777));
    if (!destino.Aberto()) return false;
    if (!CopiaDados(origem.get(), destino.get()) || ::fchown(destino.get(), st.st_uid, st.st_gid) != 0 ||
        ::fchmod(destino.get(), st.st_mode & 07777) != 0 || ::fsync(destino.get()) != 0)
        return false;
    return destino.Fecha() == 0;
}

// What is at pasta/nome now: true with existia set (and atual filled) for a plain file or nothing; false with erro
// for anything else.
bool LeAtual(int pasta, const std::string& nome, struct stat& atual, bool& existia, std::string& erro) {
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

}  // namespace

bool TrocaProgramas::Troca(const std::string& nome, std::string& erro) {
    struct stat atual {};
    bool existia = false;
    if (!LeAtual(pasta_, nome, atual, existia, erro)) return false;
    if (existia && ::linkat(pasta_, nome.c_str(), anteriores_, nome.c_str(), 0) != 0 &&
        !CopiaParaGuardar(pasta_, anteriores_, nome)) {
        erro = Erro("Erro ao guardar", nome);
        ::unlinkat(anteriores_, nome.c_str(), 0);
        return false;
    }
    const mode_t modo = existia ? (atual.st_mode & 07777) : 0755;
    if ((existia && ::fchownat(novos_, nome.c_str(), atual.st_uid, atual.st_gid, AT_SYMLINK_NOFOLLOW) != 0) ||
        ::fchmodat(novos_, nome.c_str(), modo, 0) != 0) {
        erro = Erro("Erro ao ajustar as permissões de", nome);
        if (existia) ::unlinkat(anteriores_, nome.c_str(), 0);
        return false;
    }
    if (::renameat(novos_, nome.c_str(), pasta_, nome.c_str()) != 0) {
        erro = Erro("Erro ao substituir", nome);
        if (existia) ::unlinkat(anteriores_, nome.c_str(), 0);
        return false;
    }
    mudancas_.push_back({nome, existia});
    return true;
}

bool TrocaProgramas::GuardaCopia(const std::string& nome, std::string& erro) {
    struct stat atual {};
    bool existia = false;
    if (!LeAtual(pasta_, nome, atual, existia, erro)) return false;
    if (existia && !CopiaParaGuardar(pasta_, anteriores_, nome)) {
        erro = Erro("Erro ao copiar", nome);
        ::unlinkat(anteriores_, nome.c_str(), 0);
        return false;
    }
    mudancas_.push_back({nome, existia});
    return true;
}

std::vector<std::string> TrocaProgramas::Reverte() {
    std::vector<std::string> falhas;
    for (auto it = mudancas_.rbegin(); it != mudancas_.rend(); ++it) {
        const char* nome = it->nome.c_str();
        const bool certo = it->existia ? ::renameat(anteriores_, nome, pasta_, nome) == 0
                                       : (::unlinkat(pasta_, nome, 0) == 0 || errno == ENOENT);
        if (!certo) falhas.push_back(Erro("Não foi possível restaurar", it->nome));
    }
    mudancas_.clear();
    ::fsync(pasta_);
    return falhas;
}

}  // namespace zel
