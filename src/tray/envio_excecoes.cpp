/*
 * Sends exception logs in two stages: the current log is renamed to a pending name, then every
 * pending file is locked, read, posted and deleted. Pending files left by earlier starts are found
 * by their name prefix and go through the same loop, so the directory itself is the queue. A file
 * is deleted only when it is empty or its post was confirmed.
 */
#include "tray/envio_excecoes.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/descritor.h"
#include "platform/system.h"
#include "shared/text.h"

namespace zel {
namespace {

// Moves the file to a pending name of its own, never over another pending file.
void SeparaParaEnvio(const std::string& pastaLogs) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char data[32];
    std::strftime(data, sizeof data, "%Y%m%d%H%M%S", &tm);
    const std::string origem = pastaLogs + kArquivoExcecoes;
    // The last number settles name clashes: if the name ending in .0.log exists, .1.log is tried,
    // up to .999.log. When all are taken the log stays where it is.
    for (int n = 0; n < 1000; ++n) {
        const std::string destino = pastaLogs + kPrefixoExcecoesPendentes + data + "." + std::to_string(::getpid()) +
                                    "." + std::to_string(n) + ".log";
        if (::renameat2(AT_FDCWD, origem.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0) return;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without that rename: a new link fails on an existing name too.
            if (::link(origem.c_str(), destino.c_str()) == 0) {
                ::unlink(origem.c_str());
                return;
            }
        }
        // Only a taken name is worth another try; any other error, such as no log to move, would
        // repeat for every number.
        if (errno != EEXIST) return;
    }
}

std::vector<std::string> Pendentes(const std::string& pastaLogs) {
    std::vector<std::string> nomes;
    if (DIR* dir = ::opendir(pastaLogs.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string nome = e->d_name;
            if (nome.rfind(kPrefixoExcecoesPendentes, 0) == 0) nomes.push_back(nome);
        }
        ::closedir(dir);
    }
    // readdir gives no useful order. The timestamp has a fixed width right after the prefix, so
    // sorting by name puts earlier times first.
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

// Appends to texto until end of file. An interrupted read is repeated; any other error gives
// false, and texto may then hold only part of the file.
bool LeTudo(int fd, std::string& texto) {
    char bloco[65536];
    for (;;) {
        const ssize_t n = ::read(fd, bloco, sizeof bloco);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        texto.append(bloco, static_cast<std::size_t>(n));
    }
}

}  // namespace

// Each entry is one name=value pair. The line breaks are replaced after the conversion to UTF-8,
// and a machine without a network address still sends an empty mac field.
std::vector<std::string> CamposExcecoes(const std::string& textoArquivo) {
    std::string texto = Win1252ParaUtf8(textoArquivo);
    TrocaTodos(texto, "\r\n", "<br>");
    const std::vector<std::string> macs = MacAddressLista();
    return {"sys=ZEL",
            "computador=" + SerialHd(),
            "mac=" + (macs.empty() ? std::string() : macs[0]),
            "formulario=Exception.log",
            "exception=<p>" + texto + "</p>",
            std::string("versao=") + VersaoCompilada()};
}

int EnviaExcecoes(const std::string& pastaPrograma,
                  const std::function<bool(const std::vector<std::string>& campos)>& posta) {
    const std::string pastaLogs = pastaPrograma + kPastaLogs + "/";
    // Taken out of the programs' way first; a failed rename (no file) leaves nothing new to send.
    SeparaParaEnvio(pastaLogs);

    int enviados = 0;
    for (const std::string& nome : Pendentes(pastaLogs)) {
        const std::string caminho = pastaLogs + nome;
        // A symbolic link under a pending name is refused, so only a file in the log folder itself
        // is read and sent.
        const Descritor fd(::open(caminho.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.Aberto()) continue;
        // Another user's tray sending the same file at this moment: that one sends it.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        std::string texto;
        if (!LeTudo(fd.get(), texto)) continue;
        // Nothing to report, so the file goes without a post and is not counted.
        if (texto.empty()) {
            ::unlink(caminho.c_str());
            continue;
        }
        // A refused post ends the whole round; this file and those after it stay pending.
        if (!posta(CamposExcecoes(texto))) break;
        ::unlink(caminho.c_str());
        ++enviados;
    }
    return enviados;
}

}  // namespace zel
