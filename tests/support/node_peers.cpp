/*
 * Runs the Node scripts the tests rely on, either to the end for their output or as an S3 peer
 * that stays up behind its object. Both ways go through PastaNode(), which throws when a needed
 * npm package is absent. Failures are thrown as std::runtime_error with the output gathered so
 * far.
 */
#include "support/node_peers.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/process.h"
#include "support/vendor_server.h"

namespace zel::teste {
namespace {

constexpr const char* kNode = "/usr/bin/node";

}  // namespace

// Looks for both package folders on each call. The returned path ends in a slash, so a script name
// can be appended directly.
std::string PastaNode() {
    const std::string pasta = std::string(ZEL_SOURCE_DIR) + "/tests/support/node/";
    struct stat st {};
    if (::stat((pasta + "node_modules/s3rver").c_str(), &st) != 0 || ::stat((pasta + "node_modules/aws4").c_str(), &st) != 0)
        throw std::runtime_error("Pacotes npm dos testes ausentes em " + pasta + ": execute scripts/install_deps");
    return pasta;
}

std::string ExecutaNode(const std::string& script, const std::vector<std::string>& argumentos) {
    std::vector<std::string> argv{kNode, PastaNode() + script};
    argv.insert(argv.end(), argumentos.begin(), argumentos.end());
    OpcoesProcesso opcoes;
    opcoes.capturaErros = false;
    const ResultadoProcesso r = ExecutaAguardando(argv, opcoes);
    if (!r.iniciado || r.codigoSaida != 0) throw std::runtime_error("node " + script + " falhou: " + r.saida);
    return r.saida;
}

PeerS3::PeerS3(const std::string& chaveId, const std::string& segredo, const std::string& regiao,
               const std::vector<std::string>& buckets)
    : pasta_("zel_s3_") {
    std::vector<std::string> argv{kNode,      PastaNode() + "s3_peer.js", "--pasta", pasta_ / "dados",
                                  "--chave",  chaveId,    "--segredo",    segredo,   "--regiao",
                                  regiao,     "--cert",   Certificados().certificado, "--key", Certificados().chave};
    for (const auto& b : buckets) {
        argv.push_back("--bucket");
        argv.push_back(b);
    }
    porta_ = processo_.Inicia(argv, pasta_ / "peer.log");
    // Port 0 stands for a failed start; the log's text goes into the exception, so the reason
    // reaches the test's output.
    if (porta_ == 0) {
        std::ifstream log(pasta_ / "peer.log");
        std::ostringstream texto;
        texto << log.rdbuf();
        throw std::runtime_error("O peer S3 não iniciou: " + processo_.Saida() + texto.str());
    }
}

// Reads the log from its start on each call, so earlier lines are returned again; a log that
// cannot be opened gives an empty list.
std::vector<std::string> PeerS3::Requisicoes() const {
    std::vector<std::string> linhas;
    std::ifstream log(pasta_ / "peer.log");
    std::string linha;
    while (std::getline(log, linha))
        if (!linha.empty()) linhas.push_back(linha);
    return linhas;
}

}  // namespace zel::teste
