#pragma once
// The limits of every remote operation (an FTP command, listing or transfer; an HTTPS call): an operation that
// moves fewer than velocidadeMinima bytes a second for tempoVelocidadeMinimaS seconds fails, and so does one that
// runs past its deadline, prazoOperacaoS plus the time its bytes take at the minimum speed. A reply read into
// memory fails past maximoResposta bytes. Installation settings velocidade_minima, tempo_velocidade_minima,
// prazo_operacao and limite_resposta.
#include <algorithm>
#include <cstdint>

namespace zel {

struct LimitesRemotos {
    int64_t velocidadeMinima = 1024;          // bytes a second
    int64_t tempoVelocidadeMinimaS = 60;
    int64_t prazoOperacaoS = 120;
    int64_t maximoResposta = 4 * 1024 * 1024;  // bytes of a reply read into memory

    // The deadline, in milliseconds, of an operation that moves about `bytes` bytes (at most 30 days).
    int64_t PrazoMs(int64_t bytes) const {
        constexpr int64_t kMaximoS = 30LL * 24 * 3600;
        const int64_t velocidade = std::max<int64_t>(1, velocidadeMinima);
        const int64_t segundos = std::max<int64_t>(0, prazoOperacaoS) + std::max<int64_t>(0, bytes) / velocidade;
        return std::min(segundos, kMaximoS) * 1000;
    }
};

}  // namespace zel
