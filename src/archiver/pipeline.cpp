#include "archiver/pipeline.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace zel::arquivador {

namespace {

constexpr size_t kDicionario = 32 * 1024;
constexpr size_t kPecasPorLote = 512;

uint32_t Crc(const Bytes& dados) {
    uLong crc = crc32(0, Z_NULL, 0);
    const unsigned char* p = dados.data();
    for (size_t resto = dados.size(); resto > 0;) {
        const uInt parte = static_cast<uInt>(std::min<size_t>(resto, 1u << 30));
        crc = crc32(crc, p, parte);
        p += parte;
        resto -= parte;
    }
    return static_cast<uint32_t>(crc);
}

// Reads up to quantos bytes; fewer only at the end of the file. Returns false with errno on a fault.
bool LeTudo(int fd, unsigned char* destino, size_t quantos, size_t& lidos) {
    lidos = 0;
    while (lidos < quantos) {
        const ssize_t n = read(fd, destino + lidos, quantos - lidos);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        lidos += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// One raw deflate state per worker, reset for each piece instead of allocated again.
struct DeflateZlib {
    z_stream z{};
    explicit DeflateZlib(int nivel) {
        if (nivel > 0 && deflateInit2(&z, nivel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("cannot start deflate");
        ativo = nivel > 0;
    }
    ~DeflateZlib() {
        if (ativo) deflateEnd(&z);
        if (sondaAtiva) deflateEnd(&sonda);
    }
    bool ativo = false;
    z_stream sonda{};
    bool sondaAtiva = false;
};

namespace {

constexpr size_t kSonda = 16 * 1024;

// Whether the start of a file shrinks at all: random or already compressed data is stored without
// deflating it whole for nothing. Depends on the data only, so the archive's bytes stay the same.
bool Comprimivel(DeflateZlib& compressor, const Bytes& dados) {
    if (dados.size() < 2 * kSonda) return true;
    z_stream& z = compressor.sonda;
    if (!compressor.sondaAtiva) {
        if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return true;
        compressor.sondaAtiva = true;
    }
    deflateReset(&z);
    unsigned char saida[kSonda + 256];
    z.next_in = const_cast<unsigned char*>(dados.data());
    z.avail_in = kSonda;
    z.next_out = saida;
    z.avail_out = sizeof saida;
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) return true;
    return (sizeof saida - z.avail_out) * 100 < kSonda * 97;
}

}  // namespace

int TrabalhadoresDisponiveis() {
    if (const char* texto = std::getenv("ZEL_RAR_TRABALHADORES")) {
        const int valor = std::atoi(texto);
        if (valor >= 1 && valor <= 256) return valor;
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::max(1, CPU_COUNT(&cpus));
    return std::max(1u, std::thread::hardware_concurrency());
}

Pool::Pool(const ListaEntradas& entradas, const std::vector<bool>& pular, const ConfiguracaoPool& configuracao)
    : entradas_(entradas),
      pular_(pular),
      configuracao_(configuracao),
      limiteEmVoo_(static_cast<size_t>(std::min(2 * configuracao.trabalhadores + 2, 40))) {
    threads_.emplace_back(&Pool::Le, this);
    for (int i = 0; i < configuracao_.trabalhadores; ++i) threads_.emplace_back(&Pool::Trabalha, this);
}

Pool::~Pool() {
    {
        std::lock_guard trava(mutex_);
        parar_ = true;
    }
    mudou_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Pool::Envia(Lote& lote) {
    if (lote.pecas.empty()) return;
    std::unique_lock trava(mutex_);
    mudou_.wait(trava, [&] { return parar_ || enviados_ - entregues_ < limiteEmVoo_; });
    if (parar_) return;
    lote.sequencia = enviados_++;
    fila_.push_back(std::move(lote));
    lote = Lote{};
    mudou_.notify_all();
}

void Pool::Le() {
    try {
        Lote lote;
        size_t bytes = 0;
        for (size_t i = 0; i < entradas_.size(); ++i) {
            if (pular_[i]) continue;
            const Entrada entrada = entradas_[i];
            if (!entrada.pasta && entrada.tamanho > kTamanhoPeca) {
                Envia(lote);
                bytes = 0;
                LeArquivo(i, entrada, lote);
                continue;
            }
            if (entrada.pasta) {
                lote.pecas.push_back(Peca{.indice = i});
            } else {
                LeArquivo(i, entrada, lote);
                bytes += lote.pecas.back().dados.size();
            }
            if (bytes >= kTamanhoPeca || lote.pecas.size() >= kPecasPorLote) {
                Envia(lote);
                bytes = 0;
            }
            std::lock_guard trava(mutex_);
            if (parar_) return;
        }
        Envia(lote);
    } catch (...) {
        std::lock_guard trava(mutex_);
        if (!falha_) falha_ = std::current_exception();
    }
    std::lock_guard trava(mutex_);
    leituraTerminou_ = true;
    mudou_.notify_all();
}

// Pieces of one file into lote; a large file sends each piece as its own batch. At most the size seen
// when listed is read, so a growing file is cut there; a shrinking one ends where it ends.
void Pool::LeArquivo(size_t indice, const Entrada& entrada, Lote& lote) {
    auto estado = std::make_shared<EstadoEntrada>();
    auto falhou = [&](const std::string& erro, uint32_t parte) {
        lote.pecas.push_back(Peca{.indice = indice, .parte = parte, .erro = erro, .estado = estado});
    };
    const int fd = open(entrada.caminho.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return falhou(std::strerror(errno), 0);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const std::string erro = S_ISREG(info.st_mode) ? std::strerror(errno) : "Not a regular file";
        close(fd);
        return falhou(erro, 0);
    }
    const bool grande = entrada.tamanho > kTamanhoPeca;
    if (grande) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    uint64_t restante = entrada.tamanho;
    Bytes anterior;
    for (uint32_t parte = 0;; ++parte) {
        Peca peca{.indice = indice, .parte = parte, .estado = estado};
        peca.dados.resize(static_cast<size_t>(std::min<uint64_t>(restante, kTamanhoPeca)));
        size_t lidos = 0;
        if (!LeTudo(fd, peca.dados.data(), peca.dados.size(), lidos)) {
            falhou(std::strerror(errno), parte);
            break;
        }
        peca.dados.resize(lidos);
        restante -= lidos;
        peca.ultima = restante == 0 || lidos < kTamanhoPeca;
        if (parte > 0) peca.dicionario = std::move(anterior);
        if (!peca.ultima) {
            const size_t d = std::min(kDicionario, peca.dados.size());
            anterior.assign(peca.dados.end() - static_cast<std::ptrdiff_t>(d), peca.dados.end());
        }
        const bool ultima = peca.ultima;
        lote.pecas.push_back(std::move(peca));
        if (grande) Envia(lote);
        if (ultima) break;
        std::lock_guard trava(mutex_);
        if (parar_) break;
    }
    close(fd);
}

void Pool::Trabalha() {
    try {
        DeflateZlib compressor(configuracao_.nivelZlib);
        for (;;) {
            Lote lote;
            {
                std::unique_lock trava(mutex_);
                mudou_.wait(trava, [&] { return parar_ || !fila_.empty(); });
                if (parar_) return;
                lote = std::move(fila_.front());
                fila_.erase(fila_.begin());
            }
            for (Peca& peca : lote.pecas) Processa(peca, compressor);
            std::lock_guard trava(mutex_);
            const uint64_t sequencia = lote.sequencia;
            prontos_.emplace(sequencia, std::move(lote));
            mudou_.notify_all();
        }
    } catch (...) {
        std::lock_guard trava(mutex_);
        if (!falha_) falha_ = std::current_exception();
        parar_ = true;
        mudou_.notify_all();
    }
}

void Pool::Processa(Peca& peca, DeflateZlib& compressor) {
    if (!peca.erro.empty() || !peca.estado) return;  // a folder or a failure
    EstadoEntrada& estado = *peca.estado;
    if (peca.parte == 0 && !configuracao_.senha.empty()) estado.chaves = DerivaChaves(configuracao_.senha);
    peca.crc = Crc(peca.dados);
    if (!compressor.ativo || estado.armazena.load(std::memory_order_relaxed)) return;
    z_stream& z = compressor.z;
    if (peca.parte == 0 && !Comprimivel(compressor, peca.dados)) {
        estado.armazena = true;
        return;
    }
    deflateReset(&z);
    if (!peca.dicionario.empty())
        deflateSetDictionary(&z, peca.dicionario.data(), static_cast<uInt>(peca.dicionario.size()));
    peca.comprimido.resize(deflateBound(&z, peca.dados.size()) + 16);
    z.next_in = peca.dados.data();
    z.avail_in = static_cast<uInt>(peca.dados.size());
    z.next_out = peca.comprimido.data();
    z.avail_out = static_cast<uInt>(peca.comprimido.size());
    const int resultado = deflate(&z, peca.ultima ? Z_FINISH : Z_SYNC_FLUSH);
    if (resultado != (peca.ultima ? Z_STREAM_END : Z_OK) || z.avail_in != 0)
        throw std::runtime_error("deflate failed");
    peca.comprimido.resize(peca.comprimido.size() - z.avail_out);
    if (peca.parte == 0) {
        estado.deflate = peca.comprimido.size() < peca.dados.size();
        estado.armazena = !estado.deflate;
    }
    if (estado.armazena.load(std::memory_order_relaxed)) Bytes().swap(peca.comprimido);
}

bool Pool::Proximo(Lote& lote) {
    std::unique_lock trava(mutex_);
    mudou_.wait(trava, [&] {
        return falha_ || prontos_.count(entregues_) > 0 || (leituraTerminou_ && entregues_ == enviados_);
    });
    if (falha_) std::rethrow_exception(falha_);
    auto it = prontos_.find(entregues_);
    if (it == prontos_.end()) return false;
    lote = std::move(it->second);
    prontos_.erase(it);
    ++entregues_;
    mudou_.notify_all();
    return true;
}

}  // namespace zel::arquivador
