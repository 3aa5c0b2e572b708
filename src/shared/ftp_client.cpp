/*
 * Runs an FTP session over one libcurl easy handle, so that successive operations can reuse the
 * same control connection. Conecta must succeed first: it creates the state, sets the lasting
 * options and logs in. Each later operation resets the per-operation state, sets its own curl
 * options and goes through Executa, which performs the transfer and turns failures into ErroFtp.
 * While curl runs, its callbacks record replies, move the data and leave the cause of a local
 * failure in the shared state, where Executa reads it. Remote paths are resolved here against a
 * current folder kept on the client side and are sent as absolute ones.
 */
#include "shared/ftp_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "shared/sessao_curl.h"

namespace zel {

namespace {

constexpr size_t kMaximoListagem = 64u << 20;  // a listing larger than this is refused
constexpr long kBufferTransferencia = 512 * 1024;

// The explicit length 3 is needed: without it the string would end before the null character and
// that would not be searched for.
bool TemQuebraOuNulo(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// FTP commands end at a line break, so a value containing one would be sent as more than one
// command.
void ExigeSemQuebra(const std::string& valor, const char* oque) {
    if (TemQuebraOuNulo(valor))
        throw ErroFtp(FalhaFtp::Recusado, 0,
                      std::string(oque) + " FTP recusado: contém quebra de linha ou caractere nulo.");
}

// Host names, IPv4 and IPv6 literals; anything that could change the meaning of the URL is refused.
std::string HostDaUrl(const std::string& host) {
    if (host.empty()) throw ErroFtp(FalhaFtp::Recusado, 0, "Servidor FTP não informado.");
    bool temDoisPontos = false;
    for (unsigned char c : host) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') continue;
        if (c == ':') {
            temDoisPontos = true;
            continue;
        }
        throw ErroFtp(FalhaFtp::Recusado, 0, "Servidor FTP inválido: \"" + host + "\".");
    }
    // An IPv6 literal goes in brackets, otherwise its colons would be read as the start of the
    // port.
    return temDoisPontos ? "[" + host + "]" : host;
}

// Percent-encodes byte by byte, so each byte of a UTF-8 character is encoded on its own and a
// space becomes %20. The slash is kept, because curl needs it to tell the folder from the file.
std::string CodificaCaminho(const std::string& caminho) {
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : caminho) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

DataHoraFtp Hoje() {
    const time_t agora = time(nullptr);
    std::tm t{};
    localtime_r(&agora, &t);
    DataHoraFtp d;
    d.ano = t.tm_year + 1900;
    d.mes = t.tm_mon + 1;
    d.dia = t.tm_mday;
    d.valida = true;
    return d;
}

// A reply ends at a line with three digits and a space. "211-Features" only opens a multi-line
// reply, and "211 End" closes it.
bool LinhaFinal(const std::string& linha) {
    return linha.size() >= 4 && std::isdigit(static_cast<unsigned char>(linha[0])) &&
           std::isdigit(static_cast<unsigned char>(linha[1])) && std::isdigit(static_cast<unsigned char>(linha[2])) &&
           linha[3] == ' ';
}

}  // namespace

// Everything the curl callbacks share with the methods. The handle stores a raw pointer to this
// object, so it must keep its address for as long as the handle lives.
struct ClienteFtp::Estado {
    SessaoCurl curl;
    bool conectado = false;
    char erroCurl[CURL_ERROR_SIZE] = {};

    // Replies of the current operation.
    std::vector<std::string> linhas;  // every reply line, without CR LF
    std::string respostaEmCurso;
    std::string ultimaResposta;
    int ultimoCodigo = 0;
    // The name of the last command sent while no reply to it has come, and when it was sent.
    std::string semResposta;
    std::chrono::steady_clock::time_point enviadoEm;

    // Data of the current operation.
    std::string* texto = nullptr;
    // Descriptors borrowed from Baixa and Transfere, which open and close them; -1 means that the
    // operation has no file.
    int fdSaida = -1;
    int fdEntrada = -1;
    // The errno of a failed read or write in a callback. Curl only sees that the callback stopped,
    // so the real cause has to travel here.
    int errnoLocal = 0;
    bool excedeu = false;
    int64_t maximoSaida = -1;   // a download stops past this many bytes (negative: no stop)
    int64_t gravados = 0;
    bool alemDoTamanho = false;
    const ProgressoTransferencia* progresso = nullptr;
    bool inicioAvisado = false;
    int64_t ultimoAndamento = -1;

    // The handle goes first, while the callbacks' data still exists (curl answers QUIT on the way out).
    ~Estado() {
        if (curl.h) curl_easy_cleanup(curl.h);
        curl.h = nullptr;
    }

    // Called before each operation, so that no reply, flag or target of the previous one is taken
    // for its own. The handle and conectado are left alone, which keeps the connection.
    void Reinicia() {
        linhas.clear();
        respostaEmCurso.clear();
        ultimaResposta.clear();
        ultimoCodigo = 0;
        semResposta.clear();
        texto = nullptr;
        fdSaida = fdEntrada = -1;
        errnoLocal = 0;
        excedeu = false;
        maximoSaida = -1;
        gravados = 0;
        alemDoTamanho = false;
        progresso = nullptr;
        inicioAvisado = false;
        ultimoAndamento = -1;
        erroCurl[0] = '\0';
    }
};

namespace {

size_t AoCabecalho(char* dados, size_t tamanho, size_t n, void* usuario) {
    auto& e = *static_cast<ClienteFtp::Estado*>(usuario);
    std::string linha(dados, tamanho * n);
    while (!linha.empty() && (linha.back() == '\n' || linha.back() == '\r')) linha.pop_back();
    e.linhas.push_back(linha);
    if (!e.respostaEmCurso.empty()) e.respostaEmCurso += ' ';
    e.respostaEmCurso += linha;
    // Only a final line publishes the reply. The lines gathered until then are joined by spaces
    // into ultimaResposta, and the command that was waiting counts as answered.
    if (LinhaFinal(linha)) {
        e.semResposta.clear();
        e.ultimoCodigo = std::atoi(linha.substr(0, 3).c_str());
        e.ultimaResposta = e.respostaEmCurso;
        e.respostaEmCurso.clear();
    }
    return tamanho * n;
}

// The commands curl sends on the control connection: only their names are kept (arguments may hold a password).
int AoDepurar(CURL*, curl_infotype tipo, char* dados, size_t tamanho, void* usuario) {
    if (tipo != CURLINFO_HEADER_OUT) return 0;
    auto& e = *static_cast<ClienteFtp::Estado*>(usuario);
    const std::string comando(dados, tamanho);
    e.semResposta = comando.substr(0, comando.find_first_of(" \r\n"));
    e.enviadoEm = std::chrono::steady_clock::now();
    return 0;
}

// Receives either a listing into memory or a file into fdSaida. Returning fewer bytes than were
// given makes curl abort with a write error, and the flag or errno set just before tells Executa
// which error to report.
size_t AoReceber(char* dados, size_t tamanho, size_t n, void* usuario) {
    auto& e = *static_cast<ClienteFtp::Estado*>(usuario);
    const size_t total = tamanho * n;
    if (e.texto) {
        if (e.texto->size() + total > kMaximoListagem) {
            e.excedeu = true;
            return 0;
        }
        e.texto->append(dados, total);
        return total;
    }
    // Checked before writing, so the local file never grows past the limit, not even by part of a
    // block.
    if (e.maximoSaida >= 0 && e.gravados + static_cast<int64_t>(total) > e.maximoSaida) {
        e.alemDoTamanho = true;
        return 0;
    }
    e.gravados += static_cast<int64_t>(total);
    size_t feito = 0;
    while (feito < total) {
        const ssize_t w = write(e.fdSaida, dados + feito, total - feito);
        if (w < 0) {
            if (errno == EINTR) continue;
            e.errnoLocal = errno;
            return 0;
        }
        feito += static_cast<size_t>(w);
    }
    return total;
}

size_t AoEnviar(char* dados, size_t tamanho, size_t n, void* usuario) {
    auto& e = *static_cast<ClienteFtp::Estado*>(usuario);
    for (;;) {
        const ssize_t r = read(e.fdEntrada, dados, tamanho * n);
        // A read of 0 bytes is the end of the file, which curl takes as the end of the upload.
        if (r >= 0) return static_cast<size_t>(r);
        if (errno == EINTR) continue;
        e.errnoLocal = errno;
        return CURL_READFUNC_ABORT;
    }
}

// Curl calls this repeatedly, also while nothing moves. The start is announced once, when a byte
// has moved or the download size is known, so connecting and logging in do not trigger it; after
// that only a changed byte count is passed on. The 0 returned lets the transfer go on.
int AoProgredir(void* usuario, curl_off_t totalBaixar, curl_off_t baixado, curl_off_t, curl_off_t enviado) {
    auto& e = *static_cast<ClienteFtp::Estado*>(usuario);
    if (!e.progresso) return 0;
    const int64_t bytes = enviado > 0 ? enviado : baixado;
    if (!e.inicioAvisado) {
        if (bytes <= 0 && totalBaixar <= 0) return 0;
        e.inicioAvisado = true;
        if (e.progresso->inicio) e.progresso->inicio(totalBaixar);
    }
    if (bytes != e.ultimoAndamento && e.progresso->andamento) {
        e.ultimoAndamento = bytes;
        e.progresso->andamento(bytes);
    }
    return 0;
}

}  // namespace

ProxyFtp ProxyDasOpcoes(bool usa, const std::string& host, int porta, const std::string& usuario,
                        const std::string& senha) {
    ProxyFtp p;
    if (!usa) return p;
    // The proxy user decides the kind: without one the proxy is used as transparent and the login
    // is sent unchanged.
    p.tipo = usuario.empty() ? TipoProxyFtp::Transparente : TipoProxyFtp::UsuarioSenha;
    p.host = host;
    p.porta = porta;
    p.usuario = usuario;
    p.senha = senha;
    return p;
}

ClienteFtp::ClienteFtp() = default;

ClienteFtp::~ClienteFtp() { Desconecta(); }

void ClienteFtp::Configura(const ConfiguracaoFtp& configuracao) {
    configuracao_ = configuracao;
    // With a session open, only the passive mode is put on the handle now; the other options set
    // by Prepara wait for the next Conecta. Url and Executa, however, read the host, port and
    // limits from this copy at every operation.
    if (estado_) DefinePassivo(configuracao.passivo);
}

void ClienteFtp::DefinePassivo(bool passivo) {
    configuracao_.passivo = passivo;
    // A null FTPPORT selects passive mode; "-" selects active mode with the machine's default
    // address.
    if (estado_) curl_easy_setopt(estado_->curl.h, CURLOPT_FTPPORT, passivo ? nullptr : "-");
}

// Tells that a session was set up, without asking the server whether the connection is still
// alive.
bool ClienteFtp::Conectado() const { return estado_ && estado_->conectado; }

void ClienteFtp::Desconecta() {
    estado_.reset();  // curl sends QUIT on the cached connection and closes it
    mlsd_ = false;
}

// Sets the options that last for the whole session. The per-operation ones are set by each method
// and undone by LimpaOperacao.
void ClienteFtp::Prepara() {
    const auto& c = configuracao_;
    CURL* h = estado_->curl.h;
    std::string usuario = c.usuario;
    std::string senha = c.senha;
    // The proxy receives both logins in one. With port 2121 the user becomes
    // user@proxyuser@host:2121 and the password password@proxypassword; port 21 is left out.
    if (c.proxy.tipo == TipoProxyFtp::UsuarioSenha) {
        usuario += "@" + c.proxy.usuario + "@" + c.host;
        if (c.porta != 21) usuario += ":" + std::to_string(c.porta);
        senha += "@" + c.proxy.senha;
    }
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    // Keeps curl from using signals for its timeouts, which would affect the other threads of the
    // process.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, estado_->erroCurl);
    if (!usuario.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, usuario.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, senha.c_str());
    }
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(h, CURLOPT_FTPPORT, c.passivo ? nullptr : "-");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, c.tempoConexaoMs);
    curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, c.tempoConexaoMs);
    // Curl takes whole seconds here: 2500 ms becomes 2, and anything under 1000 ms becomes 1
    // instead of 0.
    const long segundos = c.tempoTransferenciaMs < 1000 ? 1L : c.tempoTransferenciaMs / 1000;
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, segundos);
    LimitesRemotos limites = c.limites;
    // The minimum-speed window is cut to the response timeout, so a stalled transfer is not
    // tolerated for longer than a silent server.
    limites.tempoVelocidadeMinimaS = std::min<int64_t>(limites.tempoVelocidadeMinimaS, segundos);
    estado_->curl.AplicaLimites(limites, 0);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kBufferTransferencia);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kBufferTransferencia);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, AoCabecalho);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, estado_.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AoReceber);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, estado_.get());
    curl_easy_setopt(h, CURLOPT_READFUNCTION, AoEnviar);
    curl_easy_setopt(h, CURLOPT_READDATA, estado_.get());
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, AoProgredir);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, estado_.get());
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, AoDepurar);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, estado_.get());
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);  // only for AoDepurar, which writes nothing
}

std::string ClienteFtp::Url(const std::string& caminho, bool pasta) const {
    const auto& c = configuracao_;
    const bool viaProxy = c.proxy.tipo != TipoProxyFtp::Nenhum;
    const std::string host = HostDaUrl(viaProxy ? c.proxy.host : c.host);
    const int porta = viaProxy ? c.proxy.porta : c.porta;
    // "%2F" makes the path absolute; curl splits it into the folder (one CWD) and the file after decoding it.
    std::string url = "ftp://" + host + ":" + std::to_string(porta) + "/%2F" + CodificaCaminho(caminho.substr(1));
    if (pasta && caminho != "/") url += '/';
    return url;
}

std::string ClienteFtp::UrlRaiz() const {
    const std::string url = Url("/", false);
    return url.substr(0, url.size() - 3);  // without "%2F": no CWD at all
}

// Resolves "." and ".." in the text alone, without asking the server. From "/a/b", the path
// "../c/./d.txt" gives "/a/c/d.txt". A ".." at the root is ignored, repeated slashes collapse, and
// an empty result becomes "/".
std::string ClienteFtp::CaminhoAbsoluto(const std::string& remoto) const {
    ExigeSemQuebra(remoto, "Caminho");
    std::vector<std::string> partes;
    auto junta = [&partes](const std::string& caminho) {
        size_t i = 0;
        while (i <= caminho.size()) {
            size_t fim = caminho.find('/', i);
            if (fim == std::string::npos) fim = caminho.size();
            const std::string parte = caminho.substr(i, fim - i);
            i = fim + 1;
            if (parte.empty() || parte == ".") continue;
            if (parte == "..") {
                if (!partes.empty()) partes.pop_back();
                continue;
            }
            partes.push_back(parte);
        }
    };
    if (remoto.empty() || remoto[0] != '/') junta(pastaAtual_);
    junta(remoto);
    std::string r;
    for (const auto& p : partes) r += "/" + p;
    return r.empty() ? "/" : r;
}

void ClienteFtp::Conecta() {
    const auto& c = configuracao_;
    // Validated before Desconecta, so a refused login leaves the current session as it was.
    for (const std::string* campo : {&c.usuario, &c.senha, &c.proxy.usuario, &c.proxy.senha, &c.host, &c.proxy.host})
        ExigeSemQuebra(*campo, "Dado de login");
    Desconecta();
    estado_ = std::make_unique<Estado>();
    if (!estado_->curl.h) {
        estado_.reset();
        throw ErroFtp(FalhaFtp::Conexao, 0, "Não foi possível iniciar o cliente FTP.");
    }
    Prepara();
    pastaAtual_ = "/";
    // Set before the first command because Comandos and Executa refuse to run without it. If that
    // command fails, the whole state is dropped and Conectado is false again.
    estado_->conectado = true;
    try {
        // The first operation is also what connects and logs in. The asterisk tells curl to accept
        // a failure of FEAT, so a server that does not know the command can still be used.
        Comandos({"*FEAT"});
    } catch (...) {
        estado_.reset();
        throw;
    }
    for (const auto& linha : estado_->linhas) {
        std::string m;
        for (char ch : linha) m += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // A server that lists MLST among its features also supports MLSD, which Lista then
        // prefers. Feature lines start with a space, hence the two forms.
        if (m.rfind(" MLST", 0) == 0 || m.rfind("MLST", 0) == 0) mlsd_ = true;
    }
    // The folder the server put the login in (its reply to PWD) is where relative paths start.
    const char* entrada = nullptr;
    curl_easy_getinfo(estado_->curl.h, CURLINFO_FTP_ENTRY_PATH, &entrada);
    // The text belongs to curl and is copied here. An entry folder with a line break is skipped,
    // since CaminhoAbsoluto would throw on it; the current folder then stays "/".
    if (entrada && entrada[0] == '/' && !TemQuebraOuNulo(entrada)) pastaAtual_ = CaminhoAbsoluto(entrada);
}

// Runs what the caller has set on the handle. The byte count only sets the deadline. Failures are
// classified from the most specific to the most general: login, local file, size limits, a command
// without an answer, connection, refusal by the server, and then whatever is left.
void ClienteFtp::Executa(const std::string& url, int64_t bytes) {
    if (!Conectado()) throw ErroFtp(FalhaFtp::NaoConectado, 0, "Não conectado ao FTP.");
    auto& e = *estado_;
    CURL* h = e.curl.h;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(configuracao_.limites.PrazoMs(bytes)));
    const CURLcode rc = curl_easy_perform(h);
    // Copied to the client before any throw, so the last reply can still be read after the state
    // is destroyed, as happens when Conecta fails.
    ultimaResposta_ = e.ultimaResposta;
    ultimoCodigo_ = e.ultimoCodigo;
    if (rc == CURLE_OK) return;

    const std::string textoCurl = e.erroCurl[0] ? e.erroCurl : curl_easy_strerror(rc);
    if (rc == CURLE_LOGIN_DENIED)
        throw ErroFtp(FalhaFtp::Login, e.ultimoCodigo, e.ultimaResposta.empty() ? textoCurl : e.ultimaResposta);
    // These three flags come before the curl code is examined, because a stop requested by a
    // callback would otherwise appear as a plain transfer error.
    if (e.errnoLocal != 0)
        throw ErroFtp(FalhaFtp::ArquivoLocal, e.ultimoCodigo,
                      std::string("Erro no arquivo local: ") + std::strerror(e.errnoLocal));
    if (e.excedeu)
        throw ErroFtp(FalhaFtp::Transferencia, e.ultimoCodigo, "A listagem do FTP excede o tamanho aceito.");
    if (e.alemDoTamanho)
        throw ErroFtp(FalhaFtp::Transferencia, e.ultimoCodigo,
                      "O servidor enviou mais que os " + std::to_string(e.maximoSaida) +
                          " bytes da listagem; a cópia foi interrompida.");
    const bool transferencia = e.fdEntrada >= 0 || e.fdSaida >= 0 || e.texto;
    // The last reply came before the command that timed out: it is no reply to it, so no code is given.
    if (rc == CURLE_OPERATION_TIMEDOUT && !e.semResposta.empty()) {
        const auto segundos = std::llround(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - e.enviadoEm).count());
        throw ErroFtp(transferencia ? FalhaFtp::Transferencia : FalhaFtp::Conexao, 0,
                      "Sem resposta do servidor ao comando " + e.semResposta + " após " + std::to_string(segundos) +
                          " s.");
    }
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_URL_MALFORMAT:
            throw ErroFtp(FalhaFtp::Conexao, e.ultimoCodigo, textoCurl);
        default: break;
    }
    if (e.ultimoCodigo >= 400) throw ErroFtp(FalhaFtp::Resposta, e.ultimoCodigo, e.ultimaResposta);
    throw ErroFtp(transferencia ? FalhaFtp::Transferencia : FalhaFtp::Conexao, e.ultimoCodigo, textoCurl);
}

namespace {

// Options of one operation back to their defaults.
void LimpaOperacao(CURL* h) {
    // Options stay on the handle between operations: NOBODY left by Comandos would keep a download
    // from fetching data, and UPLOAD left by Transfere would turn it into a sending.
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(h, CURLOPT_APPEND, 0L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
}

}  // namespace

// Sends raw commands on the control connection, with NOBODY so that no data is transferred. Curl
// stops at the first command the server refuses, unless it starts with an asterisk, and Executa
// throws. The result holds every reply line of the operation, so callers pick out theirs by its
// code.
std::vector<std::string> ClienteFtp::Comandos(const std::vector<std::string>& comandos) {
    if (!Conectado()) throw ErroFtp(FalhaFtp::NaoConectado, 0, "Não conectado ao FTP.");
    estado_->Reinicia();
    CURL* h = estado_->curl.h;
    curl_slist* lista = nullptr;
    for (const auto& c : comandos) lista = curl_slist_append(lista, c.c_str());
    LimpaOperacao(h);
    curl_easy_setopt(h, CURLOPT_QUOTE, lista);
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    try {
        Executa(UrlRaiz(), 0);
    } catch (...) {
        // Curl does not copy the list: it must live until the operation ends and be detached from
        // the handle before it is freed.
        curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
        curl_slist_free_all(lista);
        throw;
    }
    curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(lista);
    return estado_->linhas;
}

void ClienteFtp::MudaPasta(const std::string& pasta) {
    const std::string destino = CaminhoAbsoluto(pasta);
    if (!Conectado()) throw ErroFtp(FalhaFtp::NaoConectado, 0, "Não conectado ao FTP.");
    estado_->Reinicia();
    LimpaOperacao(estado_->curl.h);
    curl_easy_setopt(estado_->curl.h, CURLOPT_NOBODY, 1L);
    // Entering the folder is the test that it exists. The current folder changes only afterwards,
    // so a failure leaves the previous one in force.
    Executa(Url(destino, true), 0);
    pastaAtual_ = destino;
}

ListagemFtp ClienteFtp::Lista() {
    if (!Conectado()) throw ErroFtp(FalhaFtp::NaoConectado, 0, "Não conectado ao FTP.");
    estado_->Reinicia();
    CURL* h = estado_->curl.h;
    LimpaOperacao(h);
    if (mlsd_) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "MLSD");
    std::string texto;
    estado_->texto = &texto;
    // The size of a listing is not known beforehand, so the deadline is the one for the largest
    // listing accepted.
    Executa(Url(pastaAtual_, true), static_cast<int64_t>(kMaximoListagem));
    estado_->texto = nullptr;
    return InterpretaListagem(texto, mlsd_, pastaAtual_, Hoje());
}

void ClienteFtp::Baixa(const std::string& remoto, const std::string& local, int64_t tamanho) {
    const std::string caminho = CaminhoAbsoluto(remoto);
    if (!Conectado()) throw ErroFtp(FalhaFtp::NaoConectado, 0, "Não conectado ao FTP.");
    // O_EXCL and O_NOFOLLOW make an existing file or link an error, so nothing is overwritten. It
    // also means that the file removed after a failure below is one created by this call.
    const int fd = open(local.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ErroFtp(FalhaFtp::ArquivoLocal, 0,
                      "Cannot create file \"" + local + "\". " + std::strerror(errno));
    estado_->Reinicia();
    estado_->fdSaida = fd;
    estado_->maximoSaida = tamanho;
    estado_->progresso = &progresso_;
    LimpaOperacao(estado_->curl.h);
    try {
        // Unknown size: no deadline beyond the longest one, the minimum speed still holds.
        Executa(Url(caminho, false), tamanho >= 0 ? tamanho : std::numeric_limits<int64_t>::max());
    } catch (...) {
        close(fd);
        unlink(local.c_str());
        estado_->fdSaida = -1;
        throw;
    }
    estado_->fdSaida = -1;
    // Some file systems report a failed write only at close, so this result also decides whether
    // the download is kept.
    if (close(fd) != 0) {
        const int erro = errno;
        unlink(local.c_str());
        throw ErroFtp(FalhaFtp::ArquivoLocal, 0, "Erro ao gravar \"" + local + "\": " + std::strerror(erro));
    }
}

// Sends the local file from offset to its end, replacing the remote file or appending to it. An
// offset equal to the size is accepted and sends zero bytes.
void ClienteFtp::Transfere(const std::string& local, const std::string& remoto, int64_t offset, bool acrescenta) {
    const std::string caminho = CaminhoAbsoluto(remoto);
    if (caminho == "/") throw ErroFtp(FalhaFtp::Recusado, 0, "Nome de arquivo FTP não informado.");
    if (!Conectado()) throw ErroFtp(FalhaFtp::NaoConectado, 0, "Não conectado ao FTP.");
    const int fd = open(local.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ErroFtp(FalhaFtp::ArquivoLocal, 0, "Não foi possível abrir \"" + local + "\": " + std::strerror(errno));
    // Closes the descriptor on every way out, including the throws below.
    struct Fecha {
        int fd;
        ~Fecha() { close(fd); }
    } fecha{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw ErroFtp(FalhaFtp::ArquivoLocal, 0, "\"" + local + "\" não é um arquivo.");
    if (offset < 0 || offset > st.st_size)
        throw ErroFtp(FalhaFtp::Recusado, 0, "Posição de envio fora do arquivo \"" + local + "\".");
    if (offset > 0 && lseek(fd, offset, SEEK_SET) != offset)
        throw ErroFtp(FalhaFtp::ArquivoLocal, 0, "Não foi possível posicionar \"" + local + "\".");
    estado_->Reinicia();
    estado_->fdEntrada = fd;
    CURL* h = estado_->curl.h;
    LimpaOperacao(h);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_APPEND, acrescenta ? 1L : 0L);
    // What remains to be sent: a file of 1000 bytes with offset 400 announces 600.
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size - offset));
    if (progresso_.inicio) progresso_.inicio(st.st_size - offset);
    // The start was announced above with the real upload size. AoProgredir would announce it again
    // with the download total, so it is marked as done; this has to come after Reinicia, which
    // clears the mark.
    estado_->inicioAvisado = true;
    estado_->progresso = &progresso_;
    try {
        Executa(Url(caminho, false), st.st_size - offset);
    } catch (...) {
        estado_->fdEntrada = -1;
        LimpaOperacao(h);
        throw;
    }
    estado_->fdEntrada = -1;
    LimpaOperacao(h);
}

void ClienteFtp::Envia(const std::string& local, const std::string& remoto) { Transfere(local, remoto, 0, false); }

// The offset skips bytes of the local file only, while the server appends after what it already
// holds. The two match when offset is the remote size, which Tamanho gives.
void ClienteFtp::Acrescenta(const std::string& local, const std::string& remoto, int64_t offset) {
    Transfere(local, remoto, offset, true);
}

int64_t ClienteFtp::Tamanho(const std::string& remoto) {
    std::vector<std::string> linhas;
    try {
        // Binary type first: servers may refuse SIZE in ASCII mode.
        linhas = Comandos({"TYPE I", "SIZE " + CaminhoAbsoluto(remoto)});
    } catch (const ErroFtp& e) {
        // A refusal by the server, with code 400 or above, counts as an unknown size, -1. Other
        // failures, such as a lost connection, still reach the caller.
        if (e.Falha() == FalhaFtp::Resposta) return -1;
        throw;
    }
    int64_t tamanho = -1;
    for (const auto& linha : linhas)
        if (linha.rfind("213 ", 0) == 0) tamanho = std::strtoll(linha.c_str() + 4, nullptr, 10);
    return tamanho;
}

void ClienteFtp::Exclui(const std::string& remoto) { Comandos({"DELE " + CaminhoAbsoluto(remoto)}); }

void ClienteFtp::Renomeia(const std::string& de, const std::string& para) {
    // The server ties RNTO to the RNFR just before it, so both go in one call. If RNFR is refused,
    // RNTO is not sent.
    Comandos({"RNFR " + CaminhoAbsoluto(de), "RNTO " + CaminhoAbsoluto(para)});
}

void ClienteFtp::CriaPasta(const std::string& pasta) { Comandos({"MKD " + CaminhoAbsoluto(pasta)}); }

void ClienteFtp::RemovePasta(const std::string& pasta) { Comandos({"RMD " + CaminhoAbsoluto(pasta)}); }

}  // namespace zel
