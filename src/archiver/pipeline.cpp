#include "archiver/pipeline.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace zel::arquivador {

namespace {

constexpr size_t kDicionario = 32 * 1024;
constexpr size_t kPecasPorLote = 512;
constexpr size_t kSonda = 16 * 1024;

uint32_t Crc(const unsigned char* dados, size_t tamanho) {
    return libdeflate_crc32(0, dados, tamanho);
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

// The libdeflate level for a zlib level: at zlib's usual 6, libdeflate's 6 gives up to a tenth more bytes on some
// text and its 7 none, still faster than zlib; the other levels already give no more bytes than zlib's.
int NivelInteiro(int nivelZlib) { return nivelZlib == 6 ? 7 : nivelZlib; }

constexpr int kAbertura = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens a listed file; a regular file only. -1 with erro set otherwise.
int AbreRegular(int fd, std::string& erro) {
    if (fd < 0) {
        erro = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        erro = S_ISREG(info.st_mode) ? std::strerror(errno) : "Not a regular file";
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

unsigned char* Buffer::Reserva(size_t quantos) {
    if (tamanho_ + quantos > capacidade_) {
        const size_t nova = std::max(tamanho_ + quantos, capacidade_ + capacidade_ / 2);
        auto maior = std::make_unique_for_overwrite<unsigned char[]>(nova);
        if (tamanho_ > 0) std::memcpy(maior.get(), dados_.get(), tamanho_);
        dados_ = std::move(maior);
        capacidade_ = nova;
    }
    return dados_.get() + tamanho_;
}

void Buffer::Acrescenta(const void* dados, size_t quantos) {
    if (quantos == 0) return;
    std::memcpy(Reserva(quantos), dados, quantos);
    tamanho_ += quantos;
}

// What each worker keeps from one entry to the next: the compressors, the buffer files are read into and the
// folder of the last file it opened (files are looked up relative to it).
struct Pool::Trabalhador {
    explicit Trabalhador(int nivel) {
        if (nivel <= 0) return;
        inteiro = libdeflate_alloc_compressor(NivelInteiro(nivel));
        sonda = libdeflate_alloc_compressor(1);
        if (inteiro == nullptr || sonda == nullptr ||
            deflateInit2(&pecas, nivel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            Libera();
            throw std::runtime_error("cannot start deflate");
        }
        pecasAtivo = true;
    }
    ~Trabalhador() {
        Libera();
        if (fdPasta >= 0) close(fdPasta);
    }
    Trabalhador(const Trabalhador&) = delete;
    Trabalhador& operator=(const Trabalhador&) = delete;

    void Libera() {
        if (inteiro != nullptr) libdeflate_free_compressor(inteiro);
        if (sonda != nullptr) libdeflate_free_compressor(sonda);
        if (pecasAtivo) deflateEnd(&pecas);
        inteiro = sonda = nullptr;
        pecasAtivo = false;
    }

    bool Deflate() const { return inteiro != nullptr; }

    // Whether the start of a file shrinks at all: random or already compressed data is stored without deflating
    // it whole for nothing. Depends on the data only, so the archive's bytes stay the same.
    bool Comprimivel(const unsigned char* dados, size_t tamanho) {
        if (tamanho < 2 * kSonda) return true;
        unsigned char saida[kSonda * 97 / 100];
        return libdeflate_deflate_compress(sonda, dados, kSonda, saida, sizeof saida) > 0;
    }

    // The file at caminho, opened through the folder it lies in when that folder is the last one seen.
    int Abre(const std::string& caminho) {
        const size_t barra = caminho.rfind('/');
        if (barra == std::string::npos || barra == 0) return open(caminho.c_str(), kAbertura);
        const std::string_view pasta(caminho.data(), barra);
        if (fdPasta < 0 || pasta != pastaAberta) {
            if (fdPasta >= 0) close(fdPasta);
            pastaAberta.assign(pasta);
            fdPasta = open(pastaAberta.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        // A folder that cannot be held (no descriptor left): the whole path.
        if (fdPasta < 0) return open(caminho.c_str(), kAbertura);
        return openat(fdPasta, caminho.c_str() + barra + 1, kAbertura);
    }

    libdeflate_compressor* inteiro = nullptr;  // whole entries
    libdeflate_compressor* sonda = nullptr;
    z_stream pecas{};                          // pieces of large files
    bool pecasAtivo = false;
    Buffer leitura;
    std::string pastaAberta;
    int fdPasta = -1;
};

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

int LotesAte(const ListaEntradas& entradas, const std::vector<bool>& pular, int limite) {
    // The batches Distribui hands out.
    int lotes = 0;
    size_t pecas = 0;
    uint64_t bytes = 0;
    for (size_t i = 0; i < entradas.size() && lotes < limite; ++i) {
        if (pular[i]) continue;
        const Entrada entrada = entradas[i];
        if (!entrada.pasta && entrada.tamanho > kTamanhoPeca) {
            if (pecas > 0) ++lotes;
            pecas = 0;
            bytes = 0;
            lotes += static_cast<int>(std::min<uint64_t>((entrada.tamanho + kTamanhoPeca - 1) / kTamanhoPeca,
                                                         static_cast<uint64_t>(limite)));
        } else {
            ++pecas;
            bytes += entrada.tamanho;
            if (bytes >= kTamanhoPeca || pecas >= kPecasPorLote) {
                ++lotes;
                pecas = 0;
                bytes = 0;
            }
        }
    }
    if (pecas > 0) ++lotes;
    return std::min(lotes, limite);
}

Pool::Pool(const ListaEntradas& entradas, const std::vector<bool>& pular, const ConfiguracaoPool& configuracao)
    : entradas_(entradas),
      pular_(pular),
      configuracao_(configuracao),
      trabalhadores_(std::max(1, LotesAte(entradas, pular, configuracao.trabalhadores))),
      limiteEmVoo_(static_cast<size_t>(std::min(2 * trabalhadores_ + 2, 40))) {
    threads_.emplace_back(&Pool::Distribui, this);
    for (int i = 0; i < trabalhadores_; ++i) threads_.emplace_back(&Pool::Trabalha, this);
}

Pool::~Pool() {
    {
        std::lock_guard trava(mutex_);
        parar_ = true;
    }
    temTrabalho_.notify_all();
    temVaga_.notify_all();
    for (std::thread& t : threads_) t.join();
}

Lote Pool::NovoLote() {
    std::lock_guard trava(mutex_);
    if (livres_.empty()) return Lote{};
    Lote lote = std::move(livres_.back());
    livres_.pop_back();
    return lote;
}

// Hands lote to the workers and leaves an empty batch in its place.
void Pool::Envia(Lote& lote) {
    if (lote.pecas.empty()) return;
    std::unique_lock trava(mutex_);
    temVaga_.wait(trava, [&] { return parar_ || enviados_ - entregues_ < limiteEmVoo_; });
    if (parar_) return;
    lote.sequencia = enviados_++;
    fila_.push_back(std::move(lote));
    temTrabalho_.notify_one();
    if (livres_.empty()) {
        lote = Lote{};
    } else {
        lote = std::move(livres_.back());
        livres_.pop_back();
    }
}

void Pool::Distribui() {
    try {
        Lote lote = NovoLote();
        uint64_t bytes = 0;
        for (size_t i = 0; i < entradas_.size(); ++i) {
            if (pular_[i]) continue;
            const Entrada entrada = entradas_[i];
            if (!entrada.pasta && entrada.tamanho > kTamanhoPeca) {
                Envia(lote);
                bytes = 0;
                LeGrande(i, entrada);
            } else {
                lote.pecas.push_back(Peca{.indice = i, .inteira = !entrada.pasta});
                bytes += entrada.tamanho;
                if (bytes >= kTamanhoPeca || lote.pecas.size() >= kPecasPorLote) {
                    Envia(lote);
                    bytes = 0;
                }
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
    distribuicaoTerminou_ = true;
    temPronto_.notify_all();
}

// The pieces of a large file, each sent as its own batch. At most the size seen when listed is read, so a growing
// file is cut there; a shrinking one ends where it ends.
void Pool::LeGrande(size_t indice, const Entrada& entrada) {
    auto estado = std::make_shared<EstadoEntrada>();
    Lote lote = NovoLote();
    auto falhou = [&](const std::string& erro, uint32_t parte) {
        lote.pecas.push_back(Peca{.indice = indice, .parte = parte, .erro = erro, .estado = estado});
        Envia(lote);
    };
    std::string erro;
    const int fd = AbreRegular(open(entrada.caminho.c_str(), kAbertura), erro);
    if (fd < 0) return falhou(erro, 0);
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    uint64_t restante = entrada.tamanho;
    Buffer anterior;  // the end of the piece before
    for (uint32_t parte = 0;; ++parte) {
        lote.saida.clear();
        lote.dados.clear();
        lote.dicionario.clear();
        const size_t quantos = static_cast<size_t>(std::min<uint64_t>(restante, kTamanhoPeca));
        size_t lidos = 0;
        if (!LeTudo(fd, lote.dados.Reserva(quantos), quantos, lidos)) {
            falhou(std::strerror(errno), parte);
            break;
        }
        lote.dados.Avanca(lidos);
        restante -= lidos;
        Peca peca{.indice = indice, .parte = parte, .estado = estado};
        peca.ultima = restante == 0 || lidos < kTamanhoPeca;
        if (parte > 0) lote.dicionario.Acrescenta(anterior.data(), anterior.size());
        if (!peca.ultima) {
            const size_t d = std::min(kDicionario, lidos);
            anterior.clear();
            anterior.Acrescenta(lote.dados.data() + lidos - d, d);
        }
        const bool ultima = peca.ultima;
        lote.pecas.push_back(std::move(peca));
        Envia(lote);
        if (ultima) break;
        std::lock_guard trava(mutex_);
        if (parar_) break;
    }
    close(fd);
}

void Pool::Trabalha() {
    try {
        Trabalhador trabalhador(configuracao_.nivel);
        for (;;) {
            Lote lote;
            {
                std::unique_lock trava(mutex_);
                temTrabalho_.wait(trava, [&] { return parar_ || !fila_.empty(); });
                if (parar_) return;
                lote = std::move(fila_.front());
                fila_.pop_front();
            }
            Processa(lote, trabalhador);
            std::lock_guard trava(mutex_);
            const uint64_t sequencia = lote.sequencia;
            prontos_.emplace(sequencia, std::move(lote));
            if (sequencia == entregues_) temPronto_.notify_all();
        }
    } catch (...) {
        std::lock_guard trava(mutex_);
        if (!falha_) falha_ = std::current_exception();
        parar_ = true;
        temPronto_.notify_all();
        temTrabalho_.notify_all();
        temVaga_.notify_all();
    }
}

void Pool::Processa(Lote& lote, Trabalhador& trabalhador) {
    if (lote.pecas.size() == 1 && lote.pecas[0].estado) return ProcessaPeca(lote, lote.pecas[0], trabalhador);
    lote.saida.clear();
    for (Peca& peca : lote.pecas)
        if (peca.inteira) LeInteira(lote, peca, trabalhador);
}

// A small file read whole, deflated when it shrinks, encrypted when asked: its bytes as the archive holds them.
void Pool::LeInteira(Lote& lote, Peca& peca, Trabalhador& trabalhador) {
    const Entrada entrada = entradas_[peca.indice];
    const int fd = AbreRegular(trabalhador.Abre(entrada.caminho), peca.erro);
    if (fd < 0) return;
    Buffer& lido = trabalhador.leitura;
    lido.clear();
    const size_t quantos = static_cast<size_t>(std::min<uint64_t>(entrada.tamanho, kTamanhoPeca));
    size_t tamanho = 0;
    const bool certo = LeTudo(fd, lido.Reserva(quantos), quantos, tamanho);
    const int erro = errno;
    close(fd);
    if (!certo) {
        peca.erro = std::strerror(erro);
        return;
    }
    const unsigned char* dados = lido.data();
    peca.tamanho = tamanho;
    peca.crc = Crc(dados, tamanho);

    Buffer& saida = lote.saida;
    peca.inicio = saida.size();
    std::optional<ChavesAes> chaves;
    if (!configuracao_.senha.empty()) {
        chaves = DerivaChaves(configuracao_.senha);
        saida.Acrescenta(chaves->sal.data(), chaves->sal.size());
        saida.Acrescenta(chaves->verificador.data(), chaves->verificador.size());
    }
    const size_t inicioDados = saida.size();
    peca.metodo = kMetodoArmazenado;
    // Deflated only when that makes it smaller: at most one byte less than the data, else stored.
    if (trabalhador.Deflate() && tamanho > 1 && trabalhador.Comprimivel(dados, tamanho)) {
        const size_t feito =
            libdeflate_deflate_compress(trabalhador.inteiro, dados, tamanho, saida.Reserva(tamanho - 1), tamanho - 1);
        if (feito > 0) {
            saida.Avanca(feito);
            peca.metodo = kMetodoDeflate;
        }
    }
    if (peca.metodo == kMetodoArmazenado) saida.Acrescenta(dados, tamanho);
    if (chaves) {
        CifraAes cifra(*chaves);
        cifra.Cifra(saida.data() + inicioDados, saida.size() - inicioDados);
        const auto codigo = cifra.Codigo();
        saida.Acrescenta(codigo.data(), codigo.size());
    }
    peca.comprimento = saida.size() - peca.inicio;
}

// A piece of a large file, deflated into the batch's output with the 32 KiB before it as dictionary.
void Pool::ProcessaPeca(Lote& lote, Peca& peca, Trabalhador& trabalhador) {
    if (!peca.erro.empty()) return;
    EstadoEntrada& estado = *peca.estado;
    if (peca.parte == 0 && !configuracao_.senha.empty()) estado.chaves = DerivaChaves(configuracao_.senha);
    const Buffer& dados = lote.dados;
    peca.tamanho = dados.size();
    peca.crc = Crc(dados.data(), dados.size());
    if (!trabalhador.Deflate() || estado.armazena.load(std::memory_order_relaxed)) return;
    if (peca.parte == 0 && !trabalhador.Comprimivel(dados.data(), dados.size())) {
        estado.armazena = true;
        return;
    }
    z_stream& z = trabalhador.pecas;
    deflateReset(&z);
    if (lote.dicionario.size() > 0)
        deflateSetDictionary(&z, lote.dicionario.data(), static_cast<uInt>(lote.dicionario.size()));
    const size_t limite = deflateBound(&z, dados.size()) + 16;
    lote.saida.clear();
    z.next_in = const_cast<unsigned char*>(dados.data());
    z.avail_in = static_cast<uInt>(dados.size());
    z.next_out = lote.saida.Reserva(limite);
    z.avail_out = static_cast<uInt>(limite);
    const int resultado = deflate(&z, peca.ultima ? Z_FINISH : Z_SYNC_FLUSH);
    if (resultado != (peca.ultima ? Z_STREAM_END : Z_OK) || z.avail_in != 0)
        throw std::runtime_error("deflate failed");
    peca.inicio = 0;
    peca.comprimento = limite - z.avail_out;
    lote.saida.Avanca(peca.comprimento);
    if (peca.parte == 0) {
        estado.deflate = peca.comprimento < peca.tamanho;
        estado.armazena = !estado.deflate;
    }
}

bool Pool::Proximo(Lote& lote) {
    std::unique_lock trava(mutex_);
    // The batch written before goes back, with its memory, for later batches.
    if (lote.saida.data() != nullptr || lote.dados.data() != nullptr) {
        lote.pecas.clear();
        lote.saida.clear();
        lote.dados.clear();
        lote.dicionario.clear();
        livres_.push_back(std::move(lote));
        lote = Lote{};
    }
    temPronto_.wait(trava, [&] {
        return falha_ || prontos_.count(entregues_) > 0 || (distribuicaoTerminou_ && entregues_ == enviados_);
    });
    if (falha_) std::rethrow_exception(falha_);
    auto it = prontos_.find(entregues_);
    if (it == prontos_.end()) return false;
    lote = std::move(it->second);
    prontos_.erase(it);
    ++entregues_;
    temVaga_.notify_one();
    return true;
}

}  // namespace zel::arquivador
