/*
 * Builds one HTML e-mail as MIME text and sends it through libcurl's SMTP support.
 * EnviaMensagemSmtp checks the recipients, has MontaMensagem check the sender and produce the
 * whole text, then configures a session whose callbacks read that text and announce a ready
 * connection. Addresses are validated before they reach a header or an SMTP command, and a
 * non-ASCII subject and the body travel as base64. The text, read cursor, callback record and
 * error buffer are locals that libcurl uses through pointers, so they must live until
 * curl_easy_perform returns. Failures surface as ErroEmail, except that an exception from
 * aoConectar reaches the caller unchanged.
 */
#include "shared/email_smtp.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>

#include "shared/sessao_curl.h"

namespace zel {
namespace {

constexpr const char* kSemSsl = "Sem SSL";
constexpr int kPortaSmtps = 465;
// Bounds the connection phase alone, at 15 seconds; conexao.limites is applied separately.
constexpr long kTempoConexaoMs = 15000;
// Base64 text of one encoded word: 75 characters minus "=?UTF-8?B?" and "?=", rounded down to whole quanta.
constexpr size_t kBytesPorPalavra = 45;
// A multiple of 4, so each full body line carries 19 whole base64 quanta, which is 57 bytes.
constexpr size_t kBase64PorLinha = 76;

std::string Apara(const std::string& s) {
    const auto inicio = s.find_first_not_of(" \t\r\n");
    if (inicio == std::string::npos) return "";
    // find_last_not_of can't fail here, because inicio already proved that a non-blank character
    // exists.
    return s.substr(inicio, s.find_last_not_of(" \t\r\n") - inicio + 1);
}

std::string Base64(const std::string& dados) {
    if (dados.empty()) return "";
    // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte: 4 input bytes need 8
    // characters plus 1. The resize below drops it again, since the returned count excludes the
    // NUL.
    std::string saida(4 * ((dados.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                                  reinterpret_cast<const unsigned char*>(dados.data()), static_cast<int>(dados.size()));
    saida.resize(static_cast<size_t>(n));
    return saida;
}

bool AsciiImprimivel(const std::string& texto) {
    // Bytes from 0x80 up fail in either case: negative where char is signed, above 0x7e where it
    // is not. CR and LF fail too, so a subject holding line breaks gets encoded and can't start a
    // new header.
    return std::all_of(texto.begin(), texto.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// Encoded words of at most 75 characters, never splitting a UTF-8 sequence, folded onto continuation lines.
std::string CodificaAssunto(const std::string& assunto) {
    if (AsciiImprimivel(assunto)) return assunto;
    std::string resultado;
    size_t i = 0;
    while (i < assunto.size()) {
        // Takes up to 45 bytes, which make 60 base64 characters and a 72-character word, then
        // steps back while the next byte is a UTF-8 continuation. If a two-byte letter occupies
        // offsets 44 and 45 of the slice, the cut moves from 45 to 44 and the letter opens the
        // next word.
        size_t fim = std::min(assunto.size(), i + kBytesPorPalavra);
        while (fim < assunto.size() && fim > i && (static_cast<unsigned char>(assunto[fim]) & 0xC0) == 0x80) --fim;
        // Only malformed UTF-8, a long run of continuation bytes, backs up all the way to i.
        // Cutting at the full length then keeps the loop advancing; otherwise it would never end.
        if (fim == i) fim = std::min(assunto.size(), i + kBytesPorPalavra);
        // The space makes the next line a continuation of the Subject header; readers drop it
        // between two encoded words, so it doesn't show up in the subject.
        if (!resultado.empty()) resultado += "\r\n ";
        resultado += "=?UTF-8?B?" + Base64(assunto.substr(i, fim - i)) + "?=";
        i = fim;
    }
    return resultado;
}

// An address goes into a header and an SMTP command as it is: nothing that could end or bend either.
void VerificaEndereco(const std::string& endereco) {
    // The cast lets UTF-8 bytes pass the control-character test where char is signed. Rejecting
    // CR, LF, angle brackets and spaces keeps the value inside its header line and inside the
    // "<...>" of the SMTP commands. The address syntax itself, such as the presence of "@", isn't
    // checked.
    const bool invalido = endereco.empty() || std::any_of(endereco.begin(), endereco.end(), [](char c) {
                              return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '<' || c == '>' ||
                                     c == ' ';
                          });
    if (invalido) throw ErroEmail("Endereço de e-mail inválido: \"" + endereco + "\"");
}

// RFC 5322 date in local time with its offset; English names whatever the locale.
std::string DataRfc5322(std::chrono::system_clock::time_point momento) {
    static const char* dias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* meses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = std::chrono::system_clock::to_time_t(momento);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_gmtoff counts seconds east of UTC. The sign is split off first, because dividing a
    // negative offset would put a minus in both the hours and the minutes: -12600 gives -210
    // minutes, absolute 210, printed as "-0330".
    const long deslocamento = tm.tm_gmtoff / 60;
    const long absoluto = deslocamento < 0 ? -deslocamento : deslocamento;
    char texto[64];
    std::snprintf(texto, sizeof texto, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", dias[tm.tm_wday], tm.tm_mday,
                  meses[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, deslocamento < 0 ? '-' : '+',
                  absoluto / 60, absoluto % 60);
    return texto;
}

// Expects a host without a port, since any colon is taken as the mark of an IPv6 literal: "::1"
// becomes "[::1]", while a literal already in brackets stays as it is.
std::string HostUrl(const std::string& host) {
    // An IPv6 literal goes between brackets.
    if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
    return host;
}

// Read cursor over the message. It refers to the text without copying it, so the string must
// outlive the transfer.
struct Leitura {
    const std::string& texto;
    size_t posicao = 0;
};

size_t LeMensagem(char* buffer, size_t tamanho, size_t n, void* usuario) {
    auto* leitura = static_cast<Leitura*>(usuario);
    // Limits each copy to the smaller of libcurl's buffer and what is left. Once posicao reaches
    // the end this gives 0, which libcurl takes as the end of the upload.
    const size_t quantos = std::min(tamanho * n, leitura->texto.size() - leitura->posicao);
    std::memcpy(buffer, leitura->texto.data() + leitura->posicao, quantos);
    leitura->posicao += quantos;
    return quantos;
}

// Carries the caller's callback into SessaoPronta and brings its exception back out.
struct Conectado {
    const std::function<void()>* aoConectar;
    std::exception_ptr falha;
};

// Runs when the session is ready (after greeting, TLS and login), before MAIL FROM.
int SessaoPronta(void* usuario, char*, char*, int, int) {
    auto* conectado = static_cast<Conectado*>(usuario);
    // An exception must not unwind through libcurl's C code, so it is stored and the transfer
    // aborted before the message goes out; EnviaMensagemSmtp rethrows it.
    try {
        if (*conectado->aoConectar) (*conectado->aoConectar)();
        return CURL_PREREQFUNC_OK;
    } catch (...) {
        conectado->falha = std::current_exception();
        return CURL_PREREQFUNC_ABORT;
    }
}

}  // namespace

SegurancaSmtp SegurancaParaMetodo(const std::string& emailssl, int porta) {
    // The match is exact: any other spelling, "sem ssl" included, selects TLS instead of plain
    // SMTP.
    if (emailssl == kSemSsl) return SegurancaSmtp::Nenhuma;
    return porta == kPortaSmtps ? SegurancaSmtp::TlsImplicito : SegurancaSmtp::StartTls;
}

std::vector<std::string> ListaDestinatarios(const std::string& enderecos) {
    std::vector<std::string> lista;
    size_t inicio = 0;
    // The <= allows one last pass at the end of the text, where substr yields an empty item that
    // is dropped. "a, ,b" gives "a" and "b"; inicio then becomes 6, past the size of 5, and the
    // loop stops. Duplicates are kept.
    while (inicio <= enderecos.size()) {
        size_t virgula = enderecos.find(',', inicio);
        if (virgula == std::string::npos) virgula = enderecos.size();
        const std::string item = Apara(enderecos.substr(inicio, virgula - inicio));
        if (!item.empty()) lista.push_back(item);
        inicio = virgula + 1;
    }
    return lista;
}

std::string MontaMensagem(const MensagemEmail& mensagem) {
    // Only the sender is checked here, as recipients don't appear in the text; EnviaMensagemSmtp
    // checks those itself.
    VerificaEndereco(mensagem.remetente);
    std::string texto = "Date: " + DataRfc5322(mensagem.data) + "\r\n" + "From: " + mensagem.remetente + "\r\n" +
                        "Subject: " + CodificaAssunto(mensagem.assunto) + "\r\n" + "MIME-Version: 1.0\r\n" +
                        "Content-Type: text/html; charset=UTF-8\r\n" + "Content-Transfer-Encoding: base64\r\n\r\n";
    const std::string corpo = Base64(mensagem.corpoHtml);
    // A 100-byte body encodes to 136 characters, sent as lines of 76 and 60. An empty body leaves
    // just the headers and their closing blank line.
    for (size_t i = 0; i < corpo.size(); i += kBase64PorLinha) texto += corpo.substr(i, kBase64PorLinha) + "\r\n";
    return texto;
}

void EnviaMensagemSmtp(const ConexaoSmtp& conexao, const MensagemEmail& mensagem,
                       const std::function<void()>& aoConectar) {
    // Bad input is refused before a curl session exists, so none of these errors opens a
    // connection.
    if (conexao.host.empty()) throw ErroEmail("Servidor SMTP não informado.");
    if (mensagem.destinatarios.empty()) throw ErroEmail("Nenhum destinatário informado.");
    for (const auto& destinatario : mensagem.destinatarios) VerificaEndereco(destinatario);
    const std::string texto = MontaMensagem(mensagem);

    SessaoCurl curl;
    if (!curl.h) throw ErroEmail("Falha ao iniciar o cliente SMTP.");
    CURL* h = curl.h;
    for (const auto& destinatario : mensagem.destinatarios) curl.Acrescenta("<" + destinatario + ">");

    const bool implicito = conexao.seguranca == SegurancaSmtp::TlsImplicito;
    std::string url = std::string(implicito ? "smtps://" : "smtp://") + HostUrl(conexao.host);
    // Without a port in the URL, libcurl uses 25 for smtp and 465 for smtps.
    if (conexao.porta > 0) url += ":" + std::to_string(conexao.porta);
    const std::string remetente = "<" + mensagem.remetente + ">";
    Leitura leitura{texto};
    Conectado conectado{&aoConectar, nullptr};
    char erro[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, implicito ? "smtps" : "smtp");
    // Credentials come only from conexao, never from a .netrc file of the user running the
    // program.
    curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    // Keeps libcurl from using signals for timeouts, which would be unsuitable in a process with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kTempoConexaoMs);
    curl.AplicaLimites(conexao.limites, static_cast<int64_t>(texto.size()));
    if (conexao.seguranca == SegurancaSmtp::Nenhuma) {
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
    } else {
        // STARTTLS is required, never skipped; the older method names of the settings are raised to TLS 1.2.
        if (!implicito) curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl.ExigeTlsVerificado(conexao.caCertificados);
    }
    // Without a user name no credentials are set and the session goes on without login.
    if (!conexao.usuario.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, conexao.usuario.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, conexao.senha.c_str());
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, remetente.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, curl.lista);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(texto.size()));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, LeMensagem);
    curl_easy_setopt(h, CURLOPT_READDATA, &leitura);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, SessaoPronta);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &conectado);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);

    const CURLcode rc = curl_easy_perform(h);
    // Must come before the rc check: a callback failure also makes curl_easy_perform fail, and the
    // generic abort error would hide the real cause.
    if (conectado.falha) std::rethrow_exception(conectado.falha);
    // libcurl doesn't fill the buffer for every error; it starts zeroed, so an empty one selects
    // the generic text for the code.
    if (rc != CURLE_OK) throw ErroEmail(erro[0] ? std::string(erro) : std::string(curl_easy_strerror(rc)));
}

}  // namespace zel
