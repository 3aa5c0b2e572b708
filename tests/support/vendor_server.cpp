#include "support/vendor_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/process.h"
#include "shared/web_api.h"

extern char** environ;

namespace zel::teste {
namespace fs = std::filesystem;

namespace {

std::string PastaTemporaria(const std::string& prefixo) {
    const char* tmp = std::getenv("TMPDIR");
    std::string modelo = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefixo + "XXXXXX";
    if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp falhou para " + modelo);
    return modelo;
}

void Grava(const std::string& caminho, const std::string& texto) {
    std::ofstream out(caminho, std::ios::binary | std::ios::trunc);
    out << texto;
    if (!out) throw std::runtime_error("Não foi possível gravar " + caminho);
}

std::string Le(const std::string& caminho) {
    std::ifstream in(caminho, std::ios::binary);
    std::ostringstream texto;
    texto << in.rdbuf();
    return texto.str();
}

void Openssl(const std::vector<std::string>& argumentos, const std::string& pasta) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), argumentos.begin(), argumentos.end());
    OpcoesProcesso opcoes;
    opcoes.pastaTrabalho = pasta;
    const ResultadoProcesso r = ExecutaAguardando(argv, opcoes);
    if (!r.iniciado || r.codigoSaida != 0)
        throw std::runtime_error("openssl " + argumentos.at(0) + " falhou: " + r.saida);
}

class PastaCertificados {
public:
    PastaCertificados() : pasta_(PastaTemporaria("zel_ca_")) {
        Grava(pasta_ + "/ca.cnf",
              "[req]\ndistinguished_name = dn\nprompt = no\nx509_extensions = v3_ca\n"
              "[dn]\nCN = Zel Backup Teste CA\n"
              "[v3_ca]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
              "subjectKeyIdentifier = hash\n");
        Grava(pasta_ + "/servidor.cnf",
              "[req]\ndistinguished_name = dn\nprompt = no\n"
              "[dn]\nCN = 127.0.0.1\n"
              "[ext]\nbasicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature,keyEncipherment\n"
              "extendedKeyUsage = serverAuth\nsubjectAltName = IP:127.0.0.1,DNS:localhost\n"
              "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n");
        const std::vector<std::string> chaveEc{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        std::vector<std::string> ca{"req", "-x509", "-config", "ca.cnf", "-keyout", "ca.key", "-out", "ca.pem",
                                    "-days", "3"};
        ca.insert(ca.end(), chaveEc.begin(), chaveEc.end());
        Openssl(ca, pasta_);
        std::vector<std::string> pedido{"req", "-new", "-config", "servidor.cnf", "-keyout", "servidor.key", "-out",
                                        "servidor.csr"};
        pedido.insert(pedido.end(), chaveEc.begin(), chaveEc.end());
        Openssl(pedido, pasta_);
        std::random_device aleatorio;
        Openssl({"x509", "-req", "-in", "servidor.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial",
                 std::to_string(aleatorio() | 1u), "-days", "3", "-extfile", "servidor.cnf", "-extensions", "ext",
                 "-out", "servidor.pem"},
                pasta_);
        certificados_ = {pasta_ + "/ca.pem", pasta_ + "/servidor.pem", pasta_ + "/servidor.key"};
    }
    ~PastaCertificados() {
        std::error_code erro;
        fs::remove_all(pasta_, erro);
    }
    const CertificadosTeste& Certificados() const { return certificados_; }

private:
    std::string pasta_;
    CertificadosTeste certificados_;
};

std::map<std::string, std::string> ConfiguracaoPadrao(const std::string& pasta) {
    const CertificadosTeste& c = Certificados();
    using namespace padrao;
    return {
        {"endereco", "127.0.0.1"},
        {"porta", "0"},
        {"certificado", c.certificado},
        {"chave_privada", c.chave},
        {"banco", pasta + "/zelbackup_api.db3"},
        {"ca_certificados", c.ca},
        {"versao", kVersao},
        {"urlzip", kUrlZip},
        {"url", kUrl},
        {"bucket", kBucket},
        {"region", kRegion},
        {"accesskeyid", kAccessKeyId},
        {"secretaccesskey", kSecretAccessKey},
        {"cota_disponivel", kCotaDisponivel},
        {"cliente.1.email", kEmail},
        {"cliente.1.chave", kChave},
        {"cliente.1.dropbox.1.conta", kDropboxConta1},
        {"cliente.1.dropbox.1.token", kDropboxToken1},
        {"cliente.1.dropbox.2.conta", kDropboxConta2},
        {"cliente.1.dropbox.2.token", kDropboxToken2},
        {"cliente.1.gdrive.1.conta", kGdriveConta},
        {"cliente.1.gdrive.1.token", kGdriveToken},
        {"cliente.1.onedrive.1.conta", kOnedriveConta},
        {"cliente.1.onedrive.1.token", kOnedriveToken},
    };
}

// Reads the first line the service prints ("porta=N"), waiting at most 30 s.
int LePorta(int fd, const std::string& log) {
    std::string linha;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (linha.find('\n') == std::string::npos) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (resta.count() <= 0 || poll(&p, 1, static_cast<int>(resta.count())) <= 0) break;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        linha.append(buf, static_cast<size_t>(n));
    }
    if (linha.rfind("porta=", 0) != 0)
        throw std::runtime_error("zelbackup_api não informou a porta. Saída: " + linha + " Erros: " + Le(log));
    return std::stoi(linha.substr(6));
}

}  // namespace

const CertificadosTeste& Certificados() {
    static const PastaCertificados pasta;
    return pasta.Certificados();
}

ServidorVendedor::ServidorVendedor(const std::map<std::string, std::string>& extras)
    : pasta_(PastaTemporaria("zel_vendor_")) {
    auto valores = ConfiguracaoPadrao(pasta_);
    for (const auto& [chave, valor] : extras) valores[chave] = valor;
    banco_ = valores["banco"];
    std::string texto;
    for (const auto& [chave, valor] : valores) texto += chave + "=" + valor + "\n";
    const std::string conf = pasta_ + "/zelbackup_api.conf";
    const std::string log = pasta_ + "/zelbackup_api.log";
    Grava(conf, texto);
    fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write);

    int canal[2];
    if (pipe2(canal, O_CLOEXEC) != 0) throw std::runtime_error("pipe falhou");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&acoes, canal[1], 1);
    posix_spawn_file_actions_addopen(&acoes, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string programa = std::string(ZEL_PROGRAM_DIR) + "/zelbackup_api";
    std::vector<char*> argv{const_cast<char*>(programa.c_str()), const_cast<char*>(conf.c_str()), nullptr};
    const int rc = posix_spawn(&pid_, programa.c_str(), &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    close(canal[1]);
    if (rc != 0) {
        close(canal[0]);
        pid_ = -1;
        std::error_code erro;
        fs::remove_all(pasta_, erro);
        throw std::runtime_error("Não foi possível iniciar " + programa + ": " + std::strerror(rc));
    }
    const auto desiste = [this] {
        Para();
        std::error_code erro;
        fs::remove_all(pasta_, erro);
    };
    try {
        porta_ = LePorta(canal[0], log);
    } catch (...) {
        close(canal[0]);
        desiste();
        throw;
    }
    close(canal[0]);
    // Ready when a request over TLS gets a reply.
    for (int tentativa = 0;; ++tentativa) {
        const ResultadoPost r =
            PostFormulario(UrlBase() + "apiversao/get", {"id=3", "versao_atual=3.0.0.1"}, {CaminhoCa(), ""});
        if (r.respondeu) break;
        if (tentativa == 100) {
            const std::string erros = Le(log);
            desiste();
            throw std::runtime_error("zelbackup_api não respondeu: " + r.erro + " " + erros);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

ServidorVendedor::~ServidorVendedor() {
    Para();
    std::error_code erro;
    fs::remove_all(pasta_, erro);
}

void ServidorVendedor::Para() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string ServidorVendedor::UrlBase() const { return "https://127.0.0.1:" + std::to_string(porta_) + "/"; }

ResultadoConsulta ServidorVendedor::Linhas(const std::string& tabela) const {
    for (char c : tabela)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            throw std::invalid_argument("Nome de tabela inválido: " + tabela);
    Conexao conexao;
    conexao.Abre(banco_, "");
    return conexao.Consulta("SELECT * FROM " + tabela + " ORDER BY id");
}

Configuracao ServidorVendedor::ConfiguracaoCliente(const std::string& extras) const {
    return Configuracao::DeTexto("urls_api=" + UrlBase() + "\nca_certificados=" + CaminhoCa() +
                                 "\nescala_esperas=0\nsenha_banco=senha-de-teste\n" + extras);
}

int PortaFechada() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
        if (s >= 0) close(s);
        throw std::runtime_error("Não foi possível reservar uma porta.");
    }
    close(s);
    return ntohs(endereco.sin_port);
}

}  // namespace zel::teste
