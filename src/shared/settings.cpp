/*
 * Reads the installation's key=value file into a map and hands out typed, checked values. Text
 * goes from the file through DeTexto into the map without judgement; the checks run later, in the
 * getter of each value, so a bad number or address surfaces only when it is asked for. Ajustes
 * calls those getters together, which lets a program fail at start-up rather than in the middle of
 * its work. When the file is missing, CarregaOuCria writes one with a random database password and
 * then loads it by the normal path.
 */
#include "shared/settings.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/acesso_grupo.h"
#include "platform/system.h"
#include "shared/caminhos.h"

namespace zel {
namespace {

constexpr const char* kUrlsPadrao = "https://www.zelbackup.com.br/api/,https://zelbackup.com.br/api/";
constexpr const char* kUserAgentPadrao =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36";

// Also strips "\r", so files with Windows line ends read the same.
std::string Apara(const std::string& s) {
    const auto inicio = s.find_first_not_of(" \t\r\n");
    if (inicio == std::string::npos) return "";
    const auto fim = s.find_last_not_of(" \t\r\n");
    return s.substr(inicio, fim - inicio + 1);
}

// 24 random bytes become 48 hex digits. That alphabet has no blank, "=" or "#", so the password
// survives the parsing in DeTexto unchanged.
std::string SenhaAleatoria() {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw ErroConfiguracao("Falha ao gerar a senha do banco de dados.");
    static const char* hex = "0123456789abcdef";
    std::string senha;
    for (unsigned char b : bytes) {
        senha += hex[b >> 4];
        senha += hex[b & 15];
    }
    return senha;
}

// Creates the file only when it does not exist and never overwrites one, since the password in it
// is what opens the databases.
void CriaArquivo(const std::string& caminho) {
    const std::string texto = std::string("senha_banco=") + SenhaAleatoria() + "\n" + "urls_api=" + kUrlsPadrao +
                              "\n" + "escala_esperas=1\n";
    // O_EXCL makes the existence test and the creation one step, so two programs starting together
    // cannot both write a password.
    const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kModoArquivoCompartilhado);
    if (fd < 0) {
        // Another process created the file first: its password stands, and the caller goes on to
        // load that file.
        if (errno == EEXIST) return;
        throw ErroConfiguracao("Não foi possível criar o arquivo de configuração " + caminho);
    }
    // Root and the system's group only: its members' programs open the databases with it.
    CompartilhaComGrupo(fd);
    // A short write counts as failure too. The partial file is then removed, or the next start
    // would find it and not create a full one.
    const bool ok = ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size());
    ::close(fd);
    if (!ok) {
        ::unlink(caminho.c_str());
        throw ErroConfiguracao("Não foi possível gravar o arquivo de configuração " + caminho);
    }
}

// A cloud API address: the default when the key is absent or empty, else https only, without a trailing "/".
std::string EnderecoNuvem(const Configuracao& c, const std::string& chave, const std::string& padrao) {
    std::string url = Apara(c.Valor(chave));
    if (url.empty()) return padrao;
    if (url.rfind("https://", 0) != 0)
        throw ErroConfiguracao("Endereço recusado em " + chave + " (somente https é aceito): " + url);
    while (url.back() == '/') url.pop_back();
    return url;
}

// A whole number above 0; the default when the key is absent or empty.
int64_t Positivo(const Configuracao& c, const std::string& chave, int64_t padrao) {
    const std::string texto = Apara(c.Valor(chave));
    if (texto.empty()) return padrao;
    try {
        size_t usados = 0;
        const long long valor = std::stoll(texto, &usados);
        // Requires the whole text to be consumed: "30" passes, "30s" stops after 2 of 3 characters
        // and is refused. Text without digits or too large makes stoll throw, and both routes end
        // at the error below.
        if (usados == texto.size() && valor > 0) return valor;
    } catch (const std::exception&) {
    }
    throw ErroConfiguracao("Valor inválido para " + chave + ": " + texto);
}

}  // namespace

// Splits at the first "=", so a value may itself contain "=". Lines without one are ignored, "#"
// starts a comment only at the beginning of a line, and the last of repeated keys wins.
Configuracao Configuracao::DeTexto(const std::string& texto) {
    Configuracao c;
    std::istringstream in(texto);
    std::string linha;
    while (std::getline(in, linha)) {
        linha = Apara(linha);
        if (linha.empty() || linha[0] == '#') continue;
        const auto igual = linha.find('=');
        if (igual == std::string::npos) continue;
        c.valores_[Apara(linha.substr(0, igual))] = Apara(linha.substr(igual + 1));
    }
    return c;
}

Configuracao Configuracao::Carrega(const std::string& pasta) {
    const std::string caminho = ComBarra(pasta) + kNomeArquivo;
    std::ifstream in(caminho, std::ios::binary);
    if (!in) throw ErroConfiguracao("Arquivo de configuração não encontrado ou sem permissão de leitura: " + caminho);
    std::ostringstream texto;
    texto << in.rdbuf();
    // Without this test a read error halfway would pass for a shorter file with keys missing.
    if (in.bad()) throw ErroConfiguracao("Erro ao ler o arquivo de configuração: " + caminho);
    return DeTexto(texto.str());
}

// stat can also fail for a file that exists, for example for lack of permission. Creation then
// changes nothing, and Carrega reports the problem.
Configuracao Configuracao::CarregaOuCria(const std::string& pasta) {
    const std::string caminho = ComBarra(pasta);
    struct stat st {};
    if (::stat((caminho + kNomeArquivo).c_str(), &st) != 0) CriaArquivo(caminho + kNomeArquivo);
    return Carrega(pasta);
}

// The default stands in for an absent key only. A key written with nothing after "=" returns empty
// text, which UrlsApi and EscalaEsperas refuse but Nuvem and Limites treat as absent.
std::string Configuracao::Valor(const std::string& chave, const std::string& padrao) const {
    const auto it = valores_.find(chave);
    return it == valores_.end() ? padrao : it->second;
}

std::string Configuracao::SenhaBanco() const {
    const std::string senha = Valor("senha_banco");
    if (senha.empty()) throw ErroConfiguracao("A configuração não define senha_banco.");
    return senha;
}

std::vector<std::string> Configuracao::UrlsApi() const {
    std::vector<std::string> urls;
    std::istringstream in(Valor("urls_api", kUrlsPadrao));
    std::string url;
    while (std::getline(in, url, ',')) {
        url = Apara(url);
        if (url.empty()) continue;
        if (url.rfind("https://", 0) != 0)
            throw ErroConfiguracao("Endereço recusado em urls_api (somente https é aceito): " + url);
        if (url.back() != '/') url += '/';
        urls.push_back(url);
    }
    if (urls.empty()) throw ErroConfiguracao("A configuração não define nenhum endereço em urls_api.");
    return urls;
}

std::string Configuracao::CaCertificados() const { return Valor("ca_certificados"); }
std::string Configuracao::EditorChavePublica() const { return Valor("editor_chave_publica"); }
std::string Configuracao::UserAgent() const { return Valor("user_agent", kUserAgentPadrao); }
std::string Configuracao::SiteFornecedor() const { return Valor("site_fornecedor", "https://www.zelbackup.com.br"); }

// 0 is accepted, negative numbers are not, and trailing characters are refused as in Positivo.
double Configuracao::EscalaEsperas() const {
    const std::string texto = Valor("escala_esperas", "1");
    try {
        size_t usados = 0;
        const double escala = std::stod(texto, &usados);
        if (usados == texto.size() && escala >= 0) return escala;
    } catch (const std::exception&) {
    }
    throw ErroConfiguracao("Valor inválido para escala_esperas: " + texto);
}

// The defaults come from a freshly built EnderecosNuvem, so they are defined once, in the struct.
// For url_s3 the default is empty, which selects the public endpoints.
EnderecosNuvem Configuracao::Nuvem() const {
    const EnderecosNuvem padrao;
    EnderecosNuvem e;
    e.s3 = EnderecoNuvem(*this, "url_s3", padrao.s3);
    e.dropboxApi = EnderecoNuvem(*this, "url_dropbox_api", padrao.dropboxApi);
    e.dropboxContent = EnderecoNuvem(*this, "url_dropbox_content", padrao.dropboxContent);
    e.graph = EnderecoNuvem(*this, "url_graph", padrao.graph);
    e.google = EnderecoNuvem(*this, "url_google", padrao.google);
    return e;
}

LimitesRemotos Configuracao::Limites() const {
    const LimitesRemotos padrao;
    LimitesRemotos l;
    l.velocidadeMinima = Positivo(*this, "velocidade_minima", padrao.velocidadeMinima);
    l.tempoVelocidadeMinimaS = Positivo(*this, "tempo_velocidade_minima", padrao.tempoVelocidadeMinimaS);
    l.prazoOperacaoS = Positivo(*this, "prazo_operacao", padrao.prazoOperacaoS);
    l.maximoResposta = Positivo(*this, "limite_resposta", padrao.maximoResposta);
    return l;
}

AjustesInstalacao Configuracao::Ajustes() const {
    AjustesInstalacao a;
    a.urlsApi = UrlsApi();
    a.caCertificados = CaCertificados();
    a.userAgent = UserAgent();
    a.siteFornecedor = SiteFornecedor();
    a.editorChavePublica = EditorChavePublica();
    a.escalaEsperas = EscalaEsperas();
    a.nuvem = Nuvem();
    a.limites = Limites();
    return a;
}

}  // namespace zel
