#pragma once
// The vendor web service: form POSTs in, JSON objects out, over HTTPS.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "vendor_api/banco_servico.h"
#include "vendor_api/configuracao_servico.h"

namespace zel {

class ServicoVendedor {
public:
    // Loads the certificate and key (throws ErroConfiguracao when they cannot be used).
    ServicoVendedor(ConfiguracaoServico configuracao, BancoServico& banco);

    // Binds the configured address and port; returns the port (the chosen one when configured as 0).
    int Liga();
    // Serves until Para(); returns false when listening failed.
    bool Escuta();
    void Para();

private:
    void RegistraRotas();
    // The address, size and signature of a release file for the version answer.
    void DescreveArquivo(const std::string& nome, const std::string& urlConfigurada, const std::string& chaveUrl,
                         const std::string& chaveTamanho, const std::string& chaveAssinatura,
                         nlohmann::json& resposta) const;

    ConfiguracaoServico configuracao_;
    BancoServico& banco_;
    std::unique_ptr<httplib::SSLServer> servidor_;
    int porta_ = 0;
};

}  // namespace zel
