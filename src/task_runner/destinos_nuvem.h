#pragma once
// Cloud destinations of a run: Amazon S3 and the vendor's own cloud, both through libAmazonS3.so.
#include <cstdint>
#include <string>
#include <vector>

#include "shared/task_model.h"
#include "task_runner/destino.h"

namespace zel {

// The two exports of libAmazonS3.so the runner calls (UTF-16 arguments: key id, secret, region, bucket, folder,
// local path or object name); the result is a JSON object with "success" and "error".
struct FuncoesS3 {
    using Funcao = const char16_t* (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                       const char16_t*, const char16_t*);
    Funcao envia = nullptr;   // AmazonS3UploadMultipart
    Funcao remove = nullptr;  // AmazonS3Delete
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

// An Amazon S3 row (id_nuvem 2) or the own cloud (4), whose credentials come from cloud/getbucket at the send.
class DestinoS3 : public Destino {
public:
    DestinoS3(const LinhaDestinoNuvem& linha, const FuncoesS3& funcoes);

    ChaveDestino Chave() const override;
    std::string NomeLog() const override;
    std::string CopiaLog(const std::string& nome) const override;
    bool Envia(ContextoExecucao& contexto, const std::string& arquivo) override;
    Remocao Remove(const std::string& nome) override;
    std::string LinhaRemovida(const std::string& nome) const override;
    std::string LinhaNaoRemovida(const std::string& nome) const override;
    std::string LinhaCicloRemovido(const std::string& nome) const override;
    std::string NomeCopia(const std::string& nomeArquivo) const override;

private:
    bool NuvemPropria() const { return linha_.id_nuvem == 4; }
    // Asks the vendor service for the own cloud's bucket; false (with its lines) when the row cannot go on.
    bool ObtemConta(ContextoExecucao& contexto, const std::string& arquivo);

    LinhaDestinoNuvem linha_;
    const FuncoesS3& funcoes_;
    ContaS3 conta_;
    std::string computador_;  // the own cloud's folder: this computer's name
    std::string erroRemocao_;
};

// A Dropbox row (id_nuvem 0): account and space checks through the Dropbox API, the upload through the cloud
// transfer program, removals with the access token checked at the send.
class DestinoDropbox : public Destino {
public:
    explicit DestinoDropbox(const LinhaDestinoNuvem& linha) : linha_(linha) {}

    ChaveDestino Chave() const override;
    std::string NomeLog() const override;
    std::string CopiaLog(const std::string& nome) const override { return linha_.destino + nome; }
    bool Envia(ContextoExecucao& contexto, const std::string& arquivo) override;
    Remocao Remove(const std::string& nome) override;
    std::string LinhaRemovida(const std::string& nome) const override;
    std::string LinhaNaoRemovida(const std::string& nome) const override;
    std::string LinhaCicloRemovido(const std::string& nome) const override;

private:
    LinhaDestinoNuvem linha_;
    const AjustesInstalacao* ajustes_ = nullptr;
    std::string acesso_;  // the access token that passed the account check
    std::string erroRemocao_;
};

// A Google Drive row (id_nuvem 1): upload and delete through the cloud transfer program; the copy's file id is
// kept in its row for the later delete.
class DestinoGoogleDrive : public Destino {
public:
    DestinoGoogleDrive(const LinhaDestinoNuvem& linha, const std::vector<LinhaTarefaArquivo>& copias)
        : linha_(linha), copias_(copias) {}

    ChaveDestino Chave() const override;
    std::string NomeLog() const override;
    std::string CopiaLog(const std::string& nome) const override { return nome; }
    bool Envia(ContextoExecucao& contexto, const std::string& arquivo) override;
    Remocao Remove(const std::string& nome) override;
    std::string LinhaRemovida(const std::string& nome) const override;
    std::string LinhaNaoRemovida(const std::string& nome) const override;
    std::string IdCopia() const override { return idCopia_; }
    // Google Drive removes no archives of earlier cycles.
    bool RemoveCiclosAnteriores() const override { return false; }

private:
    LinhaDestinoNuvem linha_;
    const std::vector<LinhaTarefaArquivo>& copias_;
    const ContextoExecucao* contexto_ = nullptr;
    std::string idCopia_;
    std::string erroRemocao_;
};

// Free space of the Dropbox account in bytes (allocation.allocated - used): up to 10 tries, waiting 10 s before
// the 3rd to the 10th; -1 when every try failed.
int64_t DropboxObtemEspacoDisponivel(ContextoExecucao& contexto, const std::string& token);
// The Dropbox path exists as a file larger than 0 bytes; erro says why not when the check failed.
bool DropboxFileExists(const AjustesInstalacao& ajustes, const std::string& caminho, const std::string& token,
                       std::string& erro);

}  // namespace zel
