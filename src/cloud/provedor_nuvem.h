#pragma once
// One cloud account reached through its provider (Dropbox, Google Drive, OneDrive, Amazon S3, the vendor's own
// cloud): folder listing, account check, sending and removing a file. A provider is made for one account by a
// factory (FabricaNuvem) from the destination's kind. Every call blocks until the service has answered: call it on
// a worker, never on a window's thread; one provider serves one thread at a time and touches no widget.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/seams.h"
#include "shared/cliente_https.h"
#include "shared/settings.h"
#include "shared/task_model.h"

namespace zel {

// The exports of libAmazonS3.so a provider calls (UTF-16 arguments: key id, secret, region, bucket, folder, local
// path or object name); the result is a JSON object with "success" and "error".
struct FuncoesS3 {
    using Funcao = const char16_t* (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                       const char16_t*, const char16_t*);
    using Lista = const char16_t* (*)(const char16_t*, const char16_t*, const char16_t*);
    using Progresso = void (*)(void* dados, int64_t valor);
    using DefineProgresso = void (*)(Progresso inicio, Progresso andamento, void* dados);
    Funcao envia = nullptr;        // AmazonS3UploadMultipart
    Funcao remove = nullptr;       // AmazonS3Delete
    Lista listaBuckets = nullptr;  // AmazonS3ListBuckets: names joined by ",", or the error text
    // AmazonS3DefineProgresso: the calling thread's uploads report to these (null: no progress is reported).
    DefineProgresso defineProgresso = nullptr;
};
// The exports of the library linked into the program.
const FuncoesS3& FuncoesS3Ligadas();

// The credentials of an S3 bucket.
struct ContaS3 {
    std::string chaveId;
    std::string segredo;
    std::string regiao;
    std::string bucket;
};

// The account a provider works for, as stored on this computer (the own cloud has none: its bucket comes from the
// vendor service at the send).
struct ContaNuvem {
    int id = 0;
    std::string nome;   // the account's e-mail or name, as the rows and the site name it
    std::string token;  // the stored token (Dropbox, Google Drive, OneDrive)
    ContaS3 s3;         // Amazon S3
    // Stores a token a provider's exchange handed back in place of the stored one (may be empty).
    std::function<void(const std::string& novoToken)> aoRenovarToken;
};

// The progress of a send, as the runner's item bar shows it: the requests that carry the file's bytes report
// through http, and a chunked upload (OneDrive) gives its chunk counters to partes, (0, 0) before and after it.
// Both run on the sending thread; empty: nothing reported.
struct ProgressoEnvio {
    ProgressoTransferencia http;
    std::function<void(int parteAtual, int totalPartes)> partes;
};

// What every provider needs around it. The waits and the settings must outlive the provider.
struct AmbienteNuvem {
    const AjustesInstalacao& ajustes;  // service addresses, CA bundle, limits, the vendor service
    Espera& espera;                    // the pauses between tries
    std::string pastaPrograma;         // with a trailing "/": where the cloud transfer program is
    // Called now and then while a child program runs (the runner pumps its window's messages); may be empty.
    std::function<void()> aoAguardar;
    const FuncoesS3* s3 = nullptr;     // null: those of the linked library
    ProgressoEnvio progresso{};        // of Envia (OneDrive, Amazon S3, own cloud)
};

// One folder of a listing.
struct PastaNuvem {
    std::string nome;  // its own name (the last segment)
    // What names it for the provider: ListaPastas of it lists inside it, and a destination stores it.
    // Dropbox: its lower-case path ("/a/b"); Google Drive and OneDrive: the item id; Amazon S3: "/name/".
    std::string referencia;
};

struct ListagemPastas {
    bool ok = false;
    bool naoEncontrada = false;  // the parent folder does not exist (erro says so too)
    bool semPrograma = false;    // the cloud transfer program is not in the program folder (Google Drive)
    bool semMotivo = false;      // the service gave no reason: erro holds its whole reply
    std::string erro;            // why it failed, one line from the service, never a token
    std::vector<PastaNuvem> pastas;  // every page of the listing, in the service's order; files never listed
};

// Why an operation failed, for the caller's own lines.
enum class FalhaNuvem {
    Nenhuma,
    Conta,       // the account could not be reached or checked (token refused, own cloud without a bucket)
    SemConexao,  // the service did not answer after its tries
    SemEspaco,   // the account has less free space than the file needs
    Operacao,    // the service refused or broke off the operation
};

struct ResultadoNuvem {
    bool ok = false;
    FalhaNuvem falha = FalhaNuvem::Nenhuma;
    std::string erro;  // why it failed, one line
    // VerificaConta: the account's name (e-mail) when the service gives it; Envia: the copy's id (Google Drive).
    std::string info;
};

// One copy kept at a provider: the folder it was sent to, its file name and, for Google Drive, its file id.
struct CopiaNuvem {
    std::string pasta;
    std::string nome;
    std::string id;
};

enum class RemocaoNuvem {
    Removida,
    Ausente,  // not there (already gone, or nothing the provider could delete)
    Falhou,
};

class ProvedorNuvem {
public:
    virtual ~ProvedorNuvem() = default;

    virtual Nuvem Tipo() const = 0;
    // The folders directly inside the parent (a PastaNuvem::referencia; empty = the root), every page followed.
    virtual ListagemPastas ListaPastas(const std::string& pai) = 0;
    // Reaches the account with its stored credentials (exchanging the token when the service asks for it).
    virtual ResultadoNuvem VerificaConta() = 0;
    // Sends the local file into the folder (as a destination stores it) under its own file name. Afterwards the
    // whole file is there, or ok is false.
    virtual ResultadoNuvem Envia(const std::string& arquivo, const std::string& pasta) = 0;
    // Removes one copy; erro says why when it Falhou.
    virtual RemocaoNuvem Remove(const CopiaNuvem& copia, std::string& erro) = 0;
};

// Makes the provider of a kind for one account. The runner's cloud phase and the configuration program take
// their providers from one of these; tests hand in their own.
using FabricaNuvem =
    std::function<std::unique_ptr<ProvedorNuvem>(Nuvem, const ContaNuvem&, const AmbienteNuvem&)>;
// The real providers.
const FabricaNuvem& FabricaNuvemPadrao();
// The fabric given, or the real one when it is null.
inline const FabricaNuvem& FabricaOuPadrao(const FabricaNuvem* fabrica) {
    return fabrica ? *fabrica : FabricaNuvemPadrao();
}

// The kind of a stored id_nuvem; empty for a value that names none.
std::optional<Nuvem> NuvemDoId(int idNuvem);
// The id_nuvem a destination of that kind stores.
int IdDaNuvem(Nuvem nuvem);

}  // namespace zel
