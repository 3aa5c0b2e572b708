#pragma once
// Entries handed out in order by one thread, read and deflated on a bounded pool, handed back in the same order.
// Small files travel several to a batch, which a worker reads and deflates whole (libdeflate), encrypted too when
// asked: the writer only writes their bytes. A large file is read in order by the distributing thread, in
// independent pieces that form one deflate stream (zlib, each piece primed with the 32 KiB before it). The output
// never depends on the number of workers.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archiver/aes.h"
#include "archiver/collect.h"
#include "archiver/zip_format.h"

namespace zel::arquivador {

// Files of at most this size are read and deflated whole; larger ones go in pieces of this size.
constexpr size_t kTamanhoPeca = 256 * 1024;

// Bytes that grow without being cleared and keep their memory from one use to the next.
class Buffer {
public:
    unsigned char* data() { return dados_.get(); }
    const unsigned char* data() const { return dados_.get(); }
    size_t size() const { return tamanho_; }
    void clear() { tamanho_ = 0; }
    // Room for quantos more bytes at the end; Avanca then counts what was written there.
    unsigned char* Reserva(size_t quantos);
    void Avanca(size_t quantos) { tamanho_ += quantos; }
    void Acrescenta(const void* dados, size_t quantos);

private:
    std::unique_ptr<unsigned char[]> dados_;
    size_t tamanho_ = 0, capacidade_ = 0;
};

// What the pieces of one large entry share.
struct EstadoEntrada {
    bool deflate = false;              // decided on the first piece: deflated only when it shrinks
    std::atomic<bool> armazena{false};  // the same decision, for the workers of later pieces
    std::optional<ChavesAes> chaves;   // derived by the first piece's worker
};

struct Peca {
    size_t indice = 0;     // in the entry list
    uint32_t parte = 0;
    bool ultima = true;
    bool inteira = false;  // a whole entry: its bytes below are final (header aside)
    uint16_t metodo = kMetodoArmazenado;  // of a whole entry
    std::string erro{};      // the file could not be opened or read: the entry is left out
    uint64_t tamanho = 0;  // bytes read
    uint32_t crc = 0;      // of the bytes read
    // Where the bytes to write are in the batch: a whole entry's (salt and code included when encrypted) or a
    // piece's deflated bytes in saida; a piece's bytes as read in dados.
    size_t inicio = 0, comprimento = 0;
    std::shared_ptr<EstadoEntrada> estado{};  // the pieces of a large entry
};

struct Lote {
    uint64_t sequencia = 0;
    std::vector<Peca> pecas;
    Buffer saida;       // whole entries, or a piece deflated
    Buffer dados;       // a piece as read (a batch of a large file holds one piece)
    Buffer dicionario;  // the 32 KiB read before that piece
    // The bytes a piece or a whole entry writes.
    unsigned char* Bytes(const Peca& peca, bool deflate) {
        return peca.inteira || deflate ? saida.data() + peca.inicio : dados.data();
    }
    size_t Comprimento(const Peca& peca, bool deflate) const {
        return peca.inteira || deflate ? peca.comprimento : dados.size();
    }
};

struct ConfiguracaoPool {
    int trabalhadores = 1;
    int nivel = 6;              // zlib's deflate level (whole entries take the libdeflate level that matches), 0: store
    std::string senha;          // empty: no encryption
};

class Pool {
public:
    // pular[i]: entry i is written by no one (a repeated name).
    Pool(const ListaEntradas& entradas, const std::vector<bool>& pular, const ConfiguracaoPool& configuracao);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // The next batch in order into lote, whose memory (the batch handed out before) is taken back for later
    // batches; false when all were handed out. Throws what a worker threw.
    bool Proximo(Lote& lote);

private:
    struct Trabalhador;
    void Distribui();
    void LeGrande(size_t indice, const Entrada& entrada);
    Lote NovoLote();
    void Envia(Lote& lote);
    void Trabalha();
    void Processa(Lote& lote, Trabalhador& trabalhador);
    void ProcessaPeca(Lote& lote, Peca& peca, Trabalhador& trabalhador);
    void LeInteira(Lote& lote, Peca& peca, Trabalhador& trabalhador);

    const ListaEntradas& entradas_;
    const std::vector<bool>& pular_;
    const ConfiguracaoPool configuracao_;
    const int trabalhadores_;
    const size_t limiteEmVoo_;

    std::mutex mutex_;
    std::condition_variable temTrabalho_, temPronto_, temVaga_;
    std::deque<Lote> fila_;                  // waiting for a worker
    std::map<uint64_t, Lote> prontos_;       // read and deflated, waiting for the writer
    std::vector<Lote> livres_;               // memory of batches already written
    uint64_t enviados_ = 0, entregues_ = 0;
    bool distribuicaoTerminou_ = false, parar_ = false;
    std::exception_ptr falha_;
    std::vector<std::thread> threads_;
};

// The workers to use: ZEL_RAR_TRABALHADORES when set, else every core this process may run on.
int TrabalhadoresDisponiveis();

// How many batches the entries not skipped make, counted up to limite: more workers than batches would only be
// started and stopped (a small archive needs one).
int LotesAte(const ListaEntradas& entradas, const std::vector<bool>& pular, int limite);

}  // namespace zel::arquivador
