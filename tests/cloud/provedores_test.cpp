// The cloud providers: the factory's kinds.
#include <gtest/gtest.h>

#include "cloud/provedor_nuvem.h"
#include "support/test_doubles.h"

namespace zel {
namespace {

TEST(FabricaNuvem, CadaTipoGuardadoTemSeuProvedor) {
    const AjustesInstalacao ajustes;
    teste::SemEspera espera;
    const AmbienteNuvem ambiente{ajustes, espera, "/nao/existe/", {}, nullptr};
    for (Nuvem nuvem : {Nuvem::Dropbox, Nuvem::GoogleDrive, Nuvem::AmazonS3, Nuvem::OneDrive, Nuvem::ZelBackupCloud}) {
        SCOPED_TRACE(TextoNuvem(IdDaNuvem(nuvem)));
        ASSERT_EQ(NuvemDoId(IdDaNuvem(nuvem)), nuvem);
        const std::unique_ptr<ProvedorNuvem> provedor = FabricaNuvemPadrao()(nuvem, ContaNuvem{}, ambiente);
        ASSERT_TRUE(provedor);
        EXPECT_EQ(provedor->Tipo(), nuvem);
    }
    EXPECT_EQ(NuvemDoId(-1), std::nullopt);
    EXPECT_EQ(NuvemDoId(5), std::nullopt);
}

}  // namespace
}  // namespace zel
