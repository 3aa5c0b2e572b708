#include "platform/system.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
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
#define ZEL_MANTEM __attribute__((used))
#endif

extern "C" {
extern const char zel_marca_versao[];
ZEL_MANTEM const char zel_marca_versao[] = "@ZBK~VERSAO~" ZEL_VERSION;
}

namespace {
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
    asm volatile("" : "+r"(p));
    return std::string(p, kTamanhoPrefixo);
}

const char* VersaoCompilada() { return zel_marca_versao + kTamanhoPrefixo; }

std::string CaminhoExecutavel() {
    std::string buffer(4096, '\0');
    for (;;) {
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
    if (barra == std::string::npos) return "./";
    return caminho.substr(0, barra + 1);
}

std::string NomeExecutavel() {
    const std::string caminho = CaminhoExecutavel();
    const auto barra = caminho.rfind('/');
    return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

std::string NomeArquivoPrograma(const std::string& nomeWindows) {
    static const std::pair<const char*, const char*> kTabela[] = {
        {"zelbackup.exe", "ZelBackup"},
        {"zelbackuptask.exe", "ZelBackupTask"},
        {"zelbackupservice.exe", "ZelBackupService"},
        {"zelbackuptray.exe", "ZelBackupTray"},
        {"zelbackupupdate.exe", "ZelBackupUpdate"},
        {"rar.exe", "rar"},
        {"zelbackupcloud.exe", "zelbackupcloud"},
        {"amazons3.dll", "libAmazonS3.so"},
    };
    const std::string chave = Minusculas(nomeWindows);
    for (const auto& [windows, nome] : kTabela) {
        if (chave == windows) return nome;
    }
    if (chave.size() > 4 && chave.compare(chave.size() - 4, 4, ".exe") == 0) {
        return nomeWindows.substr(0, nomeWindows.size() - 4);
    }
    return nomeWindows;
}

}  // namespace zel
