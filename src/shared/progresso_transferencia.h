#pragma once

#include <cstdint>
#include <functional>

namespace zel {

// Progress of one transfer (an FTP transfer, the body of an HTTPS request as it goes up): inicio once with the
// announced size (0 when unknown) before it starts, then andamento with the bytes moved so far by this transfer.
// Both run on the thread that transfers.
struct ProgressoTransferencia {
    std::function<void(int64_t tamanho)> inicio;
    std::function<void(int64_t bytes)> andamento;
};

}  // namespace zel
