#pragma once
// Exchange of a stored refresh token at a cloud provider's OAuth token address.
#include <string>

#include "vendor_api/configuracao_servico.h"

namespace zel {

struct ResultadoTroca {
    std::string accessToken;
    std::string refreshToken;  // the provider's new one, else the one given
    std::string erro;          // empty on success
};

ResultadoTroca TrocaToken(const ProvedorToken& provedor, const std::string& refreshToken,
                          const std::string& caCertificados);

}  // namespace zel
