#pragma once
// Fixture of the cloud runner tests: the cycle tests' program folder and clock, with libAmazonS3.so copied into it
// and pointed at one S3 peer (shared by the test program) that checks every signature; tasks with a local
// destination (which keeps the run's archive for the checks) and cloud rows; whole runs of the driver.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ciclo_fixture.h"
#include "support/node_peers.h"
#include "support/vendor_server.h"
#include "task_runner/destinos_nuvem.h"
#include "task_runner/executa_tarefa.h"

namespace zel::teste {

class NuvemTeste : public CicloTeste {
protected:
    // The own cloud's bucket and the bucket of the Amazon S3 rows, both on the peer, with the vendor's keys.
    static constexpr const char* kBucketS3 = "zel-bkp";

    static PeerS3& Peer();

    void SetUp() override;
    void TearDown() override;

    // The installation settings of the run point the vendor service at this address (with the test CA).
    void UsaServicoEm(const std::string& urlBase);

    int CriaTarefa(int manter);
    // A cloud row; an Amazon S3 row gets the peer's bucket kBucketS3 and keys.
    int InsereNuvem(int tarefa, int idNuvem, const std::string& destino, const std::string& segredo = "");
    // Rows with an account of this computer: Dropbox (e-mail, stored token) and Google Drive (name, token, folder id).
    int InsereDropbox(int tarefa, const std::string& destino, const std::string& conta, const std::string& token);
    int InsereGoogle(int tarefa, const std::string& destino, const std::string& conta, const std::string& token,
                     const std::string& pastaId);
    void InsereCopia(int tarefa, int destino, const std::string& nome, const std::string& idGoogle = "");
    // The stored token of this computer's Dropbox account.
    std::string TokenDropbox(const std::string& conta);
    // The program folder also gets the cloud transfer program, pointed at these peers.
    void UsaProgramaNuvem(const std::string& urlPeer);
    std::vector<std::string> CopiasRegistradas(int destino);

    // One run as a new runner process makes it; the name of its archive (without ".rar") is kept.
    int Roda(int tarefa);
    // The same, with the run writing to this panel instead of the fixture's.
    int Roda(int tarefa, PainelExecucao& painel);
    const std::string& Ultimo() const { return ultimo_; }
    std::string ArquivoLocal() const { return destino_ + "/" + ultimo_ + ".rar"; }

    // A stored object of the peer, and whether it exists.
    static std::string Objeto(const std::string& bucket, const std::string& chave);
    static bool Existe(const std::string& bucket, const std::string& chave);
    // Stores an object through the library (so it exists before the run).
    void GuardaObjeto(const std::string& bucket, const std::string& pasta, const std::string& nome);

    std::string destino_;
    FuncoesS3 s3_;

private:
    void* biblioteca_ = nullptr;
    std::string ultimo_;
};

}  // namespace zel::teste
