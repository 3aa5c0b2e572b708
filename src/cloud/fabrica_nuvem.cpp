#include "cloud/amazon_s3.h"
#include "cloud/provedores.h"

namespace zel {

const FuncoesS3& FuncoesS3Ligadas() {
    static const FuncoesS3 funcoes{&AmazonS3UploadMultipart, &AmazonS3Delete, &AmazonS3ListBuckets,
                                   &AmazonS3DefineProgresso};
    return funcoes;
}

std::optional<Nuvem> NuvemDoId(int idNuvem) {
    switch (idNuvem) {
        case 0: return Nuvem::Dropbox;
        case 1: return Nuvem::GoogleDrive;
        case 2: return Nuvem::AmazonS3;
        case 3: return Nuvem::OneDrive;
        case 4: return Nuvem::ZelBackupCloud;
        default: return std::nullopt;
    }
}

int IdDaNuvem(Nuvem nuvem) { return static_cast<int>(nuvem); }

const FabricaNuvem& FabricaNuvemPadrao() {
    static const FabricaNuvem fabrica = [](Nuvem nuvem, const ContaNuvem& conta,
                                           const AmbienteNuvem& ambiente) -> std::unique_ptr<ProvedorNuvem> {
        switch (nuvem) {
            case Nuvem::Dropbox: return CriaProvedorDropbox(conta, ambiente);
            case Nuvem::GoogleDrive: return CriaProvedorGoogleDrive(conta, ambiente);
            case Nuvem::OneDrive: return CriaProvedorOneDrive(conta, ambiente);
            case Nuvem::AmazonS3: return CriaProvedorS3(conta, ambiente);
            case Nuvem::ZelBackupCloud: return CriaProvedorNuvemPropria(ambiente);
        }
        return nullptr;
    };
    return fabrica;
}

}  // namespace zel
