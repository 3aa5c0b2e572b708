#include "shared/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/acesso_grupo.h"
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

namespace {

// A line as the text files carry it: one line, in Windows-1252.
std::string LinhaTxt(const std::string& linha) { return Utf8ParaWin1252(UmaLinha(linha)); }

enum class Criacao { Criado, Existe, Falha };

// Creates the file already holding `dados`, or reports that it exists. Written beside it first and linked
// into place, so no other writer ever sees it created but still empty.
Criacao CriaComConteudo(const std::string& caminho, const std::string& dados) {
    static std::atomic<unsigned> contador{0};
    const std::string temporario =
        caminho + "." + std::to_string(getpid()) + "." + std::to_string(contador++) + ".novo";
    const int fdTemp = open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fdTemp >= 0) {
        CompartilhaComGrupo(fdTemp);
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
    CompartilhaComGrupo(fd);
    EscreveTudo(fd, dados);
    close(fd);
    return Criacao::Criado;
}

// Appends with one write on an O_APPEND descriptor, so lines written at once by several processes never
// interleave. `bloco(novo)` gives the bytes for a file being created (novo) or for an existing one.
template <typename Bloco>
void AcrescentaAtomico(const std::string& caminho, Bloco bloco) {
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
        const int fd = open(caminho.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            EscreveTudo(fd, bloco(false));
            close(fd);
            return;
        }
        if (errno != ENOENT) return;
        if (CriaComConteudo(caminho, bloco(true)) != Criacao::Existe) return;
    }
}

}  // namespace

void AdLinhaTxt(const std::string& caminho, const std::string& linha, bool reescreve) {
    const std::string texto = LinhaTxt(linha);
    if (reescreve) {
        // O_NONBLOCK: a pipe under the name fails at once instead of holding the caller until a reader comes.
        const int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) return;
        CompartilhaComGrupo(fd);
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
        // Small blocks: a buffer of megabytes costs fresh pages on every call.
        constexpr std::size_t kBloco = 1 << 16;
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

std::string InfoEspacoDisco(const std::string& pasta) { return InfoEspacoDisco(pasta, LeMountinfo()); }

std::string InfoEspacoDisco(const std::string& pasta, const std::string& mountinfo) {
    try {
        // A network folder is never asked about: a server that went away would hold the caller.
        if (EmMontagemDeRede(pasta, mountinfo)) return "";
        if (!PastaExiste(pasta)) return "diretório não encontrado";
        if (pasta[0] != '/') return "";
        struct statvfs info {};
        if (statvfs(pasta.c_str(), &info) != 0) return "";
        const auto livre = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
        const auto total = static_cast<int64_t>(info.f_blocks) * static_cast<int64_t>(info.f_frsize);
        return FormataTamanhoArquivo(livre) + " livre(s) de " + FormataTamanhoArquivo(total);
    } catch (...) {
        return "";
    }
}

bool DiretorioSomenteLeitura(const std::string& pasta) {
    if (!PastaExiste(pasta)) return true;
    return access(pasta.c_str(), W_OK) != 0;
}

uint64_t EspacoDisponivel(const std::string& caminho) {
    if (caminho.empty()) return 0;
    // The volume of the nearest existing folder of the path.
    std::filesystem::path atual = std::filesystem::path(caminho).lexically_normal();
    for (;;) {
        struct statvfs info {};
        if (statvfs(atual.c_str(), &info) == 0)
            return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
        if (errno != ENOENT && errno != ENOTDIR) return 0;
        const std::filesystem::path pai = atual.parent_path();
        if (pai.empty() || pai == atual) return 0;
        atual = pai;
    }
}

std::string PegaTempDir() {
    const char* env = std::getenv("TMPDIR");
    std::string pasta = env && *env ? env : "/tmp";
    if (pasta.back() != '/') pasta += '/';
    return pasta;
}

}  // namespace zel
