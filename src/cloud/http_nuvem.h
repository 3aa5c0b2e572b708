#pragma once
// What the cloud transfer program adds to the HTTPS client (ClienteHttp, with its retries): the services' base
// addresses and their errors as the user reads them.
#include <string>

#include "platform/seams.h"
#include "shared/cliente_https.h"

namespace zel {
class Configuracao;
}

namespace zel::nuvem {

// A base address setting without its trailing "/"; throws std::runtime_error when it is not https.
std::string EnderecoBase(const Configuracao& configuracao, const std::string& chave, const std::string& padrao);

// The service's error of an answer as one line for the user.
std::string DescreveFalha(const std::string& servico, const RespostaHttp& resposta);

}  // namespace zel::nuvem
