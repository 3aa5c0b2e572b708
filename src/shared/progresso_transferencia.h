#pragma once

#include <cstdint>
#include <functional>

namespace zel {

// Progress of one transfer (FTP or HTTPS): its announced size, then the bytes moved so far.
struct ProgressoTransferencia {
    std::function<void(int64_t tamanho)> inicio;
    std::function<void(int64_t bytes)> andamento;
};

}  // namespace zel
