#include "tray/leitor_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/descritor.h"
#include "shared/text.h"

namespace zel {
namespace {

constexpr std::size_t kTamanhoCauda = 64;

// Reads [inicio, fim) of the file; false on a read error.
bool LeTrecho(int fd, off_t inicio, off_t fim, std::string& dados) {
    dados.assign(static_cast<std::size_t>(fim - inicio), '\0');
    std::size_t lidos = 0;
    while (lidos < dados.size()) {
        const ssize_t n = ::pread(fd, dados.data() + lidos, dados.size() - lidos, inicio + static_cast<off_t>(lidos));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;  // shortened meanwhile: what was read is all there is
        lidos += static_cast<std::size_t>(n);
    }
    dados.resize(lidos);
    return true;
}

// Hands each non-empty line of [inicio, fim) to aoPassar, reading `bloco` bytes at a time; a longer line is handed
// over cut to its first `bloco` bytes. A read error ends the walk.
void PassaLinhas(int fd, off_t inicio, off_t fim, std::size_t bloco, const LeitorLog::AoPassar& aoPassar) {
    std::string linha;
    const auto entrega = [&] {
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        if (!linha.empty()) aoPassar(Win1252ParaUtf8(linha));
        linha.clear();
    };
    std::string pedaco;
    for (off_t de = inicio; de < fim;) {
        if (!LeTrecho(fd, de, std::min(fim, de + static_cast<off_t>(bloco)), pedaco) || pedaco.empty()) break;
        de += static_cast<off_t>(pedaco.size());
        for (std::size_t i = 0; i < pedaco.size();) {
            const std::size_t quebra = pedaco.find('\n', i);
            const std::size_t fimLinha = quebra == std::string::npos ? pedaco.size() : quebra;
            linha.append(pedaco, i, std::min(fimLinha - i, bloco - std::min(bloco, linha.size())));
            if (quebra == std::string::npos) break;
            entrega();
            i = quebra + 1;
        }
    }
    entrega();
}

}  // namespace

void LeitorLog::Esquece() {
    conhecido_ = false;
    posicao_ = 0;
    cauda_.clear();
}

LeitorLog::Leitura LeitorLog::Le(const AoPassar& aoPassar) {
    Leitura leitura;
    // A pipe under the name would hold a blocking open until a writer came; a link may lead anywhere.
    const Descritor arquivo(::open(caminho_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (arquivo.get() < 0 || ::fstat(arquivo.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        Esquece();
        return leitura;
    }
    leitura.existe = true;

    // Still the same file, not shorter, and the bytes before the offset unchanged: go on from the offset.
    bool continua = conhecido_ && info.st_dev == dispositivo_ && info.st_ino == inode_ && info.st_size >= posicao_;
    if (continua && !cauda_.empty()) {
        std::string antes;
        continua = LeTrecho(arquivo.get(), posicao_ - static_cast<off_t>(cauda_.size()), posicao_, antes) &&
                   antes == cauda_;
    }
    if (!continua) {
        Esquece();
        leitura.recomecou = true;
    }
    conhecido_ = true;
    dispositivo_ = info.st_dev;
    inode_ = info.st_ino;

    // More than the limit is new: only the last bytes are read, from one byte earlier so that a line starting
    // exactly there is kept whole; the piece of line before the first line break is dropped.
    leitura.pulou = info.st_size - posicao_ > limite_;
    const off_t inicioNovos = posicao_;
    const off_t desde = leitura.pulou ? info.st_size - limite_ - 1 : posicao_;
    std::string novos;
    if (!LeTrecho(arquivo.get(), desde, info.st_size, novos)) {
        Esquece();
        return leitura;
    }
    // The bytes before the new offset: the old tail (when contiguous) and what was read now.
    const std::string juntos = leitura.pulou ? novos : cauda_ + novos;
    cauda_ = juntos.substr(juntos.size() > kTamanhoCauda ? juntos.size() - kTamanhoCauda : 0);
    posicao_ = desde + static_cast<off_t>(novos.size());
    if (leitura.pulou) {
        const std::size_t quebra = novos.find('\n');
        const std::size_t passados = quebra == std::string::npos ? novos.size() : quebra + 1;
        if (aoPassar)
            PassaLinhas(arquivo.get(), inicioNovos, desde + static_cast<off_t>(passados),
                        static_cast<std::size_t>(limite_), aoPassar);
        novos.erase(0, passados);
    }

    // Each appended line comes with the line break before it; the first line of the file comes without one.
    std::size_t inicio = 0;
    while (inicio <= novos.size()) {
        std::size_t fim = novos.find('\n', inicio);
        if (fim == std::string::npos) fim = novos.size();
        std::string linha = novos.substr(inicio, fim - inicio);
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        if (!linha.empty()) leitura.linhas.push_back(Win1252ParaUtf8(linha));
        inicio = fim + 1;
    }
    return leitura;
}

}  // namespace zel
