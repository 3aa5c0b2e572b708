/*
 * Posts forms to the web service and reports exceptions through it. HttpPost tries the base
 * addresses in turn; for each, PostFormulario encodes the fields, follows redirects and decodes
 * the reply to UTF-8. The exception handlers append a block to the log, then post the same event
 * through HttpPost. That posting uses acessoExcecoes, shared under a mutex and empty until
 * DefineAcessoExcecoes is called, which leaves reports in the log alone.
 */
#include "shared/web_api.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "platform/seams.h"
#include "platform/acesso_grupo.h"
#include "platform/system.h"
#include "shared/cliente_https.h"
#include "shared/files.h"
#include "shared/formats.h"
#include "shared/text.h"

namespace zel {
namespace {

constexpr long kTempoConexaoMs = 15000;
constexpr int64_t kTempoLeituraS = 15;
// Multiplied by the number of the attempt that failed: 15 s after the first, 30 s after the
// second, before the sleeper's own scaling.
constexpr long kEsperaPorTentativaMs = 15000;
constexpr int kMaximoRedirecionamentos = 10;

// The escaped text is allocated by libcurl and must go back through curl_free, hence the copy. A
// failed escape gives an empty text.
std::string Codifica(const std::string& texto) {
    char* c = curl_easy_escape(nullptr, texto.data(), static_cast<int>(texto.size()));
    if (!c) return "";
    std::string s(c);
    curl_free(c);
    return s;
}

// Only the first "=" splits, so "exception=a=b" becomes "exception=a%3Db". A field without "=" is
// sent as a name with an empty value: "x" becomes "x=".
std::string CorpoFormulario(const std::vector<std::string>& campos) {
    std::string corpo;
    for (const auto& campo : campos) {
        const auto igual = campo.find('=');
        const std::string nome = campo.substr(0, igual);
        const std::string valor = igual == std::string::npos ? "" : campo.substr(igual + 1);
        if (!corpo.empty()) corpo += '&';
        corpo += Codifica(nome) + "=" + Codifica(valor);
    }
    return corpo;
}

// Replies in a Latin character set are turned into UTF-8; every other reply is taken as UTF-8.
std::string DecodificaCorpo(const RespostaHttp& resposta) {
    const std::string t = Minusculas(resposta.Cabecalho("content-type"));
    const auto pos = t.find("charset=");
    if (pos == std::string::npos) return resposta.corpo;
    std::string charset = t.substr(pos + 8);
    // Quotes go first, then everything from the first ";" or blank: "iso-8859-1"; x with its
    // quotes ends as iso-8859-1, ready for the exact comparisons below.
    charset.erase(std::remove(charset.begin(), charset.end(), '"'), charset.end());
    charset = charset.substr(0, charset.find_first_of("; "));
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "windows-1252" || charset == "cp1252")
        return Win1252ParaUtf8(resposta.corpo);
    return resposta.corpo;
}

// The host name of an absolute URL, lower-cased; empty when it cannot be read.
std::string HostDe(const std::string& url) {
    CURLU* u = curl_url();
    std::string host;
    char* parte = nullptr;
    if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &parte, 0) == CURLUE_OK && parte) {
        host = Minusculas(parte);
    }
    // parte belongs to this function once curl_url_get fills it. Both calls accept null, so the
    // failure paths need no separate clean-up.
    curl_free(parte);
    curl_url_cleanup(u);
    return host;
}

}  // namespace

ResultadoPost PostFormulario(const std::string& url, const std::vector<std::string>& campos,
                             const OpcoesPost& opcoes) {
    ResultadoPost resultado;
    OpcoesHttp http;
    http.caCertificados = opcoes.caCertificados;
    http.userAgent = opcoes.userAgent;
    http.limites = opcoes.limites;
    http.conexaoMs = kTempoConexaoMs;
    http.leituraMaximaS = kTempoLeituraS;
    http.aceitaCompressao = true;
    http.somenteHttp11 = true;
    PedidoHttp pedido{"POST", url, {"Content-Type: application/x-www-form-urlencoded; charset=UTF-8"},
                      CorpoFormulario(campos)};

    // Redirects: 301, 302 and 303 go on as a GET without the fields; 307 and 308 post the fields again, which may
    // hold credentials, so they are followed only to the same host name. Every step is https (the client's rule).
    RespostaHttp resposta;
    // Each round sends pedido as the previous reply left it; the loop ends with the final reply in
    // resposta or returns with erro set and respondeu false.
    for (int redirecionamentos = 0;; ++redirecionamentos) {
        resposta = ExecutaHttp(pedido, http);
        if (!resposta.Respondeu()) {
            resultado.erro = resposta.erro;
            return resultado;
        }
        const long status = resposta.status;
        // A redirect status without a target is taken as the final reply, since there is nowhere
        // to go.
        const bool redireciona = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
                                 !resposta.redirecionamento.empty();
        if (!redireciona) break;
        // Tested before following, so ten redirects are followed and the eleventh redirect reply
        // fails: at most eleven requests.
        if (redirecionamentos == kMaximoRedirecionamentos) {
            resultado.erro = "Redirecionamentos demais a partir de " + url;
            return resultado;
        }
        // A reference into resposta, valid until the next ExecutaHttp result overwrites it;
        // pedido.url has its own copy by then.
        const std::string& proximo = resposta.redirecionamento;
        if (status == 307 || status == 308) {
            // Once a 301, 302 or 303 has turned the request into a GET there are no fields left to
            // expose, so a later 307 or 308 may change host.
            if (pedido.metodo == "POST" && HostDe(proximo) != HostDe(pedido.url)) {
                resultado.erro = "Redirecionamento para outro host recusado: " + HostDe(proximo);
                return resultado;
            }
        } else {
            // Drops the form body and its Content-Type header together; the address is filled in
            // just below.
            pedido = PedidoHttp{"GET", "", {}, ""};
        }
        pedido.url = proximo;
    }
    // Set for 404 or 500 as well: judging the status is left to the caller, as HttpPost does.
    resultado.respondeu = true;
    resultado.status = resposta.status;
    resultado.linhaStatus = resposta.linhaStatus;
    resultado.corpo = DecodificaCorpo(resposta);
    return resultado;
}

AcessoApi AcessoApiDe(const AjustesInstalacao& ajustes) {
    // Positional initialisation: the order must match the members of AcessoApi and OpcoesPost in
    // the header.
    return {ajustes.urlsApi, {ajustes.caCertificados, ajustes.userAgent, ajustes.limites}, ajustes.escalaEsperas};
}

bool HttpPost(const AcessoApi& api, const std::string& caminho, const std::vector<std::string>& campos,
              std::string& resposta) {
    EsperaReal espera(api.escalaEsperas);
    return HttpPost(api, caminho, campos, resposta, espera);
}

// Stops at the first base address that gives a status below 400. Each failure overwrites resposta,
// so when all fail it tells of the last address tried.
bool HttpPost(const AcessoApi& api, const std::string& caminho, const std::vector<std::string>& campos,
              std::string& resposta, Espera& espera) {
    const std::vector<std::string>& bases = api.urls;
    const OpcoesPost& opcoes = api.opcoes;
    if (bases.empty()) {
        resposta = "Erro de conexão: A configuração não define nenhum endereço em urls_api.";
        return false;
    }
    for (size_t i = 0; i < bases.size(); ++i) {
        try {
            const ResultadoPost r = PostFormulario(bases[i] + caminho, campos, opcoes);
            // A 4xx or 5xx reply counts as a failed attempt, so the next base is tried and the
            // reply's body is dropped in favour of its status line.
            if (r.respondeu && r.status < 400) {
                resposta = r.corpo;
                return true;
            }
            resposta = r.respondeu ? "Erro de protocolo: " + UmaLinha(r.linhaStatus)
                                   : "Erro de conexão: " + UmaLinha(r.erro);
        } catch (const std::exception& e) {
            resposta = "Erro de conexão: " + UmaLinha(e.what());
        }
        // No wait after the last address. With three bases the waits are 15 s and 30 s, and the
        // failure is returned at once after the third.
        if (i + 1 < bases.size()) espera.Dorme(std::chrono::milliseconds(kEsperaPorTentativaMs * (i + 1)));
    }
    return false;
}

namespace {

// Guards acessoExcecoes, which may be set and read from different threads.
std::mutex mutexAcessoExcecoes;
AcessoApi acessoExcecoes;

std::string VersaoExecutavel() { return VerificaVersaoArquivo(CaminhoExecutavel()); }

// The one name of this program in its reports, from the table of program names.
std::string NomeNoRelatorio() { return NomeWindowsPrograma(NomeExecutavel()); }

// The report block, written with one append so blocks of programs running at once never mix.
void GravaBlocoExcecao(const std::string* tag, const std::string& mensagem) {
    // Throws when the log folder cannot be made; both handlers below catch it. A null tag leaves
    // out the "Função: " line, and the empty last line separates this block from the next.
    const std::string pasta = PastaPrograma() + kPastaLogs;
    if (!CriaPastaCompartilhada(pasta)) throw std::runtime_error("Não foi possível criar a pasta " + pasta);
    std::vector<std::string> linhas{
        "Data: " + FormataDataHora(std::chrono::system_clock::now()),
        "Aplicação: " + NomeNoRelatorio(),
        "Computador: " + SerialHd(),
        "Versão: " + VersaoExecutavel(),
    };
    if (tag) linhas.push_back("Função: " + *tag);
    linhas.push_back("Exception: " + UmaLinha(mensagem));
    linhas.push_back("");
    AdLinhasTxt(pasta + "/" + kArquivoExcecoes, linhas);
}

void PostaExcecao(const std::string& formulario, const std::string& exception) {
    AcessoApi api;
    {
        // Copied under the lock, which is released before posting: HttpPost may sleep between
        // addresses and would otherwise hold up DefineAcessoExcecoes.
        std::lock_guard trava(mutexAcessoExcecoes);
        api = acessoExcecoes;
    }
    if (api.urls.empty()) return;
    const std::vector<std::string> macs = MacAddressLista();
    std::string resposta;
    // The result and the reply are ignored, so a report that no address accepts is not kept for
    // later. The call blocks its thread through the waits between addresses.
    HttpPost(api, "apiexception/add",
             {"sys=ZEL", "computador=" + SerialHd(), "mac=" + (macs.empty() ? std::string() : macs[0]),
              "formulario=" + formulario, "exception=" + exception, "versao=" + VersaoExecutavel()},
             resposta);
}

}  // namespace

void DefineAcessoExcecoes(const AcessoApi& api) {
    std::lock_guard trava(mutexAcessoExcecoes);
    acessoExcecoes = api;
}

void FuncaoOnException(const std::exception& e, const std::string& tag) {
    FuncaoOnException(std::string(e.what()), tag);
}

// The log comes first, so the block is on disk before the slower post starts. If writing it
// throws, the post is skipped and control goes to the second block below.
void FuncaoOnException(const std::string& mensagem, const std::string& tag) {
    std::string falha;
    try {
        GravaBlocoExcecao(&tag, mensagem);
        PostaExcecao(NomeNoRelatorio() + " " + tag, UmaLinha(mensagem));
        return;
    } catch (const std::exception& e) {
        falha = e.what();
    } catch (...) {
        falha = "Exceção desconhecida.";
    }
    // Logs the handler's own failure under its own name, without posting. A failure here is
    // swallowed, as an exception must not leave the handler.
    try {
        const std::string tagFalha = "FuncaoOnException";
        GravaBlocoExcecao(&tagFalha, falha);
    } catch (...) {
    }
}

// Unlike FuncaoOnException, a log that cannot be written still leaves the post to be tried, and
// neither failure is recorded.
void RegistraExcecaoPrograma(const std::string& mensagem) {
    // Each step on its own: a failure in one is ignored and does not stop the other.
    try {
        GravaBlocoExcecao(nullptr, mensagem);
    } catch (...) {
    }
    try {
        PostaExcecao(NomeNoRelatorio(), mensagem);
    } catch (...) {
    }
}

}  // namespace zel
