#pragma once
// The version the vendor's service publishes (apiversao/get) and the signed files it offers with it: the update
// package (urlzip, tamanhozip, assinaturazip) and the installer (url, tamanhoinstalador, assinaturainstalador).
#include <cstdint>
#include <string>
#include <vector>

#include "shared/cliente_https.h"
#include "shared/web_api.h"

namespace zel {

struct ArquivoPublicado {
    std::string url;
    uint64_t tamanho = 0;  // 0 when missing or not a number
    std::string assinatura;
};

struct VersaoPublicada {
    std::string texto;  // the reply as it came (or HttpPost's failure text)
    std::string success;
    std::string error;
    std::string versao;
    ArquivoPublicado pacote;
    ArquivoPublicado instalador;
};

// HttpPost to apiversao/get with id = the text before the first "." of versaoLocal and versao_atual = versaoLocal.
VersaoPublicada ConsultaVersaoPublicada(const AcessoApi& api, const std::string& versaoLocal, Espera& espera);

// Largest accepted update package and installer.
inline constexpr uint64_t kTamanhoMaximoPublicado = 1024ull * 1024 * 1024;

// Empty when the offered file can be fetched (an https address, a size within the limit, a signature); else why
// not, in Portuguese.
std::string ValidaArquivoPublicado(const ArquivoPublicado& arquivo);

// Downloads the offered file into fd (exactly its announced size) and checks its signature for tipo and versao
// against the keys of LeChavesEditor. ok only when both went well; a bad signature gives the error
// "A assinatura digital do arquivo não confere.".
ResultadoDownload BaixaArquivoAssinado(const ArquivoPublicado& arquivo, const std::string& tipo,
                                       const std::string& versao, const std::vector<std::string>& chaves, int fd,
                                       OpcoesDownload opcoes);

// The same check on a file already on disk (read again from its start): empty when it verifies, else why not.
std::string ConfereArquivoAssinado(int fd, const ArquivoPublicado& arquivo, const std::string& tipo,
                                   const std::string& versao, const std::vector<std::string>& chaves);

}  // namespace zel
