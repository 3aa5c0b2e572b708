/*
 * Asks the web service which version it offers and fetches or rechecks the signed files named in
 * the reply. ConsultaVersaoPublicada turns the JSON into ArquivoPublicado records;
 * BaixaArquivoAssinado puts a record through ValidaArquivoPublicado before it downloads, then
 * checks the signature over the digest. ConfereArquivoAssinado repeats size and signature checks
 * on an open descriptor. No state is kept between calls, and fd stays the caller's to close.
 */
#include "shared/versao_publicada.h"

#include <sys/stat.h>

#include "shared/assinatura.h"
#include "shared/json.h"
#include "shared/text.h"

namespace zel {
namespace {

constexpr const char* kAssinaturaInvalida = "A assinatura digital do arquivo não confere.";

// At most 15 digits and nothing else, so stoull can neither throw nor overflow. "2048" gives 2048;
// "-5", "12a" and an empty text give 0, which ValidaArquivoPublicado refuses.
uint64_t Tamanho(const std::string& texto) {
    if (texto.empty() || texto.size() > 15 || texto.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoull(texto);
}

// url, tamanho and assinatura are the JSON key names to look up, not the values themselves.
ArquivoPublicado Arquivo(const std::string& json, const std::string& url, const std::string& tamanho,
                         const std::string& assinatura) {
    ArquivoPublicado a;
    std::string t;
    GetJSONValue(json, url, a.url);
    GetJSONValue(json, tamanho, t);
    GetJSONValue(json, assinatura, a.assinatura);
    a.tamanho = Tamanho(t);
    return a;
}

}  // namespace

VersaoPublicada ConsultaVersaoPublicada(const AcessoApi& api, const std::string& versaoLocal, Espera& espera) {
    VersaoPublicada v;
    // "7.2.1" sends id=7; without a dot find gives npos and the whole text is the id. The result
    // of HttpPost is not looked at, so after a failure v.texto holds its error text.
    HttpPost(api, "apiversao/get", {"id=" + versaoLocal.substr(0, versaoLocal.find('.')), "versao_atual=" + versaoLocal},
             v.texto, espera);
    GetJSONValue(v.texto, "success", v.success);
    GetJSONValue(v.texto, "error", v.error);
    GetJSONValue(v.texto, "versao", v.versao);
    v.pacote = Arquivo(v.texto, "urlzip", "tamanhozip", "assinaturazip");
    v.instalador = Arquivo(v.texto, "url", "tamanhoinstalador", "assinaturainstalador");
    return v;
}

std::string ValidaArquivoPublicado(const ArquivoPublicado& arquivo) {
    if (Minusculas(arquivo.url.substr(0, 8)) != "https://")
        return "Endereço recusado (somente https é aceito): " + UmaLinha(arquivo.url);
    if (arquivo.tamanho == 0 || arquivo.tamanho > kTamanhoMaximoPublicado)
        return "Tamanho do arquivo ausente ou fora do limite aceito.";
    if (arquivo.assinatura.empty()) return "O arquivo não tem assinatura digital.";
    return "";
}

ResultadoDownload BaixaArquivoAssinado(const ArquivoPublicado& arquivo, const std::string& tipo,
                                       const std::string& versao, const std::vector<std::string>& chaves, int fd,
                                       OpcoesDownload opcoes) {
    ResultadoDownload r;
    r.erro = ValidaArquivoPublicado(arquivo);
    if (!r.erro.empty()) return r;
    // opcoes is a copy, so these two limits replace whatever the caller set without changing the
    // caller's object.
    opcoes.tamanhoMaximo = kTamanhoMaximoPublicado;
    opcoes.tamanhoEsperado = arquivo.tamanho;
    r = BaixaArquivo(arquivo.url, fd, opcoes);
    // The bytes are already in fd when the signature is refused, so callers must go by ok and not
    // by the file's presence.
    if (r.ok && !ConfereAssinatura(chaves, tipo, versao, r.sha256, arquivo.assinatura)) {
        r.ok = false;
        r.erro = kAssinaturaInvalida;
    }
    return r;
}

std::string ConfereArquivoAssinado(int fd, const ArquivoPublicado& arquivo, const std::string& tipo,
                                   const std::string& versao, const std::vector<std::string>& chaves) {
    struct stat st {};
    // The cheap size test comes first and spares hashing a file that cannot match.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != arquivo.tamanho)
        return kAssinaturaInvalida;
    const std::string sha256 = Sha256Arquivo(fd);
    if (sha256.empty() || !ConfereAssinatura(chaves, tipo, versao, sha256, arquivo.assinatura))
        return kAssinaturaInvalida;
    return "";
}

}  // namespace zel
