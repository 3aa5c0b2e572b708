#pragma once
// Queries about this computer, the program folder and running processes.
#include <sys/types.h>

#include <string>
#include <vector>

namespace zel {

// Folder of the running executable, with a trailing "/".
std::string PastaPrograma();
// File name of the running executable (for example "ZelBackupUpdate").
std::string NomeExecutavel();
// Full path of the running executable.
std::string CaminhoExecutavel();

// The files of the program folder, named once.
inline constexpr const char* kArquivoBancoPrincipal = "zelbackup.db3";
inline constexpr const char* kArquivoBancoLog = "zelbackup_log.db3";
inline constexpr const char* kArquivoConfiguracao = "zelbackup.conf";
inline constexpr const char* kArquivoLogLog = "log.log";
inline constexpr const char* kPastaLogs = "logs";               // run logs and the exception log
inline constexpr const char* kArquivoExcecoes = "Exception.log";  // inside kPastaLogs
inline constexpr const char* kPastaExecucoes = "execucoes";       // the runs' task locks

// The runner, by the one name every program uses for it (start, version check, process search).
inline constexpr const char* kProgramaTarefa = "ZelBackupTask.exe";
// The default temporary root of new installations: a folder of the program folder that only root and the system
// group may write (made by ZelBackupUpdate Y).
inline constexpr const char* kPastaTemporaria = "temp";

// The system group whose members may use the system (configuration, tray, manual runs) besides root.
inline constexpr const char* kGrupoSistema = ZEL_GRUPO_SISTEMA;  // "zelbackup", from the build

// Windows program names map to the files of the program folder: "ZelBackupTask.exe" -> "ZelBackupTask".
std::string NomeArquivoPrograma(const std::string& nomeWindows);
// The reverse, by the same table: "ZelBackupTask" -> "ZelBackupTask.exe"; a name not in it comes back unchanged.
// Exception reports name every program this way, whichever handler writes them.
std::string NomeWindowsPrograma(const std::string& nomeArquivo);

// The computer id: the low 32 bits of the program folder's file-system id, as unsigned decimal text (read once).
std::string SerialHd();
// The network adapters' addresses ("00-1A-2B-3C-4D-5E"), by interface name; one empty item when there is none.
std::vector<std::string> MacAddressLista();
// The first of them: what the vendor service receives as `mac`.
std::string PrimeiroMacAddress();
// A path on a network mount written from the mount's source ("server:/export/sub"); any other path unchanged.
std::string GetUNCName(const std::string& caminho);
// The same, against the given text of /proc/self/mountinfo.
std::string GetUNCName(const std::string& caminho, const std::string& mountinfo);
// The path lies on a network mount (NFS, SMB, SSHFS, ...).
bool EmMontagemDeRede(const std::string& caminho);
// The same, against the given text of /proc/self/mountinfo.
bool EmMontagemDeRede(const std::string& caminho, const std::string& mountinfo);
// The text of /proc/self/mountinfo (empty when it cannot be read).
std::string LeMountinfo();
// One mounted file system of /proc/self/mountinfo.
struct Montagem {
    std::string ponto;       // the mount point
    std::string tipo;        // "ext4", "nfs4", "fuse.sshfs", ...
    std::string origem;      // the mount's source ("server:/export")
    int id = -1;             // the mount ID (what statx gives as stx_mnt_id)
    int pai = -1;            // the ID of the mount it lies on
    bool Rede() const;       // NFS, SMB, SSHFS, ...
};
// The mounts of a mountinfo text, in its order.
std::vector<Montagem> LeMontagens(const std::string& mountinfo);
// The mount that holds the path, told from the text alone: the longest mount point that is the path or one of its
// parents (of two at one point, the later); null when none does.
const Montagem* MontagemDoCaminho(const std::vector<Montagem>& montagens, const std::string& caminho);
// The domain (or ".") and the user name joined by "\".
std::string UsuarioLogado();
std::string NomeComputador();
// A process runs whose argv[0] (or its file name) is the program's file, any letter case; Windows names map
// through NomeArquivoPrograma.
bool ProcessExists(const std::string& nomeExecutavel);

// The version marker compiled into every program, "3.0.0.1".
const char* VersaoCompilada();
// The text that precedes the version inside the marker (for reading another file's version).
std::string PrefixoMarcaVersao();

}  // namespace zel
