#pragma once
// Cloud destinations of a run: each wraps the provider of its kind (cloud/provedor_nuvem.h) with the run log's
// lines and the kept-copy rules of its kind.
#include <memory>
#include <string>
#include <vector>

#include "cloud/provedor_nuvem.h"
#include "shared/task_model.h"
#include "task_runner/destino.h"

namespace zel {

// The destination of a cloud row, its provider taken from the run's factory; null for a kind this runner does
// not know.
std::unique_ptr<Destino> DestinoNuvem(ContextoExecucao& contexto, const DadosTarefa& dados,
                                      const LinhaDestinoNuvem& linha);
// A provider's removal as the kept-copy rules read it.
Destino::Remocao ParaRemocao(RemocaoNuvem remocao);

// An Amazon S3 row or the own cloud, whose credentials come from cloud/getbucket at the send.
class DestinoS3 : public Destino {
public:
    DestinoS3(const LinhaDestinoNuvem& linha, std::unique_ptr<ProvedorNuvem> provedor);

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
    bool NuvemPropria() const { return provedor_->Tipo() == Nuvem::ZelBackupCloud; }

    LinhaDestinoNuvem linha_;
    std::unique_ptr<ProvedorNuvem> provedor_;
    std::string computador_;  // the own cloud's folder: this computer's name
    std::string erroRemocao_;
};

// A Dropbox row: account and space checks, then the upload; removals with the account checked at the send.
class DestinoDropbox : public Destino {
public:
    DestinoDropbox(const LinhaDestinoNuvem& linha, std::unique_ptr<ProvedorNuvem> provedor)
        : linha_(linha), provedor_(std::move(provedor)) {}

    ChaveDestino Chave() const override;
    std::string NomeLog() const override;
    std::string CopiaLog(const std::string& nome) const override { return linha_.destino + nome; }
    bool Envia(ContextoExecucao& contexto, const std::string& arquivo) override;
    Remocao Remove(const std::string& nome) override;
    std::string LinhaRemovida(const std::string& nome) const override;
    std::string LinhaNaoRemovida(const std::string& nome) const override;
    std::string LinhaCicloRemovido(const std::string& nome) const override;
    // A copy found missing, or a path that is empty or a folder: its record goes, with the check's error when
    // it gave one. Earlier cycles' archives that stay cost no error.
    std::string LinhaAusente(const std::string& nome) const override;
    std::string LinhaCicloNaoRemovido(const std::string& nome) const override;
    bool CicloNaoRemovidoEErro() const override { return false; }
    std::string LinhaCicloAusente(const std::string& nome) const override;

private:
    LinhaDestinoNuvem linha_;
    std::unique_ptr<ProvedorNuvem> provedor_;
    std::string erroRemocao_;
};

// A Google Drive row: the copy's file id is kept in its row for the later delete; a row without one is left alone.
class DestinoGoogleDrive : public Destino {
public:
    DestinoGoogleDrive(const LinhaDestinoNuvem& linha, const std::vector<LinhaTarefaArquivo>& copias,
                       std::unique_ptr<ProvedorNuvem> provedor)
        : linha_(linha), copias_(copias), provedor_(std::move(provedor)) {}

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
    std::unique_ptr<ProvedorNuvem> provedor_;
    std::string idCopia_;
    std::string erroRemocao_;
};

// A OneDrive row: Graph upload session, deletes by path.
class DestinoOneDrive : public Destino {
public:
    DestinoOneDrive(const LinhaDestinoNuvem& linha, std::unique_ptr<ProvedorNuvem> provedor)
        : linha_(linha), provedor_(std::move(provedor)) {}

    ChaveDestino Chave() const override;
    std::string NomeLog() const override { return linha_.onedrive_conta + linha_.destino; }
    std::string CopiaLog(const std::string& nome) const override { return nome; }
    bool Envia(ContextoExecucao& contexto, const std::string& arquivo) override;
    Remocao Remove(const std::string& nome) override;
    std::string LinhaRemovida(const std::string& nome) const override;
    std::string LinhaNaoRemovida(const std::string& nome) const override;
    // OneDrive removes no archives of earlier cycles.
    bool RemoveCiclosAnteriores() const override { return false; }

private:
    LinhaDestinoNuvem linha_;
    std::unique_ptr<ProvedorNuvem> provedor_;
    std::string erroRemocao_;
};

}  // namespace zel
