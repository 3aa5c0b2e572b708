#include "shared/cliente_https.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shared/assinatura.h"
#include "shared/sessao_curl.h"
#include "shared/text.h"

namespace zel {
namespace {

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
    return espaco != std::string::npos && linhaStatus.compare(espaco + 1, 3, "200") == 0;
}

size_t LeCabecalho(char* dados, size_t tamanho, size_t n, void* usuario) {
    std::string linha(dados, tamanho * n);
    if (linha.rfind("HTTP/", 0) == 0) {
        while (!linha.empty() && (linha.back() == '\r' || linha.back() == '\n')) linha.pop_back();
        static_cast<Recepcao*>(usuario)->linhaStatus = linha;
    }
    return tamanho * n;
}

size_t GravaBloco(char* dados, size_t tamanho, size_t n, void* usuario) {
    auto& r = *static_cast<Recepcao*>(usuario);
    const size_t total = tamanho * n;
    if (!StatusOk(r.linhaStatus)) {
        r.erro = "Erro de protocolo: " + UmaLinha(r.linhaStatus);
        return 0;
    }
    if (r.recebidos + total > r.limite) {
        r.erro = "O arquivo recebido é maior que o esperado (" + std::to_string(r.limite) + " bytes).";
        return 0;
    }
    for (size_t escritos = 0; escritos < total;) {
        const ssize_t w = ::write(r.fd, dados + escritos, total - escritos);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            r.erro = std::string("Erro ao gravar o arquivo: ") + std::strerror(w < 0 ? errno : EIO);
            return 0;
        }
        escritos += static_cast<size_t>(w);
    }
    r.hash.Acrescenta(dados, total);
    r.recebidos += total;
    return total;
}

int Progresso(void* usuario, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto& r = *static_cast<Recepcao*>(usuario);
    if (r.opcoes->cancelado && r.opcoes->cancelado->load()) return 1;
    if (r.opcoes->progresso) {
        const uint64_t t = r.opcoes->tamanhoEsperado > 0 ? r.opcoes->tamanhoEsperado
                                                          : static_cast<uint64_t>(total > 0 ? total : 0);
        r.ultimoTotal = t;
        r.opcoes->progresso(r.recebidos, t);
    }
    return 0;
}

}  // namespace

ResultadoDownload BaixaArquivo(const std::string& url, int fd, const OpcoesDownload& opcoes) {
    ResultadoDownload resultado;
    if (Minusculas(url.substr(0, 8)) != "https://") {
        resultado.erro = "Endereço recusado (somente https é aceito): " + UmaLinha(url);
        return resultado;
    }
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
    curl.PreparaHttps(url, opcoes.conexaoMs, opcoes.limites, 0);
    curl.ExigeTlsVerificado(opcoes.caCertificados);
    // The deadline follows the file's size, not the cap of a reply read into memory.
    curl.AplicaLimites(opcoes.limites, static_cast<int64_t>(recepcao.limite));
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(recepcao.limite));
    if (!opcoes.userAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, opcoes.userAgent.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, GravaBloco);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &recepcao);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, LeCabecalho);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &recepcao);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progresso);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &recepcao);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);

    const CURLcode rc = curl_easy_perform(h);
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
        resultado.erro = !recepcao.erro.empty() ? recepcao.erro
                                                : "Erro de conexão: " + UmaLinha(erro[0] ? std::string(erro)
                                                                                       : curl_easy_strerror(rc));
        return resultado;
    }
    if (!StatusOk(recepcao.linhaStatus)) {
        resultado.erro = "Erro de protocolo: " + UmaLinha(recepcao.linhaStatus);
        return resultado;
    }
    if (opcoes.tamanhoEsperado > 0 && recepcao.recebidos != opcoes.tamanhoEsperado) {
        resultado.erro = "Download incompleto: " + std::to_string(recepcao.recebidos) + " de " +
                         std::to_string(opcoes.tamanhoEsperado) + " bytes.";
        return resultado;
    }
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
