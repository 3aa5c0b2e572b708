// What the two windows show for each service state and account.
#include <gtest/gtest.h>

#include "config_app/status_servico.h"

namespace zel {
namespace {

TEST(ExibicaoServico, TextosEItensPorEstado) {
    struct Caso {
        int estado;
        std::string conta, principal, opcoes;
        bool iniciar, parar, instalar;
    } casos[] = {
        {kServicoNaoInstalado, "", "Status do serviço: Serviço não instalado!!!",
         "Status do serviço: Serviço não instalado", false, false, true},
        {kServicoParado, "LocalSystem", "Status do serviço: Parado.", "Status do serviço: Parado.", true, false, false},
        {kServicoExecutando, "localsystem", "Status do serviço: Executando.",
         "Status do serviço: Executando com acesso limitado.", false, true, false},
        {kServicoExecutando, "ana", "Status do serviço: Executando como \"ana\".",
         "Status do serviço: Executando como \"ana\".", false, true, false},
        {kServicoExecutando, "", "Status do serviço: Executando como \"\".", "Status do serviço: Executando como \"\".",
         false, true, false},
    };
    for (const auto& c : casos) {
        const auto p = ExibicaoPrincipal(c.estado, c.conta);
        const auto o = ExibicaoOpcoes(c.estado, c.conta);
        EXPECT_TRUE(p.muda && o.muda);
        EXPECT_EQ(p.texto, c.principal);
        EXPECT_EQ(o.texto, c.opcoes);
        EXPECT_EQ(p.iniciar, c.iniciar) << c.principal;
        EXPECT_EQ(p.parar, c.parar) << c.principal;
        EXPECT_EQ(p.reiniciar, c.parar) << c.principal;
        EXPECT_EQ(p.instalar, c.instalar) << c.principal;
        EXPECT_EQ(o.remover, c.estado == kServicoParado) << c.opcoes;
    }
    EXPECT_TRUE(ExibicaoPrincipal(kServicoNaoInstalado, "").vermelho);
    EXPECT_TRUE(ExibicaoPrincipal(kServicoParado, "").vermelho);
    EXPECT_FALSE(ExibicaoPrincipal(kServicoExecutando, "").vermelho);
    // Pending states leave the display as it is.
    for (int pendente : {int(kServicoIniciando), int(kServicoParando), 7}) {
        EXPECT_FALSE(ExibicaoPrincipal(pendente, "ana").muda);
        EXPECT_FALSE(ExibicaoOpcoes(pendente, "ana").muda);
    }
}

}  // namespace
}  // namespace zel
