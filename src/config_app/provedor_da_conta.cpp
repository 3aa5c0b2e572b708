/*
 * Builds the cloud provider of one stored account on first use and keeps it for later calls.
 * Provedor reads the account's row by computer and account id, fills a ContaNuvem, attaches a
 * callback that stores renewed tokens, and passes all this to the factory. Connection, wait object
 * and environment are kept as members beside the provider.
 */
#include "config_app/provedor_da_conta.h"

#include <stdexcept>

#include "shared/contas_nuvem.h"
#include "shared/data_module.h"
#include "shared/database.h"
#include "shared_qt/em_segundo_plano.h"

namespace zel {
namespace {

// The account's name and token (S3: bucket, keys and region) by its key.
const char* ConsultaDa(Nuvem nuvem) {
    // Column order matters to Provedor, which reads by position: the name or bucket comes first,
    // then the token or the S3 keys and region.
    switch (nuvem) {
        case Nuvem::Dropbox:
            return "select dropbox_conta, dropbox_token from tb_dropbox_contas where id_computador = ? and "
                   "id_dropbox_conta = ?";
        case Nuvem::GoogleDrive:
            return "select conta, token from tb_google_contas where id_computador = ? and id_google_conta = ?";
        case Nuvem::OneDrive:
            return "select conta, token from tb_onedrive_contas where id_computador = ? and id_onedrive_conta = ?";
        case Nuvem::AmazonS3:
            return "select bucket, accesskeyid, secretaccesskey, region from tb_amazons3_contas where "
                   "id_computador = ? and id_amazons3_conta = ?";
        default: throw std::invalid_argument("nuvem sem contas");
    }
}

}  // namespace

ProvedorDaConta::ProvedorDaConta(TDMConexao& modulo, AjustesInstalacao ajustes, std::string pastaPrograma,
                                 Nuvem nuvem, int idConta, const FabricaNuvem* fabrica)
    : modulo_(modulo), ajustes_(std::move(ajustes)), pastaPrograma_(std::move(pastaPrograma)),
      computador_(modulo.IdComputador()), nuvem_(nuvem), idConta_(idConta), fabrica_(fabrica) {}

ProvedorDaConta::~ProvedorDaConta() = default;

ProvedorNuvem& ProvedorDaConta::Provedor() {
    // provedor_ is set last, so a call that throws leaves it empty and the next call starts over,
    // with a new connection and a fresh read of the row.
    if (provedor_) return *provedor_;
    // Chosen before connecting, so a cloud without an accounts table throws without opening the
    // database.
    const char* consulta = ConsultaDa(nuvem_);
    banco_ = modulo_.FDConnection.NovaConexao();
    const ResultadoConsulta r = banco_->Consulta(consulta, {computador_, idConta_});
    if (r.linhas.empty()) throw std::runtime_error("A conta não foi encontrada neste computador.");
    const auto& linha = r.linhas[0];
    ContaNuvem conta;
    conta.id = idConta_;
    conta.nome = linha[0].AsString();
    if (nuvem_ == Nuvem::AmazonS3) {
        // The bucket is column 0 of the query but goes last into the S3 data.
        conta.s3 = {linha[1].AsString(), linha[2].AsString(), linha[3].AsString(), linha[0].AsString()};
    } else {
        conta.token = linha[1].AsString();
    }
    // A null statement means no renewal callback is set for this cloud.
    if (const char* sql = SqlTokenRenovado(nuvem_)) {
        // Captures copies instead of this, so the callback does not reach back into the object.
        // The row is addressed by computer and account name, not by id.
        conta.aoRenovarToken = [banco = banco_, sql, computador = computador_,
                                nome = conta.nome](const std::string& novo) {
            // The program's end waits for the row; once it has gone by, nothing is written.
            MudancaEmCurso gravacao;
            // An empty token is ignored, so it cannot overwrite the stored one.
            if (!novo.empty() && gravacao.Comeca()) banco->Executa(sql, {novo, computador, nome});
        };
    }
    // Comes before the environment, which is built from *espera_.
    espera_ = std::make_unique<EsperaReal>(ajustes_.escalaEsperas);
    ambiente_ = std::make_unique<AmbienteNuvem>(AmbienteNuvem{ajustes_, *espera_, pastaPrograma_, {}, nullptr});
    provedor_ = FabricaOuPadrao(fabrica_)(nuvem_, conta, *ambiente_);
    if (!provedor_) throw std::runtime_error("Nuvem sem provedor.");
    return *provedor_;
}

}  // namespace zel
