#include "shared/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/system.h"
#include "shared/text.h"

namespace zel {

bool ArquivoExiste(const std::string& caminho) {
    struct stat st {};
    return stat(caminho.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PastaExiste(const std::string& caminho) {
    struct stat st {};
    return !caminho.empty() && stat(caminho.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// A line as the text files carry it: one line, in Windows-1252.
std::string LinhaTxt(const std::string& linha) { return Utf8ParaWin1252(UmaLinha(linha)); }

bool EscreveTudo(int fd, const std::string& dados) {
    std::size_t feito = 0;
    while (feito < dados.size()) {
        const ssize_t n = write(fd, dados.data() + feito, dados.size() - feito);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        feito += static_cast<std::size_t>(n);
    }
    return true;
}

enum class Criacao { Criado, Existe, Falha };

// Creates the file already holding `dados`, or reports that it exists. Written beside it first and linked
// into place, so no other writer ever sees it created but still empty.
Criacao CriaComConteudo(const std::string& caminho, const std::string& dados) {
    static std::atomic<unsigned> contador{0};
    const std::string temporario =
        caminho + "." + std::to_string(getpid()) + "." + std::to_string(contador++) + ".novo";
    const int fdTemp = open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fdTemp >= 0) {
        const bool escrito = EscreveTudo(fdTemp, dados);
        close(fdTemp);
        const int ligado = escrito ? link(temporario.c_str(), caminho.c_str()) : -1;
        const int erro = errno;
        unlink(temporario.c_str());
        if (ligado == 0) return Criacao::Criado;
        if (erro == EEXIST) return Criacao::Existe;
        if (!escrito) return Criacao::Falha;
    }
    // A file system without hard links: create, then write.
    const int fd = open(caminho.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? Criacao::Existe : Criacao::Falha;
    EscreveTudo(fd, dados);
    close(fd);
    return Criacao::Criado;
}

// Appends with one write on an O_APPEND descriptor, so lines written at once by several processes never
// interleave. `bloco(novo)` gives the bytes for a file being created (novo) or for an existing one.
template <typename Bloco>
void AcrescentaAtomico(const std::string& caminho, Bloco bloco) {
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
        const int fd = open(caminho.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            EscreveTudo(fd, bloco(false));
            close(fd);
            return;
        }
        if (errno != ENOENT) return;
        if (CriaComConteudo(caminho, bloco(true)) != Criacao::Existe) return;
    }
}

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

struct Montagem {
    std::string ponto;
    std::string tipo;
    std::string origem;
};

// The mount that holds the path: the longest mount point that is the path or one of its parents.
bool MontagemDoCaminho(const std::string& caminho, const std::string& mountinfo, Montagem& achada) {
    bool encontrou = false;
    std::istringstream linhas(mountinfo);
    std::string linha;
    while (std::getline(linhas, linha)) {
        std::istringstream campos(linha);
        std::vector<std::string> partes;
        for (std::string campo; campos >> campo;) partes.push_back(campo);
        const auto separador = std::find(partes.begin(), partes.end(), "-");
        if (partes.size() < 5 || separador == partes.end() || partes.end() - separador < 3) continue;
        Montagem m{DesfazEscapes(partes[4]), separador[1], DesfazEscapes(separador[2])};
        const bool contem = m.ponto == "/" || caminho == m.ponto ||
                            (caminho.size() > m.ponto.size() && caminho.compare(0, m.ponto.size(), m.ponto) == 0 &&
                             caminho[m.ponto.size()] == '/');
        // Later lines are mounted on top of earlier ones at the same point.
        if (contem && (!encontrou || m.ponto.size() >= achada.ponto.size())) {
            achada = m;
            encontrou = true;
        }
    }
    return encontrou;
}

}  // namespace

std::string LeMountinfo() {
    try {
        return LeArquivo("/proc/self/mountinfo");
    } catch (...) {
        return "";
    }
}

bool EmMontagemDeRede(const std::string& caminho, const std::string& mountinfo) {
    Montagem m;
    return MontagemDoCaminho(caminho, mountinfo, m) && TipoDeRede(m.tipo);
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

void AdLinhaTxt(const std::string& caminho, const std::string& linha, bool reescreve) {
    const std::string texto = LinhaTxt(linha);
    if (reescreve) {
        const int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return;
        EscreveTudo(fd, texto);
        close(fd);
        return;
    }
    AcrescentaAtomico(caminho, [&](bool novo) { return novo ? texto : "\r\n" + texto; });
}

void AdLinhasTxt(const std::string& caminho, const std::vector<std::string>& linhas) {
    if (linhas.empty()) return;
    AcrescentaAtomico(caminho, [&](bool novo) {
        std::string bloco;
        for (std::size_t i = 0; i < linhas.size(); ++i) {
            if (i > 0 || !novo) bloco += "\r\n";
            bloco += LinhaTxt(linhas[i]);
        }
        return bloco;
    });
}

std::string VerificaVersaoArquivo(const std::string& caminho) {
    try {
        if (!ArquivoExiste(caminho)) return "0.0.0.0";
        std::ifstream arquivo(caminho, std::ios::binary);
        if (!arquivo) return "0.0.0.0";
        const std::string prefixo = PrefixoMarcaVersao();
        constexpr std::size_t kMaxVersao = 64;
        constexpr std::size_t kBloco = 1 << 20;
        std::string janela;
        std::vector<char> bloco(kBloco);
        for (;;) {
            arquivo.read(bloco.data(), static_cast<std::streamsize>(bloco.size()));
            const auto lidos = static_cast<std::size_t>(arquivo.gcount());
            janela.append(bloco.data(), lidos);
            const bool fim = lidos < bloco.size();
            const auto pos = janela.find(prefixo);
            if (pos != std::string::npos) {
                const std::size_t inicio = pos + prefixo.size();
                const auto zero = janela.find('\0', inicio);
                if (zero != std::string::npos || fim || janela.size() - inicio > kMaxVersao) {
                    const std::size_t fimVersao = zero == std::string::npos ? janela.size() : zero;
                    return janela.substr(inicio, std::min(fimVersao - inicio, kMaxVersao));
                }
            } else if (janela.size() > prefixo.size()) {
                // Keep only the tail that may hold the start of a marker cut by the block boundary.
                janela.erase(0, janela.size() - prefixo.size());
            }
            if (fim) return arquivo.bad() ? "0.0.0.0" : "";
        }
    } catch (...) {
        return "0.0.0.0";
    }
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
    std::sort(nomes.begin(), nomes.end());
    for (const auto& nome : nomes) {
        std::ifstream f("/sys/class/net/" + nome + "/address");
        std::string endereco;
        if (!std::getline(f, endereco)) continue;
        std::vector<unsigned> bytes;
        std::istringstream partes(endereco);
        for (std::string parte; std::getline(partes, parte, ':');) {
            if (parte.empty() || parte.size() > 2 || parte.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                bytes.clear();
                break;
            }
            bytes.push_back(static_cast<unsigned>(std::stoul(parte, nullptr, 16)));
        }
        if (bytes.size() < 6) continue;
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
    Montagem m;
    if (!MontagemDoCaminho(caminho, mountinfo, m) || !TipoDeRede(m.tipo)) return caminho;
    std::string resto = m.ponto == "/" ? caminho : caminho.substr(m.ponto.size());
    std::string origem = m.origem;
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

std::string InfoEspacoDisco(const std::string& pasta) {
    try {
        if (!PastaExiste(pasta)) return "diretório não encontrado";
        if (pasta[0] != '/' || EmMontagemDeRede(pasta, LeMountinfo())) return "";
        struct statvfs info {};
        if (statvfs(pasta.c_str(), &info) != 0) return "";
        const auto livre = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
        const auto total = static_cast<int64_t>(info.f_blocks) * static_cast<int64_t>(info.f_frsize);
        return FormataTamanhoArquivo(livre) + " livre(s) de " + FormataTamanhoArquivo(total);
    } catch (...) {
        return "";
    }
}

std::string UsuarioLogado() {
    char dominio[256] = {};
    std::string textoDominio;
    if (getdomainname(dominio, sizeof dominio - 1) == 0) textoDominio = dominio;
    if (textoDominio.empty() || textoDominio == "(none)") textoDominio = ".";

    std::string usuario;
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

bool DiretorioSomenteLeitura(const std::string& pasta) {
    if (!PastaExiste(pasta)) return true;
    return access(pasta.c_str(), W_OK) != 0;
}

std::string NomeComputador() {
    char nome[257] = {};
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
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream f("/proc/" + pid + "/cmdline", std::ios::binary);
        std::string argv0;
        if (!std::getline(f, argv0, '\0') || argv0.empty()) continue;
        const auto barra = argv0.rfind('/');
        const std::string nome = barra == std::string::npos ? argv0 : argv0.substr(barra + 1);
        if (Minusculas(nome) == procurado || Minusculas(argv0) == procurado) achou = true;
    }
    closedir(dir);
    return achou;
}

std::string PegaTempDir() {
    const char* env = std::getenv("TMPDIR");
    std::string pasta = env && *env ? env : "/tmp";
    if (pasta.back() != '/') pasta += '/';
    return pasta;
}

}  // namespace zel
