#include "shared/sobras_execucao.h"

#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <regex>
#include <vector>

#include "platform/pasta_segura.h"
#include "shared/caminhos.h"

namespace zel {

namespace {

constexpr const char* kSufixoTrava = ".lock";
const std::string kNomeRaiz = "ZelBackup";  // the service's work root; a desktop user's adds "-" and the user's name

// The lock of a run is free: nobody holds it (its file missing counts as free). On true, fd holds it (or -1).
bool TravaLivre(int raiz, const std::string& nomeTrabalho, int& fd) {
    fd = openat(raiz, (nomeTrabalho + kSufixoTrava).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    close(fd);
    fd = -1;
    return false;
}

// Gives the file its final name, never over an existing one (another run's lock: two tasks of the same clean
// name started in the same second).
bool PoeNoLugar(int raiz, const std::string& temporario, const std::string& final) {
    if (renameat2(raiz, temporario.c_str(), raiz, final.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that rename: a new link fails on an existing name too.
    if (linkat(raiz, temporario.c_str(), raiz, final.c_str(), 0) != 0) return false;
    unlinkat(raiz, temporario.c_str(), 0);
    return true;
}

}  // namespace

std::string ErroRaizTrabalho(const std::string& raiz, const std::string& motivo) {
    return "Erro ao abrir o diretório temporário \"" + raiz + "\"! " + motivo +
           " Altere o Diretório Temporário nas Opções do Zel Backup.";
}

bool EntradaDeExecucao(const std::string& entrada, EntradaExecucao& execucao) {
    // An archive being written may still carry the archiver's temporary suffix (".rar.XXXXXX"), or have the
    // journal of an interrupted update beside it (".rar.diario"); a work folder being removed is renamed
    // ".remover<n>".
    static const std::regex kNome(
        "((.+?)_(?:FULL_|(?:INC|DIF)_[0-9]+_)?[0-9]{14})"
        "(\\.rar(?:\\.[A-Za-z0-9]{6}|\\.diario)?|rar\\.log|\\.log|\\.lock|\\.entregues|\\.remover[0-9]+)?");
    std::smatch partes;
    if (!std::regex_match(entrada, partes, kNome)) return false;
    execucao.nomeTrabalho = partes[1].str();
    execucao.nomeLimpo = partes[2].str();
    return true;
}

TravaExecucao::~TravaExecucao() {
    if (fd_ < 0) return;
    unlinkat(raiz_, arquivo_.c_str(), 0);
    close(fd_);
    close(raiz_);
}

bool TravaExecucao::Cria(int raiz, const std::string& nomeTrabalho) {
    if (fd_ >= 0) return false;
    static std::atomic<unsigned> contador{0};
    // Locked under a name no run uses, then put in place: nobody sees it unlocked.
    const std::string temporario =
        "." + nomeTrabalho + ".trava." + std::to_string(getpid()) + "." + std::to_string(contador++);
    const int fd = openat(raiz, temporario.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    arquivo_ = nomeTrabalho + kSufixoTrava;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !PoeNoLugar(raiz, temporario, arquivo_)) {
        unlinkat(raiz, temporario.c_str(), 0);
        close(fd);
        return false;
    }
    raiz_ = fcntl(raiz, F_DUPFD_CLOEXEC, 0);
    fd_ = fd;
    return true;
}

int RemoveSobrasExecucoes(int raiz, const std::function<bool(const EntradaExecucao&)>& aceita) {
    // The entries of each run, read first.
    std::map<std::string, std::vector<std::string>> porExecucao;
    const int copia = fcntl(raiz, F_DUPFD_CLOEXEC, 0);
    if (copia < 0) return 0;
    DIR* dir = fdopendir(copia);
    if (dir == nullptr) {
        close(copia);
        return 0;
    }
    rewinddir(dir);  // the copy shares its position with the caller's descriptor
    while (const dirent* e = readdir(dir)) {
        const std::string nome = e->d_name;
        EntradaExecucao execucao;
        if (!EntradaDeExecucao(nome, execucao) || (aceita && !aceita(execucao))) continue;
        porExecucao[execucao.nomeTrabalho].push_back(nome);
    }
    closedir(dir);

    int removidas = 0;
    for (const auto& [nomeTrabalho, entradas] : porExecucao) {
        int trava = -1;
        if (!TravaLivre(raiz, nomeTrabalho, trava)) continue;
        // Held while removing: a run that starts now under the same name waits for nothing and finds it free.
        const std::string arquivoTrava = nomeTrabalho + kSufixoTrava;
        for (const std::string& entrada : entradas) {
            if (entrada == arquivoTrava) continue;
            if (RemoveEntrada(raiz, entrada)) ++removidas;
        }
        if (trava >= 0) {
            if (unlinkat(raiz, arquivoTrava.c_str(), 0) == 0) ++removidas;
            close(trava);
        }
    }
    return removidas;
}

namespace {

// The user's name when it is plain (letters, digits, ".", "_", "-"), else the user id.
std::string NomeUsuario(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* achado = nullptr;
    if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &achado) == 0 && achado && achado->pw_name) {
        const std::string nome = achado->pw_name;
        if (!nome.empty() && nome[0] != '.' &&
            nome.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
                std::string::npos)
            return nome;
    }
    return std::to_string(uid);
}

}  // namespace

std::string RaizTrabalhoDoServico(const std::string& dirtemp) {
    std::string raiz = dirtemp;
    while (raiz.size() > 1 && raiz.back() == '/') raiz.pop_back();
    return (raiz == "/" ? std::string() : raiz) + "/" + kNomeRaiz;
}

bool EhRaizTrabalho(const std::string& nome, const struct stat& info) {
    if (!S_ISDIR(info.st_mode) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
    return nome == (info.st_uid == 0 ? kNomeRaiz : kNomeRaiz + ("-" + NomeUsuario(info.st_uid)));
}

std::vector<std::string> RaizesTrabalho(const std::string& dirtemp) {
    if (dirtemp.empty()) return {};
    const std::string servico = RaizTrabalhoDoServico(dirtemp);
    const std::string pasta = servico.substr(0, servico.rfind('/') + 1);
    std::vector<std::string> raizes;
    const PastaAberta temporaria(open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!temporaria.Aberta()) return raizes;
    for (const std::string& entrada : NomesNaPasta(temporaria.fd())) {
        if (entrada.compare(0, kNomeRaiz.size(), kNomeRaiz) != 0) continue;
        struct stat info {};
        if (fstatat(temporaria.fd(), entrada.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && EhRaizTrabalho(entrada, info))
            raizes.push_back(pasta + entrada);
    }
    return raizes;
}

PastaAberta AbreRaizTrabalho(const std::string& raiz, std::string& erro) {
    PastaAberta pasta = AbrePastaPrivada(raiz, erro);
    struct stat info {};
    if (pasta.Aberta() && (fstat(pasta.fd(), &info) != 0 || !EhRaizTrabalho(UltimoElemento(raiz), info))) {
        erro = "Diretório inseguro: não é a pasta de trabalho deste usuário.";
        return {};
    }
    return pasta;
}

std::string RaizTrabalho(const std::string& dirtemp) {
    const std::string raiz = RaizTrabalhoDoServico(dirtemp);
    // The service's runs (root) keep the plain name; each desktop user gets a work root of their own.
    const uid_t uid = geteuid();
    return uid == 0 ? raiz : raiz + "-" + NomeUsuario(uid);
}

bool PreparaRaizTrabalho(const std::string& dirtemp, bool runnerExiste, std::string& erro) {
    erro.clear();
    if (dirtemp.empty()) return true;
    // Only what runs left is removed there: a destination or any other file placed in it stays.
    const PastaAberta raiz = AbreRaizTrabalho(RaizTrabalho(dirtemp), erro);
    if (!raiz.Aberta()) return false;
    if (!runnerExiste) RemoveSobrasExecucoes(raiz.fd());
    return true;
}

}  // namespace zel
