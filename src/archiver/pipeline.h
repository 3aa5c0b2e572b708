#pragma once
// Files read in order by one thread, deflated on a bounded pool, handed back in the same order.
// Small files travel several to a batch; a large one in independent pieces that form one deflate stream
// (each piece primed with the 32 KiB before it), so the output never depends on the number of workers.
#include <atomic>
#include <condition_variable>
#include <cstdint>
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

constexpr size_t kTamanhoPeca = 256 * 1024;

// What the pieces of one entry share.
struct EstadoEntrada {
    bool deflate = false;              // decided on the first piece: deflated only when it shrinks
    std::atomic<bool> armazena{false};  // the same decision, for the workers of later pieces
    std::optional<ChavesAes> chaves;   // derived by the first piece's worker
};

struct Peca {
    size_t indice = 0;     // in the entry list
    uint32_t parte = 0;
    bool ultima = true;
    std::string erro{};      // the file could not be opened or read: the entry is left out
    Bytes dados{};           // as read
    Bytes comprimido{};      // the deflated piece, when the entry is deflated
    uint32_t crc = 0;      // of dados
    std::shared_ptr<EstadoEntrada> estado{};
    Bytes dicionario{};      // the 32 KiB read before this piece
};

struct Lote {
    uint64_t sequencia = 0;
    std::vector<Peca> pecas;
};

struct ConfiguracaoPool {
    int trabalhadores = 1;
    int nivelZlib = 6;          // 0: store everything
    std::string senha;          // empty: no encryption
};

class Pool {
public:
    // pular[i]: entry i is written by no one (a repeated name).
    Pool(const ListaEntradas& entradas, const std::vector<bool>& pular, const ConfiguracaoPool& configuracao);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // The next batch in order; false when all were handed out. Throws what a worker threw.
    bool Proximo(Lote& lote);

private:
    void Le();
    void LeArquivo(size_t indice, const Entrada& entrada, Lote& lote);
    void Envia(Lote& lote);
    void Trabalha();
    void Processa(Peca& peca, struct DeflateZlib& compressor);

    const ListaEntradas& entradas_;
    const std::vector<bool>& pular_;
    const ConfiguracaoPool configuracao_;
    const size_t limiteEmVoo_;

    std::mutex mutex_;
    std::condition_variable mudou_;
    std::vector<Lote> fila_;                 // waiting for a worker
    std::map<uint64_t, Lote> prontos_;       // compressed, waiting for the writer
    uint64_t enviados_ = 0, entregues_ = 0;
    bool leituraTerminou_ = false, parar_ = false;
    std::exception_ptr falha_;
    std::vector<std::thread> threads_;
};

// The workers to use: ZEL_RAR_TRABALHADORES when set, else every core this process may run on.
int TrabalhadoresDisponiveis();

}  // namespace zel::arquivador
