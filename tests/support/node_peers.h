#pragma once
// Test peers and tools written for Node: the npm packages they need are installed by scripts/install_deps into
// tests/support/node (s3rver, aws4).
#include <map>
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/temp_folder.h"

namespace zel::teste {

// tests/support/node with its node_modules; throws std::runtime_error when the packages are not installed.
std::string PastaNode();
// Runs `node script args...` from that folder and returns its standard output; throws when it fails.
std::string ExecutaNode(const std::string& script, const std::vector<std::string>& argumentos);

// A local S3 service (s3rver) behind an HTTPS front with the test CA that checks every request's SigV4 signature
// with an independent signer and answers 403 to a wrong one. Started in a temporary folder on a free port.
class PeerS3 {
public:
    PeerS3(const std::string& chaveId, const std::string& segredo, const std::string& regiao,
           const std::vector<std::string>& buckets);
    int Porta() const { return porta_; }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(porta_); }
    // The files of the stored objects live here (s3rver's layout).
    const std::string& Pasta() const { return pasta_.Caminho(); }
    // The requests so far: "METHOD /path?query" for accepted ones, "RECUSADO METHOD /path CODE" for refused ones.
    std::vector<std::string> Requisicoes() const;

private:
    PastaTemporaria pasta_;
    ProcessoServidor processo_;
    int porta_ = 0;
};

}  // namespace zel::teste
