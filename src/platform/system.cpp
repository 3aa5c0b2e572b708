/*
 * Answers questions about the running program and its machine by reading /proc, /sys and libc. The
 * program's own path comes from the /proc/self/exe link, and the folder, the file name and the
 * computer id are derived from it. Mount queries run in stages: the mountinfo text is parsed into
 * Montagem records, the record holding a path is picked, and its type decides whether the path
 * counts as network. One name table serves both directions between Windows names and local files,
 * and the process search uses it too. Failures mostly come back as empty or fallback values rather
 * than errors.
 */
#include "platform/system.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#ifndef ZEL_VERSION
#error "ZEL_VERSION must be defined by the build"
#endif

namespace zel {

// The version marker: read from the file by VerificaVersaoArquivo without running the program.
// VersaoCompilada points into it, so every program that asks for its version carries it.
#if defined(__has_attribute)
#if __has_attribute(retain)
#define ZEL_MANTEM __attribute__((used, retain))
#endif
#endif
#ifndef ZEL_MANTEM
// Without retain only the compiler is told to keep the symbol; the linker may still drop an
// unreferenced section.
#define ZEL_MANTEM __attribute__((used))
#endif

extern "C" {
// A const object at namespace scope has internal linkage by default; this earlier extern
// declaration gives the marker an external symbol.
extern const char zel_marca_versao[];
ZEL_MANTEM const char zel_marca_versao[] = "@ZBK~VERSAO~" ZEL_VERSION;
}

namespace {
// Must equal the length of the marker's prefix: VersaoCompilada and PrefixoMarcaVersao both cut
// the marker at this offset.
constexpr std::size_t kTamanhoPrefixo = 12;  // "@ZBK~VERSAO~"
static_assert(sizeof(zel_marca_versao) > kTamanhoPrefixo);

std::string Minusculas(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texto;
}
}  // namespace

std::string PrefixoMarcaVersao() {
    // Copied from the marker through an opaque pointer, so the prefix is never a second literal in the binary.
    const char* p = zel_marca_versao;
    // The empty asm claims to modify p, so the optimizer cannot trace it back to the marker and
    // fold the copy into a constant.
    asm volatile("" : "+r"(p));
    return std::string(p, kTamanhoPrefixo);
}

const char* VersaoCompilada() { return zel_marca_versao + kTamanhoPrefixo; }

std::string CaminhoExecutavel() {
    std::string buffer(4096, '\0');
    for (;;) {
        // readlink neither adds a terminator nor reports truncation. A result that fills the
        // buffer may therefore be cut, so it is retried with double the size.
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string PastaPrograma() {
    const std::string caminho = CaminhoExecutavel();
    const auto barra = caminho.rfind('/');
    // Also taken when the executable's path could not be read and came back empty.
    if (barra == std::string::npos) return "./";
    return caminho.substr(0, barra + 1);
}

std::string NomeExecutavel() {
    const std::string caminho = CaminhoExecutavel();
    const auto barra = caminho.rfind('/');
    return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

namespace {

constexpr std::pair<const char*, const char*> kProgramas[] = {
    {"ZelBackup.exe", "ZelBackup"},
    {"ZelBackupTask.exe", "ZelBackupTask"},
    {"ZelBackupService.exe", "ZelBackupService"},
    {"ZelBackupTray.exe", "ZelBackupTray"},
    {"ZelBackupUpdate.exe", "ZelBackupUpdate"},
    {"rar.exe", "rar"},
    {"zelbackupcloud.exe", "zelbackupcloud"},
    {"AmazonS3.dll", "libAmazonS3.so"},
};

}  // namespace

// The table is searched without regard to case. Other names lose a final ".exe" in any case but
// keep their own letters: "Foo.EXE" gives "Foo". A bare ".exe" stays whole, because the size must
// exceed 4.
std::string NomeArquivoPrograma(const std::string& nomeWindows) {
    const std::string chave = Minusculas(nomeWindows);
    for (const auto& [windows, nome] : kProgramas) {
        if (chave == Minusculas(windows)) return nome;
    }
    if (chave.size() > 4 && chave.compare(chave.size() - 4, 4, ".exe") == 0) {
        return nomeWindows.substr(0, nomeWindows.size() - 4);
    }
    return nomeWindows;
}

std::string NomeWindowsPrograma(const std::string& nomeArquivo) {
    for (const auto& [windows, nome] : kProgramas) {
        // Unlike the forward lookup this match is case-sensitive: "zelbackuptask" is not found and
        // returns unchanged.
        if (nomeArquivo == nome) return windows;
    }
    return nomeArquivo;
}

// Machine queries in place of the Windows ones: volume id, adapters, network mounts, user, host, processes.

namespace {

// A file that cannot be opened gives an empty string, as these streams set flags instead of
// throwing.
std::string LeArquivo(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Undoes the octal escapes of /proc/self/mountinfo ("\040" for a blank).
std::string DesfazEscapes(const std::string& texto) {
    std::string saida;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '\\' && i + 3 < texto.size() &&
            std::isdigit(static_cast<unsigned char>(texto[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(texto[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(texto[i + 3]))) {
            // Base 8: "\040" becomes 32, a blank. The loop's own increment then steps past the
            // last digit.
            saida += static_cast<char>(std::stoi(texto.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            saida += texto[i];
        }
    }
    return saida;
}

bool TipoDeRede(const std::string& tipo) {
    static const std::set<std::string> kTipos = {
        "nfs",   "nfs4",     "cifs",        "smb3",        "smbfs", "sshfs", "fuse.sshfs", "9p",
        "ceph",  "afs",      "glusterfs",   "fuse.glusterfs", "lustre", "ncpfs", "coda", "davfs",
        "fuse.rclone", "fuse.s3fs",
    };
    return kTipos.count(tipo) > 0;
}

}  // namespace

std::vector<Montagem> LeMontagens(const std::string& mountinfo) {
    std::vector<Montagem> montagens;
    std::istringstream linhas(mountinfo);
    std::string linha;
    while (std::getline(linhas, linha)) {
        std::istringstream campos(linha);
        std::vector<std::string> partes;
        for (std::string campo; campos >> campo;) partes.push_back(campo);
        // The number of optional fields before the lone "-" varies, so type and source are located
        // from the separator, while IDs and mount point have fixed places at the start.
        const auto separador = std::find(partes.begin(), partes.end(), "-");
        if (partes.size() < 5 || separador == partes.end() || partes.end() - separador < 3) continue;
        Montagem m{DesfazEscapes(partes[4]), separador[1], DesfazEscapes(separador[2])};
        if (std::sscanf(partes[0].c_str(), "%d", &m.id) != 1 || std::sscanf(partes[1].c_str(), "%d", &m.pai) != 1)
            continue;
        montagens.push_back(std::move(m));
    }
    return montagens;
}

bool Montagem::Rede() const { return TipoDeRede(tipo); }

// The result points into montagens, so that vector must outlive it and stay unmodified while the
// pointer is used.
const Montagem* MontagemDoCaminho(const std::vector<Montagem>& montagens, const std::string& caminho) {
    const Montagem* achada = nullptr;
    for (const Montagem& m : montagens) {
        // The "/" required after the prefix keeps "/mnt/a" from claiming "/mnt/ab". The root is
        // tested apart, since its point already ends in the slash.
        const bool contem = m.ponto == "/" || caminho == m.ponto ||
                            (caminho.size() > m.ponto.size() && caminho.compare(0, m.ponto.size(), m.ponto) == 0 &&
                             caminho[m.ponto.size()] == '/');
        // Later lines are mounted on top of earlier ones at the same point.
        if (contem && (achada == nullptr || m.ponto.size() >= achada->ponto.size())) achada = &m;
    }
    return achada;
}

std::string LeMountinfo() {
    try {
        return LeArquivo("/proc/self/mountinfo");
    } catch (...) {
        return "";
    }
}

std::string SerialHd() {
    static const std::string id = [] {
        struct statvfs info {};
        statvfs(PastaPrograma().c_str(), &info);
        // f_fsid is unsigned long; the id is its low 32 bits.
        const auto serial = static_cast<uint32_t>(info.f_fsid & 0xFFFFFFFFu);
        return std::to_string(serial);
    }();
    return id;
}

std::string PrimeiroMacAddress() {
    const std::vector<std::string> macs = MacAddressLista();
    return macs.empty() ? std::string() : macs.front();
}

std::vector<std::string> MacAddressLista() {
    std::vector<std::string> lista;
    std::vector<std::string> nomes;
    if (DIR* dir = opendir("/sys/class/net")) {
        while (dirent* e = readdir(dir)) {
            const std::string nome = e->d_name;
            if (nome != "." && nome != ".." && nome != "lo") nomes.push_back(nome);
        }
        closedir(dir);
    }
    // readdir promises no order; sorting keeps PrimeiroMacAddress from depending on it.
    std::sort(nomes.begin(), nomes.end());
    for (const auto& nome : nomes) {
        std::ifstream f("/sys/class/net/" + nome + "/address");
        std::string endereco;
        if (!std::getline(f, endereco)) continue;
        std::vector<unsigned> bytes;
        std::istringstream partes(endereco);
        for (std::string parte; std::getline(partes, parte, ':');) {
            // One malformed part discards the whole address, because the emptied list fails the
            // six-byte test below.
            if (parte.empty() || parte.size() > 2 || parte.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                bytes.clear();
                break;
            }
            bytes.push_back(static_cast<unsigned>(std::stoul(parte, nullptr, 16)));
        }
        if (bytes.size() < 6) continue;
        // Longer hardware addresses are cut to their first six bytes, which fit the 17 characters
        // and terminator of texto.
        bytes.resize(6);
        if (std::all_of(bytes.begin(), bytes.end(), [](unsigned b) { return b == 0; })) continue;
        char texto[18];
        std::snprintf(texto, sizeof texto, "%02X-%02X-%02X-%02X-%02X-%02X", bytes[0], bytes[1], bytes[2], bytes[3],
                      bytes[4], bytes[5]);
        lista.emplace_back(texto);
    }
    if (lista.empty()) lista.emplace_back();
    return lista;
}

std::string GetUNCName(const std::string& caminho, const std::string& mountinfo) {
    if (caminho.empty() || caminho[0] != '/') return caminho;
    const std::vector<Montagem> montagens = LeMontagens(mountinfo);
    const Montagem* m = MontagemDoCaminho(montagens, caminho);
    if (m == nullptr || !m->Rede()) return caminho;
    // With "/mnt/nas" mounted from "server:/export", "/mnt/nas/docs" leaves "/docs" and yields
    // "server:/export/docs".
    std::string resto = m->ponto == "/" ? caminho : caminho.substr(m->ponto.size());
    std::string origem = m->origem;
    // Avoids a doubled slash: "server:/" plus "/docs" gives "server:/docs". For the mount point
    // itself resto is empty and the source keeps its slash.
    if (!resto.empty() && !origem.empty() && origem.back() == '/') origem.pop_back();
    return origem + resto;
}

std::string GetUNCName(const std::string& caminho) {
    try {
        return GetUNCName(caminho, LeMountinfo());
    } catch (...) {
        return caminho;
    }
}

bool EmMontagemDeRede(const std::string& caminho, const std::string& mountinfo) {
    try {
        const std::vector<Montagem> montagens = LeMontagens(mountinfo);
        const Montagem* m = MontagemDoCaminho(montagens, caminho);
        return m != nullptr && m->Rede();
    } catch (...) {
        return false;
    }
}

bool EmMontagemDeRede(const std::string& caminho) { return EmMontagemDeRede(caminho, LeMountinfo()); }

std::string UsuarioLogado() {
    char dominio[256] = {};
    std::string textoDominio;
    if (getdomainname(dominio, sizeof dominio - 1) == 0) textoDominio = dominio;
    // "(none)" is what Linux reports when no domain name is set.
    if (textoDominio.empty() || textoDominio == "(none)") textoDominio = ".";

    std::string usuario;
    // USER takes precedence over the account of the effective user id; if neither gives a name,
    // the result ends at the backslash.
    if (const char* env = std::getenv("USER"); env && *env) {
        usuario = env;
    } else {
        passwd pw{};
        passwd* resultado = nullptr;
        std::vector<char> buffer(16384);
        if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &resultado) == 0 && resultado) {
            usuario = resultado->pw_name;
        }
    }
    return textoDominio + "\\" + usuario;
}

std::string NomeComputador() {
    char nome[257] = {};
    // Passing one byte less than the zeroed array holds keeps a terminator even if the name is
    // truncated.
    if (gethostname(nome, sizeof nome - 1) != 0) return "";
    return nome;
}

bool ProcessExists(const std::string& nomeExecutavel) {
    const std::string procurado = Minusculas(NomeArquivoPrograma(nomeExecutavel));
    bool achou = false;
    DIR* dir = opendir("/proc");
    if (!dir) return false;
    while (dirent* e = readdir(dir)) {
        const std::string pid = e->d_name;
        // Only all-digit entries of /proc are processes.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream f("/proc/" + pid + "/cmdline", std::ios::binary);
        std::string argv0;
        // Arguments in cmdline are separated by NUL, so this reads argv[0] alone. Kernel threads
        // have an empty cmdline, and a process that ended since the listing cannot be read; both
        // are skipped.
        if (!std::getline(f, argv0, '\0') || argv0.empty()) continue;
        const auto barra = argv0.rfind('/');
        const std::string nome = barra == std::string::npos ? argv0 : argv0.substr(barra + 1);
        // Comparing the whole argv[0] as well lets a caller search by full path. The calling
        // process is not excluded, so a program looking for its own name finds itself.
        if (Minusculas(nome) == procurado || Minusculas(argv0) == procurado) achou = true;
    }
    closedir(dir);
    return achou;
}

}  // namespace zel
