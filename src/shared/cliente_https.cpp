/*
 * Runs HTTPS requests through libcurl in two forms: ExecutaHttp collects the reply in memory,
 * BaixaArquivo streams it into a descriptor the caller opened while hashing it. Both let Prepara
 * set the common options, then install their own callbacks, whose state lives on the stack of the
 * call until curl_easy_perform returns. A callback that has to stop the transfer notes why in that
 * state and returns a value that makes curl fail; the code after the transfer turns note and curl
 * code into erro. ExecutaComRetentativas repeats the in-memory form on passing failures.
 */
#include "shared/cliente_https.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/seams.h"
#include "shared/assinatura.h"
#include "shared/sessao_curl.h"
#include "shared/text.h"

namespace zel {
namespace {

std::string SemQuebraFinal(std::string linha) {
    while (!linha.empty() && (linha.back() == '\r' || linha.back() == '\n')) linha.pop_back();
    return linha;
}

// The status line and the headers of the reply; an interim reply (100 Continue) is replaced by the next one.
size_t GuardaCabecalho(char* dados, size_t tamanho, size_t n, void* destino) {
    auto& resposta = *static_cast<RespostaHttp*>(destino);
    // curl hands over one whole header line per call without a terminating null, so the text is
    // built from its length.
    const std::string linha(dados, tamanho * n);
    if (linha.rfind("HTTP/", 0) == 0) {
        resposta.cabecalhos.clear();
        resposta.linhaStatus = SemQuebraFinal(linha);
        return tamanho * n;
    }
    const auto dois = linha.find(':');
    // Lines without a colon, such as the blank one that ends the headers, are skipped but still
    // reported as consumed; a smaller count would abort the transfer.
    if (dois == std::string::npos) return tamanho * n;
    const std::string valor = linha.substr(dois + 1);
    const auto inicio = valor.find_first_not_of(" \t");
    const auto fim = valor.find_last_not_of(" \t\r\n");
    // A repeated header keeps its last value, because the assignment overwrites. A value of blanks
    // only is stored empty, which Cabecalho cannot tell from an absent header.
    resposta.cabecalhos[Minusculas(linha.substr(0, dois))] =
        inicio == std::string::npos ? "" : valor.substr(inicio, fim - inicio + 1);
    return tamanho * n;
}

bool TemCabecalho(const std::vector<std::string>& cabecalhos, const std::string& nome) {
    // nome must be given in lower case, since only the header's side is folded. The colon has to
    // follow the name directly: "Content-Type: x" matches content-type, "Content-Type-X: y" does
    // not.
    return std::any_of(cabecalhos.begin(), cabecalhos.end(), [&](const std::string& c) {
        return c.size() > nome.size() && c[nome.size()] == ':' && Minusculas(c.substr(0, nome.size())) == nome;
    });
}

// What every call shares: the address (https only, no redirect followed, so no bearer token reaches another
// address), TLS verified, no netrc, no signals, the agent, the request headers appended so far, and the limits of a
// call that sends `enviados` bytes and reads a reply of at most the reply cap.
void Prepara(SessaoCurl& sessao, const std::string& url, const std::string& caCertificados,
             const std::string& userAgent, long conexaoMs, const LimitesRemotos& limites, int64_t enviados) {
    CURL* h = sessao.h;
    sessao.ExigeTlsVerificado(caCertificados);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, conexaoMs);
    sessao.AplicaLimites(limites, enviados + limites.maximoResposta);
    // curl keeps this pointer without copying the list, so the request's headers are appended
    // before Prepara is called and sessao has to outlive the transfer.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, sessao.lista);
    if (!userAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.c_str());
}

// A reply body read into memory, up to its cap: past it the transfer stops and excedeu is set.
struct CorpoResposta {
    std::string texto;
    int64_t maximo = 0;
    bool excedeu = false;
};

size_t AcrescentaCorpo(char* dados, size_t tamanho, size_t n, void* destino) {
    auto& corpo = *static_cast<CorpoResposta*>(destino);
    const size_t total = tamanho * n;
    // A block that would pass the cap is refused whole: with a cap of 10 and 8 bytes held, 2 more
    // fit and 3 stop the transfer.
    if (static_cast<int64_t>(corpo.texto.size() + total) > corpo.maximo) {
        corpo.excedeu = true;
        return 0;  // the transfer stops with CURLE_WRITE_ERROR
    }
    corpo.texto.append(dados, total);
    return total;
}

struct CorpoEnviado {
    // Borrowed from the caller's options, so it must stay valid until the transfer ends.
    const ProgressoTransferencia* progresso = nullptr;
    int64_t enviados = 0;
};

// The bytes of the body sent so far, each new count once; what the handler throws stays here (the transfer goes on).
int ProgressoEnvio(void* usuario, curl_off_t, curl_off_t, curl_off_t, curl_off_t enviados) {
    auto& corpo = *static_cast<CorpoEnviado*>(usuario);
    // curl also calls this while nothing moves, so a count that has not grown is dropped before
    // the handler is reached.
    if (enviados <= corpo.enviados || !corpo.progresso->andamento) return 0;
    corpo.enviados = enviados;
    // An exception must not unwind through curl's C frames, and a non-zero return would abort the
    // upload, so a failing handler only loses its report.
    try {
        corpo.progresso->andamento(enviados);
    } catch (...) {
    }
    return 0;
}

}  // namespace

// substr stops at the end of a shorter text, so an empty or cut address compares unequal instead
// of failing.
bool EnderecoHttps(const std::string& url) { return Minusculas(url.substr(0, 8)) == "https://"; }

std::string TextoSomenteHttps(const std::string& url) {
    return "Endereço recusado (somente https é aceito): " + UmaLinha(url);
}

std::string RespostaHttp::Cabecalho(const std::string& nome) const {
    // GuardaCabecalho stored the names in lower case, so the name asked for is folded the same
    // way.
    const auto it = cabecalhos.find(Minusculas(nome));
    return it == cabecalhos.end() ? "" : it->second;
}

// Checks the address before a session exists, appends the headers, sets the options, runs the
// transfer and fills the reply. Each failure returns with status 0 and erro set.
RespostaHttp ExecutaHttp(const PedidoHttp& pedido, const OpcoesHttp& opcoes) {
    RespostaHttp resposta;
    if (!EnderecoHttps(pedido.url)) {
        resposta.erro = TextoSomenteHttps(pedido.url);
        return resposta;
    }
    SessaoCurl sessao;
    if (!sessao.h) {
        resposta.erro = "Falha ao iniciar o cliente HTTP.";
        return resposta;
    }
    CURL* h = sessao.h;
    const bool comCorpo = pedido.metodo == "POST" || pedido.metodo == "PUT" || pedido.metodo == "PATCH";
    for (const auto& c : pedido.cabecalhos) sessao.Acrescenta(c);
    // Only the headers asked for: no form type the library would add to a body, no "100 Continue" round trip.
    if (comCorpo && !TemCabecalho(pedido.cabecalhos, "content-type")) sessao.Acrescenta("Content-Type:");
    // To curl, a name with a colon and no value means that the header it would add by itself is
    // left out.
    sessao.Acrescenta("Expect:");
    LimitesRemotos limites = opcoes.limites;
    // The stall time can only get shorter: 60 in the limits with leituraMaximaS 20 gives 20, with
    // 90 it stays 60. The copy leaves the caller's options unchanged.
    if (opcoes.leituraMaximaS > 0)
        limites.tempoVelocidadeMinimaS = std::min(limites.tempoVelocidadeMinimaS, opcoes.leituraMaximaS);
    Prepara(sessao, pedido.url, opcoes.caCertificados, opcoes.userAgent, opcoes.conexaoMs, limites,
            static_cast<int64_t>(pedido.corpo.size()));
    // curl decodes before it calls AcrescentaCorpo, so the reply cap counts decoded bytes, not
    // those on the wire.
    if (opcoes.aceitaCompressao) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    if (opcoes.somenteHttp11) curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Starts empty because curl can fail without writing a text; the first character then tells
    // whether to fall back on curl_easy_strerror.
    char erro[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);
    CorpoResposta corpo;
    corpo.maximo = opcoes.limites.maximoResposta;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AcrescentaCorpo);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &corpo);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, GuardaCabecalho);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &resposta);
    if (comCorpo) {
        // curl does not copy this body, so pedido.corpo must stay unchanged until the transfer
        // returns. The explicit size lets it hold zero bytes. The option makes the request a POST;
        // PUT and PATCH then replace only the verb.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, pedido.corpo.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(pedido.corpo.size()));
        if (pedido.metodo != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, pedido.metodo.c_str());
    } else if (pedido.metodo != "GET") {
        // Other methods, such as DELETE, go out under their own name and pedido.corpo is not sent.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, pedido.metodo.c_str());
    }
    CorpoEnviado enviado{opcoes.progresso};
    if (comCorpo && opcoes.progresso) {
        // inicio is told the full body size once, before the first byte moves; like andamento, it
        // cannot make the request fail by throwing.
        try {
            if (opcoes.progresso->inicio) opcoes.progresso->inicio(static_cast<int64_t>(pedido.corpo.size()));
        } catch (...) {
        }
        // curl calls the progress function only while NOPROGRESS is off.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, ProgressoEnvio);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &enviado);
    }
    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        // A transfer that breaks halfway may already have filled the status line and headers; the
        // reset drops them, so a failure does not look like a partial reply.
        resposta = RespostaHttp{};
        // The cap is named first because curl itself would only report a write error.
        resposta.erro = corpo.excedeu ? "A resposta excede o limite de " + std::to_string(corpo.maximo) +
                                         " bytes (limite_resposta)."
                                       : erro[0] ? std::string(erro) : curl_easy_strerror(rc);
        return resposta;
    }
    resposta.corpo = std::move(corpo.texto);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &resposta.status);
    char* destino = nullptr;
    // The address belongs to the curl handle, so it is copied while sessao still exists.
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &destino) == CURLE_OK && destino)
        resposta.redirecionamento = destino;
    return resposta;
}

RespostaHttp ClienteHttp::ExecutaComRetentativas(const PedidoHttp& pedido) const {
    RespostaHttp resposta;
    for (int tentativa = 1; tentativa <= kTentativas; ++tentativa) {
        resposta = Executa(pedido);
        // Success, redirects and 4xx answers other than 429 end the loop at once. Status 0 covers
        // whatever ExecutaHttp failed on, so a reply past the cap is tried again too.
        if (resposta.status != 0 && resposta.status != 429 && resposta.status < 500) break;
        // No wait follows the last try; its reply is the one returned.
        if (tentativa == kTentativas) break;
        long segundos = 1L << (tentativa - 1);
        try {
            // A Retry-After written as a date makes stol throw, which keeps the computed wait. "0"
            // retries at once and "900" waits 300 seconds.
            const std::string depois = resposta.Cabecalho("retry-after");
            if (!depois.empty()) segundos = std::clamp(std::stol(depois), 0L, 300L);
        } catch (const std::exception&) {
        }
        espera_.Dorme(std::chrono::milliseconds(segundos * 1000));
    }
    return resposta;
}

namespace {

// State shared by the download's callbacks: LeLinhaStatus records the status line, GravaBloco
// consults it before writing and advances recebidos and hash, and Progresso reports recebidos.
struct Recepcao {
    int fd = -1;
    const OpcoesDownload* opcoes = nullptr;
    uint64_t limite = 0;
    uint64_t recebidos = 0;
    Sha256 hash;
    std::string linhaStatus;
    std::string erro;  // why the transfer was stopped here
    uint64_t ultimoTotal = 0;
};

bool StatusOk(const std::string& linhaStatus) {
    // "HTTP/1.1 200 OK", "HTTP/2 200"
    const auto espaco = linhaStatus.find(' ');
    // A line without a space, or no line yet, does not count as 200. Only the three characters
    // after the first space are compared, so the reason phrase is irrelevant.
    return espaco != std::string::npos && linhaStatus.compare(espaco + 1, 3, "200") == 0;
}

size_t LeLinhaStatus(char* dados, size_t tamanho, size_t n, void* usuario) {
    const std::string linha(dados, tamanho * n);
    // Each new status line replaces the previous one, so an interim 100 has given way to the final
    // status before the body arrives.
    if (linha.rfind("HTTP/", 0) == 0) static_cast<Recepcao*>(usuario)->linhaStatus = SemQuebraFinal(linha);
    return tamanho * n;
}

size_t GravaBloco(char* dados, size_t tamanho, size_t n, void* usuario) {
    auto& r = *static_cast<Recepcao*>(usuario);
    const size_t total = tamanho * n;
    // curl delivers the bodies of error replies too; without this check an error page would be
    // written into the file.
    if (!StatusOk(r.linhaStatus)) {
        r.erro = "Erro de protocolo: " + UmaLinha(r.linhaStatus);
        return 0;
    }
    // Tested before the write, so the file does not outgrow the limit even when no length was
    // announced: with a limit of 100 and 90 received, a block of 11 is refused whole.
    if (r.recebidos + total > r.limite) {
        r.erro = "O arquivo recebido é maior que o esperado (" + std::to_string(r.limite) + " bytes).";
        return 0;
    }
    // write may take part of a block or be interrupted by a signal, so the loop resumes at the
    // first unwritten byte. A return of 0 sets no errno and is reported as EIO.
    for (size_t escritos = 0; escritos < total;) {
        const ssize_t w = ::write(r.fd, dados + escritos, total - escritos);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            r.erro = std::string("Erro ao gravar o arquivo: ") + std::strerror(w < 0 ? errno : EIO);
            return 0;
        }
        escritos += static_cast<size_t>(w);
    }
    // Hash and count advance only once the whole block is written; a block cut short by an error
    // enters neither.
    r.hash.Acrescenta(dados, total);
    r.recebidos += total;
    return total;
}

int Progresso(void* usuario, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto& r = *static_cast<Recepcao*>(usuario);
    // A non-zero return ends the transfer with CURLE_ABORTED_BY_CALLBACK. curl calls this function
    // even while no data arrives, so a stalled download can be cancelled too.
    if (r.opcoes->cancelado && r.opcoes->cancelado->load()) return 1;
    if (r.opcoes->progresso) {
        const uint64_t t = r.opcoes->tamanhoEsperado > 0 ? r.opcoes->tamanhoEsperado
                                                          : static_cast<uint64_t>(total > 0 ? total : 0);
        // Kept so that the closing report in BaixaArquivo gives the same total as the earlier
        // ones.
        r.ultimoTotal = t;
        r.opcoes->progresso(r.recebidos, t);
    }
    return 0;
}

}  // namespace

// fd stays open and stays the caller's. After a failure or a cancel the file may hold part of the
// data, which is not removed here.
ResultadoDownload BaixaArquivo(const std::string& url, int fd, const OpcoesDownload& opcoes) {
    ResultadoDownload resultado;
    if (!EnderecoHttps(url)) {
        resultado.erro = TextoSomenteHttps(url);
        return resultado;
    }
    // An expected size of 0 means unknown and passes; the maximum then becomes the limit. A
    // maximum of 0 is refused rather than read as unlimited.
    if (opcoes.tamanhoMaximo == 0 || (opcoes.tamanhoEsperado > opcoes.tamanhoMaximo)) {
        resultado.erro = "Tamanho do arquivo fora do limite aceito.";
        return resultado;
    }
    SessaoCurl curl;
    if (!curl.h) {
        resultado.erro = "Falha ao iniciar o cliente HTTP.";
        return resultado;
    }
    Recepcao recepcao;
    recepcao.fd = fd;
    recepcao.opcoes = &opcoes;
    recepcao.limite = opcoes.tamanhoEsperado > 0 ? opcoes.tamanhoEsperado : opcoes.tamanhoMaximo;
    char erro[CURL_ERROR_SIZE] = {};

    CURL* h = curl.h;
    Prepara(curl, url, opcoes.caCertificados, opcoes.userAgent, opcoes.conexaoMs, opcoes.limites, 0);
    // The deadline follows the file's size, not the cap of a reply read into memory.
    curl.AplicaLimites(opcoes.limites, static_cast<int64_t>(recepcao.limite));
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    // Lets curl refuse an announced oversize before the body is read; GravaBloco catches a reply
    // that sends too much without announcing it.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(recepcao.limite));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, GravaBloco);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &recepcao);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, LeLinhaStatus);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &recepcao);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progresso);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &recepcao);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);

    const CURLcode rc = curl_easy_perform(h);
    // Set before the outcome is judged, so failed and cancelled downloads also tell how much was
    // received.
    resultado.bytes = recepcao.recebidos;
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
        resultado.cancelado = true;
        resultado.erro = "Download cancelado.";
        return resultado;
    }
    if (rc == CURLE_FILESIZE_EXCEEDED) {
        resultado.erro = "O arquivo anunciado é maior que o esperado (" + std::to_string(recepcao.limite) + " bytes).";
        return resultado;
    }
    if (rc != CURLE_OK) {
        // The callback's own reason goes first, since curl knows a stop by GravaBloco only as a
        // write error.
        resultado.erro = !recepcao.erro.empty() ? recepcao.erro
                                                : "Erro de conexão: " + UmaLinha(erro[0] ? std::string(erro)
                                                                                       : curl_easy_strerror(rc));
        return resultado;
    }
    // A reply without a body never reaches GravaBloco, so a redirect or a 204 can end with
    // CURLE_OK and has to be refused here.
    if (!StatusOk(recepcao.linhaStatus)) {
        resultado.erro = "Erro de protocolo: " + UmaLinha(recepcao.linhaStatus);
        return resultado;
    }
    // Without an announced length, an early end may look like a normal one to curl; the count
    // exposes it.
    if (opcoes.tamanhoEsperado > 0 && recepcao.recebidos != opcoes.tamanhoEsperado) {
        resultado.erro = "Download incompleto: " + std::to_string(recepcao.recebidos) + " de " +
                         std::to_string(opcoes.tamanhoEsperado) + " bytes.";
        return resultado;
    }
    // Gives the final count once the checks have passed, whether or not curl reported after the
    // last block.
    if (opcoes.progresso) opcoes.progresso(recepcao.recebidos, recepcao.ultimoTotal);
    resultado.ok = true;
    resultado.sha256 = recepcao.hash.Hex();
    return resultado;
}

std::string TextoProgresso(uint64_t recebidos, uint64_t total) {
    if (total == 0) return FormataTamanhoArquivo(static_cast<int64_t>(recebidos));
    return RetornaPorcentagem(static_cast<double>(total), static_cast<double>(recebidos));
}

}  // namespace zel
