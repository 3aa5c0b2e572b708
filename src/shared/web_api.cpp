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
#include "shared/files.h"
#include "shared/formats.h"
#include "shared/sessao_curl.h"
#include "shared/text.h"

namespace zel {
namespace {

constexpr long kTempoConexaoMs = 15000;
constexpr int64_t kTempoLeituraS = 15;
constexpr long kEsperaPorTentativaMs = 15000;
constexpr int kMaximoRedirecionamentos = 10;

// Keeps the status line of the last reply (redirects and interim replies come first).
size_t LeCabecalho(char* dados, size_t tamanho, size_t n, void* usuario) {
    std::string linha(dados, tamanho * n);
    if (linha.rfind("HTTP/", 0) == 0) {
        while (!linha.empty() && (linha.back() == '\r' || linha.back() == '\n')) linha.pop_back();
        *static_cast<std::string*>(usuario) = linha;
    }
    return tamanho * n;
}

std::string Codifica(CURL* h, const std::string& texto) {
    char* c = curl_easy_escape(h, texto.data(), static_cast<int>(texto.size()));
    if (!c) return "";
    std::string s(c);
    curl_free(c);
    return s;
}

std::string CorpoFormulario(CURL* h, const std::vector<std::string>& campos) {
    std::string corpo;
    for (const auto& campo : campos) {
        const auto igual = campo.find('=');
        const std::string nome = campo.substr(0, igual);
        const std::string valor = igual == std::string::npos ? "" : campo.substr(igual + 1);
        if (!corpo.empty()) corpo += '&';
        corpo += Codifica(h, nome) + "=" + Codifica(h, valor);
    }
    return corpo;
}

// Replies in a Latin character set are turned into UTF-8; every other reply is taken as UTF-8.
std::string DecodificaCorpo(CURL* h, std::string corpo) {
    char* tipo = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &tipo) != CURLE_OK || !tipo) return corpo;
    const std::string t = Minusculas(tipo);
    const auto pos = t.find("charset=");
    if (pos == std::string::npos) return corpo;
    std::string charset = t.substr(pos + 8);
    charset.erase(std::remove(charset.begin(), charset.end(), '"'), charset.end());
    charset = charset.substr(0, charset.find_first_of("; "));
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "windows-1252" || charset == "cp1252")
        return Win1252ParaUtf8(corpo);
    return corpo;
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
    curl_free(parte);
    curl_url_cleanup(u);
    return host;
}

}  // namespace

ResultadoPost PostFormulario(const std::string& url, const std::vector<std::string>& campos,
                             const OpcoesPost& opcoes) {
    ResultadoPost resultado;
    SessaoCurl curl;
    if (!curl.h) {
        resultado.erro = "Falha ao iniciar o cliente HTTP.";
        return resultado;
    }
    CURL* h = curl.h;
    CorpoResposta recebido(opcoes.limites.maximoResposta);
    std::string linhaStatus;
    char erro[CURL_ERROR_SIZE] = {};
    const std::string corpo = CorpoFormulario(h, campos);
    curl.Acrescenta("Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
    curl.Acrescenta("Expect:");

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Redirects are followed here, not by the library: see the loop below.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl.ExigeTlsVerificado(opcoes.caCertificados);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kTempoConexaoMs);
    LimitesRemotos limites = opcoes.limites;
    limites.tempoVelocidadeMinimaS = std::min(limites.tempoVelocidadeMinimaS, kTempoLeituraS);
    curl.AplicaLimites(limites, static_cast<int64_t>(corpo.size()) + limites.maximoResposta);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // an empty cookie store for this call only
    if (!opcoes.userAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, opcoes.userAgent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, curl.lista);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, corpo.c_str());
    curl.GuardaCorpo(recebido);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, LeCabecalho);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &linhaStatus);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);

    // Redirects: 301, 302 and 303 go on as a GET without the fields; 307 and 308 post the fields again, which may
    // hold credentials, so they are followed only to the same host name. Every step is https (set above).
    std::string atual = url;
    bool postaCampos = true;
    for (int redirecionamentos = 0;; ++redirecionamentos) {
        recebido.texto.clear();
        linhaStatus.clear();
        erro[0] = '\0';
        const CURLcode rc = curl_easy_perform(h);
        if (rc != CURLE_OK) {
            resultado.erro = recebido.excedeu ? recebido.Erro()
                             : erro[0]        ? std::string(erro)
                                              : std::string(curl_easy_strerror(rc));
            return resultado;
        }
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        char* destino = nullptr;
        const bool redireciona = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
                                 curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &destino) == CURLE_OK && destino;
        if (!redireciona) break;
        if (redirecionamentos == kMaximoRedirecionamentos) {
            resultado.erro = "Redirecionamentos demais a partir de " + url;
            return resultado;
        }
        const std::string proximo = destino;
        if (status == 307 || status == 308) {
            if (postaCampos && HostDe(proximo) != HostDe(atual)) {
                resultado.erro = "Redirecionamento para outro host recusado: " + HostDe(proximo);
                return resultado;
            }
        } else if (postaCampos) {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
            postaCampos = false;
        }
        atual = proximo;
        curl_easy_setopt(h, CURLOPT_URL, atual.c_str());
    }
    resultado.respondeu = true;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &resultado.status);
    resultado.linhaStatus = linhaStatus;
    resultado.corpo = DecodificaCorpo(h, std::move(recebido.texto));
    return resultado;
}

AcessoApi AcessoApiDe(const AjustesInstalacao& ajustes) {
    return {ajustes.urlsApi, {ajustes.caCertificados, ajustes.userAgent, ajustes.limites}, ajustes.escalaEsperas};
}

void HttpPost(const AcessoApi& api, const std::string& caminho, const std::vector<std::string>& campos,
              std::string& resposta) {
    EsperaReal espera(api.escalaEsperas);
    HttpPost(api, caminho, campos, resposta, espera);
}

void HttpPost(const AcessoApi& api, const std::string& caminho, const std::vector<std::string>& campos,
              std::string& resposta, Espera& espera) {
    const std::vector<std::string>& bases = api.urls;
    const OpcoesPost& opcoes = api.opcoes;
    if (bases.empty()) {
        resposta = "Erro de conexão: A configuração não define nenhum endereço em urls_api.";
        return;
    }
    for (size_t i = 0; i < bases.size(); ++i) {
        try {
            const ResultadoPost r = PostFormulario(bases[i] + caminho, campos, opcoes);
            if (r.respondeu && r.status < 400) {
                resposta = r.corpo;
                return;
            }
            resposta = r.respondeu ? "Erro de protocolo: " + UmaLinha(r.linhaStatus)
                                   : "Erro de conexão: " + UmaLinha(r.erro);
        } catch (const std::exception& e) {
            resposta = "Erro de conexão: " + UmaLinha(e.what());
        }
        if (i + 1 < bases.size()) espera.Dorme(std::chrono::milliseconds(kEsperaPorTentativaMs * (i + 1)));
    }
}

namespace {

std::mutex mutexAcessoExcecoes;
AcessoApi acessoExcecoes;

std::string VersaoExecutavel() { return VerificaVersaoArquivo(CaminhoExecutavel()); }

// The one name of this program in its reports, from the table of program names.
std::string NomeNoRelatorio() { return NomeWindowsPrograma(NomeExecutavel()); }

// The report block, written with one append so blocks of programs running at once never mix.
void GravaBlocoExcecao(const std::string* tag, const std::string& mensagem) {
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
        std::lock_guard trava(mutexAcessoExcecoes);
        api = acessoExcecoes;
    }
    if (api.urls.empty()) return;
    const std::vector<std::string> macs = MacAddressLista();
    std::string resposta;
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
    try {
        const std::string tagFalha = "FuncaoOnException";
        GravaBlocoExcecao(&tagFalha, falha);
    } catch (...) {
    }
}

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
