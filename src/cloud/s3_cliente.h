#pragma once
// Amazon S3 over the HTTPS client, every request signed with our SigV4 signer.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/sigv4.h"
#include "shared/cliente_https.h"
#include "shared/limites_remotos.h"

namespace zel::nuvem {

class ErroS3 : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OpcoesS3 {
    std::string urlBase;         // empty: https://s3.<region>.amazonaws.com, virtual-hosted buckets; else path-style
    std::string caCertificados;  // empty: the system's roots
    double escalaEsperas = 1;    // factor on the waits between retries
    LimitesRemotos limites;      // of every request; a reply past the cap is a failure
    // Reports every request that sends the file's bytes (the whole object, or each part); null: none.
    const ProgressoTransferencia* progresso = nullptr;
};

// The region code a caller's region text stands for ("EU" is eu-west-1; empty is us-east-1).
std::string RegiaoS3(const std::string& regiao);
// The object key of a folder and a file name: folder + name, leading "/" removed, so "/PC/" + "a.rar" and
// "/" + "PC/a.rar" name the same object.
std::string ChaveObjeto(const std::string& pasta, const std::string& nome);

struct EnderecoS3 {
    std::string host;     // as sent in the Host header
    std::string caminho;  // percent-encoded path
};
// Where a request for a bucket and key goes: without urlBase, https://s3.<regiao>.amazonaws.com with the bucket in
// the host name (path-style for a bucket name that cannot be a host label); with it, <urlBase>/<bucket>/<key>.
// Throws ErroS3 when urlBase is not https.
EnderecoS3 EnderecoObjeto(const std::string& urlBase, const std::string& regiao, const std::string& bucket,
                          const std::string& chave);

class ClienteS3 {
public:
    // Part size of multipart uploads; files up to this size go up in one request.
    static constexpr int64_t kTamanhoParte = 8 * 1024 * 1024;

    ClienteS3(std::string chaveId, std::string segredo, const std::string& regiao, OpcoesS3 opcoes);

    // All ErroS3 on failure, with the service's code and message or the connection's error.
    std::vector<std::string> ListaBuckets();
    // The first-level folders ("name/") of a bucket.
    std::vector<std::string> ListaPastas(const std::string& bucket);
    // Done only with the reply the protocol defines: an ETag for a whole object or a part, a completion result
    // naming the object's ETag for a multipart upload.
    void Envia(const std::string& bucket, const std::string& chave, const std::string& caminhoLocal);
    void Remove(const std::string& bucket, const std::string& chave);

    struct Resposta {
        long status = 0;
        std::string corpo;
        std::string etag;
    };

private:
    Resposta Executa(const std::string& metodo, const std::string& bucket, const std::string& chave,
                     const ParesTexto& consulta, const std::string& corpo, const std::string& tipoConteudo = "");
    Resposta ExecutaUmaVez(const std::string& metodo, const std::string& bucket, const std::string& chave,
                           const ParesTexto& consulta, const std::string& corpo, const std::string& tipoConteudo);
    void EnviaPartes(const std::string& bucket, const std::string& chave, const std::string& caminhoLocal,
                     int64_t tamanho);

    CredenciaisAws credenciais_;
    OpcoesS3 opcoes_;
};

}  // namespace zel::nuvem
