#pragma once
// What runs leave in the work root: the work folder, the archive and its logs, all named after the run's work
// name, and the lock by which a live run is told from one that ended without cleaning up (a killed runner).
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/pasta_segura.h"

namespace zel {

// The work root of this user's runs under the temporary root dirtemp: dirtemp + "/ZelBackup" for root (the
// service's runs), dirtemp + "/ZelBackup-<user name>" for a desktop user, each private to its user.
std::string RaizTrabalho(const std::string& dirtemp);
// The work root of the service's runs (root's): dirtemp + "/ZelBackup".
std::string RaizTrabalhoDoServico(const std::string& dirtemp);
// The folder named nome, of that lstat, is a work root as RaizTrabalho makes them: "ZelBackup" owned by root (the
// service's), or "ZelBackup-<user>" owned by the user (not root) whose name in RaizTrabalho that is; and no other
// user can write to it. A link, or a folder of another owner or writable by others, is none, whatever its name.
bool EhRaizTrabalho(const std::string& nome, const struct stat& info);
// Every work root that dirtemp holds now (EhRaizTrabalho).
std::vector<std::string> RaizesTrabalho(const std::string& dirtemp);
// Opens this user's work root raiz (RaizTrabalho), made when missing, as AbrePastaPrivada does; used only when it is
// a work root (EhRaizTrabalho). Otherwise nothing is open and erro holds the reason.
PastaAberta AbreRaizTrabalho(const std::string& raiz, std::string& erro);

// The clean-up at the start of the service and of the tray (DeletaTempFolder): the work root is opened, and made
// when missing, only when it is a private folder of this user; then, when no runner process exists, what runs
// left in it is removed. An empty dirtemp does nothing. False, with the reason, when the folder cannot be used.
bool PreparaRaizTrabalho(const std::string& dirtemp, bool runnerExiste, std::string& erro);

// The archiver's journal of an update of an archive in place: the archive's name + this suffix.
inline constexpr const char* kSufixoDiario = ".diario";
// The list of delivered archives that a direct compression hands its archiver: the work name + this suffix.
inline constexpr const char* kSufixoListaEntregues = ".entregues";

// The line that refuses the work root raiz for motivo; it names the setting that moves it.
std::string ErroRaizTrabalho(const std::string& raiz, const std::string& motivo);

// An entry of the work root that a run made: the work name (no folder) and the task's clean name in it.
struct EntradaExecucao {
    std::string nomeTrabalho;  // clean name + "_" [+ "FULL_" | "INC_<n>_" | "DIF_<n>_"] + ddmmyyyyhhMMss
    std::string nomeLimpo;
};

// The run an entry belongs to: the work folder itself, or the work name + ".rar" (also while the archiver writes it
// as ".rar.XXXXXX", and its journal ".rar.diario"), "rar.log", ".log", ".lock", the archiver's list of delivered
// archives (kSufixoListaEntregues), or a work folder being removed (".remover<n>").
// False for any other entry.
bool EntradaDeExecucao(const std::string& entrada, EntradaExecucao& execucao);

// The lock a live run holds on its work name: <work root>/<work name>.lock, locked before anyone can see it and
// released by the system when the process ends, however it ends. The file is removed with the object.
class TravaExecucao {
public:
    TravaExecucao() = default;
    ~TravaExecucao();
    TravaExecucao(const TravaExecucao&) = delete;
    TravaExecucao& operator=(const TravaExecucao&) = delete;

    // raiz: the work root, held open. False when the lock could not be made.
    bool Cria(int raiz, const std::string& nomeTrabalho);

private:
    int raiz_ = -1;
    int fd_ = -1;
    std::string arquivo_;
};

// Removes from the work root (held open) every entry of a run that no live process holds, among the runs that
// aceita accepts (all when empty); nothing is followed. Returns the number of entries removed.
int RemoveSobrasExecucoes(int raiz, const std::function<bool(const EntradaExecucao&)>& aceita = {});

}  // namespace zel
