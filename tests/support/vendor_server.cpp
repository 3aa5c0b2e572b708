/*
 * Runs the vendor service as a child process with generated certificates and settings. The first
 * use of Certificados creates a CA and a server certificate with openssl, and later servers in the
 * process share them. Each ServidorVendedor merges its settings, writes them to its own folder,
 * starts the program, learns its port and polls over HTTPS until a reply comes. After that, Linhas
 * reads the service's data file directly, and ConfiguracaoCliente builds settings that lead a
 * client to this instance.
 */
#include "support/vendor_server.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/process.h"
#include "shared/web_api.h"
#include "support/test_files.h"
#include "support/installation.h"

namespace zel::teste {
namespace fs = std::filesystem;

namespace {

// Runs openssl with pasta as working folder, so the arguments can name files without a path. The
// first argument, the subcommand, is required because the error message quotes it.
void Openssl(const std::vector<std::string>& argumentos, const std::string& pasta) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), argumentos.begin(), argumentos.end());
    OpcoesProcesso opcoes;
    opcoes.pastaTrabalho = pasta;
    const ResultadoProcesso r = ExecutaAguardando(argv, opcoes);
    if (!r.iniciado || r.codigoSaida != 0)
        throw std::runtime_error("openssl " + argumentos.at(0) + " falhou: " + r.saida);
}

// Keeps the generated files on disk for as long as the object lives; the paths it hands out point
// into its temporary folder.
class PastaCertificados {
public:
    PastaCertificados() : pasta_("zel_ca_") {
        const std::string& pasta = pasta_.Caminho();
        EscreveArquivo(pasta + "ca.cnf",
              "[req]\ndistinguished_name = dn\nprompt = no\nx509_extensions = v3_ca\n"
              "[dn]\nCN = Zel Backup Teste CA\n"
              "[v3_ca]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
              "subjectKeyIdentifier = hash\n");
        // The ext section is not named under req, so it does not enter the request; the signing
        // step applies it with -extfile and -extensions. Clients match the address against
        // subjectAltName, which is why both the IP and localhost stand there.
        EscreveArquivo(pasta + "servidor.cnf",
              "[req]\ndistinguished_name = dn\nprompt = no\n"
              "[dn]\nCN = 127.0.0.1\n"
              "[ext]\nbasicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature,keyEncipherment\n"
              "extendedKeyUsage = serverAuth\nsubjectAltName = IP:127.0.0.1,DNS:localhost\n"
              "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n");
        // Both keys use the same P-256 options. -nodes leaves them without a passphrase, since
        // nobody is there to type one.
        const std::vector<std::string> chaveEc{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        std::vector<std::string> ca{"req", "-x509", "-config", "ca.cnf", "-keyout", "ca.key", "-out", "ca.pem",
                                    "-days", "3"};
        ca.insert(ca.end(), chaveEc.begin(), chaveEc.end());
        // The CA must exist before the signing step below, which reads ca.pem and ca.key.
        Openssl(ca, pasta);
        std::vector<std::string> pedido{"req", "-new", "-config", "servidor.cnf", "-keyout", "servidor.key", "-out",
                                        "servidor.csr"};
        pedido.insert(pedido.end(), chaveEc.begin(), chaveEc.end());
        Openssl(pedido, pasta);
        std::random_device aleatorio;
        // Setting the lowest bit keeps the serial from being zero: 0 becomes 1 and 6 becomes 7. A
        // random serial makes it unlikely that certificates from different test processes share
        // one.
        Openssl({"x509", "-req", "-in", "servidor.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial",
                 std::to_string(aleatorio() | 1u), "-days", "3", "-extfile", "servidor.cnf", "-extensions", "ext",
                 "-out", "servidor.pem"},
                pasta);
        // Absolute paths, because the service and the clients do not run in this folder.
        certificados_ = {pasta + "ca.pem", pasta + "servidor.pem", pasta + "servidor.key"};
    }
    const CertificadosTeste& Certificados() const { return certificados_; }

private:
    PastaTemporaria pasta_;
    CertificadosTeste certificados_;
};

std::map<std::string, std::string> ConfiguracaoPadrao(const std::string& pasta) {
    // The first call in the process generates the certificates here, before any service is
    // started.
    const CertificadosTeste& c = Certificados();
    using namespace padrao;
    return {
        {"endereco", "127.0.0.1"},
        {"porta", "0"},
        {"certificado", c.certificado},
        {"chave_privada", c.chave},
        {"banco", pasta + "zelbackup_api.db3"},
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

}  // namespace

const CertificadosTeste& Certificados() {
    // Built on the first call and kept until the process exits, when the folder is deleted. If the
    // constructor throws, the next call tries again.
    static const PastaCertificados pasta;
    return pasta.Certificados();
}

ServidorVendedor::ServidorVendedor(const std::map<std::string, std::string>& extras) : pasta_("zel_vendor_") {
    auto valores = ConfiguracaoPadrao(pasta_.Caminho());
    // An entry in extras replaces the default with the same key or adds a new one, such as a
    // second client.
    for (const auto& [chave, valor] : extras) valores[chave] = valor;
    // Read after the merge, so Linhas opens the right file even when a test overrides banco.
    banco_ = valores["banco"];
    std::string texto;
    for (const auto& [chave, valor] : valores) texto += chave + "=" + valor + "\n";
    const std::string conf = pasta_ / "zelbackup_api.conf";
    const std::string log = pasta_ / "zelbackup_api.log";
    EscreveArquivo(conf, texto);
    // The file holds keys and tokens, so group and others get no access.
    fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write);

    // The settings carry porta=0, so the real port is known only from what the started process
    // reports.
    porta_ = processo_.Inicia({std::string(ZEL_PROGRAM_DIR) + "/zelbackup_api", conf}, log);
    if (porta_ <= 0)
        throw std::runtime_error("zelbackup_api não informou a porta. Saída: " + processo_.Saida() +
                                 " Erros: " + LeArquivo(log));
    // Ready when a request over TLS gets a reply.
    for (int tentativa = 0;; ++tentativa) {
        // Any reply counts as ready, whatever it says; only the lack of one leads to another try.
        const ResultadoPost r =
            PostFormulario(UrlBase() + "apiversao/get", {"id=3", "versao_atual=3.0.0.1"}, {CaminhoCa(), "", {}});
        if (r.respondeu) break;
        // Tries run from 0 to 100, with 100 pauses of 100 ms between them: about 10 seconds plus
        // the time the requests take.
        if (tentativa == 100)
            throw std::runtime_error("zelbackup_api não respondeu: " + r.erro + " " + LeArquivo(log));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

ServidorVendedor::~ServidorVendedor() = default;

void ServidorVendedor::Para() { processo_.Para(); }

std::string ServidorVendedor::UrlBase() const { return "https://127.0.0.1:" + std::to_string(porta_) + "/"; }

ResultadoConsulta ServidorVendedor::Linhas(const std::string& tabela) const {
    // A table name cannot be bound as an SQL parameter, so it is joined to the text and limited to
    // letters, digits and underscores: tarefas_sync passes, while a name with a space or a
    // semicolon throws.
    for (char c : tabela)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            throw std::invalid_argument("Nome de tabela inválido: " + tabela);
    Conexao conexao;
    conexao.Abre(banco_, "");
    return conexao.Consulta("SELECT * FROM " + tabela + " ORDER BY id");
}

Configuracao ServidorVendedor::ConfiguracaoCliente(const std::string& extras) const {
    return Configuracao::DeTexto("urls_api=" + UrlBase() + "\nca_certificados=" + CaminhoCa() +
                                 "\nescala_esperas=0\nsenha_banco=" + kSenhaTeste + "\n" + extras);
}

}  // namespace zel::teste
