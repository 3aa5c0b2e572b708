// This computer's options row at start: created, moved from another computer id with everything, or kept.
#include "apoio_config.h"
#include "config_app/opcoes_computador.h"
#include "shared/senha_login.h"
#include "shared/text.h"

namespace zel::teste {
namespace {

// Both calls run on the same database: the first has no row to find and must insert one with the
// defaults, the second must report that row as existing and leave it alone.
TEST(OpcoesComputador, BancoVazioGanhaAsOpcoesPadrao) {
    InstalacaoTeste inst;
    EXPECT_EQ(PreparaOpcoesComputador(inst.Modulo(), inst.Pasta()), InicioOpcoes::Criada);
    EXPECT_EQ(MensagemBoasVindas(InicioOpcoes::Criada), "Bem vindo ao Zel Backup!");
    const auto r = inst.Principal().Consulta(
        "select verificarversaoauto, emailsomenteerros, compactacao_compressao, proxy, proxy_porta, audio, "
        "validade_logs, usuario, emailhost, dirtemp from tb_opcoes");
    // This has to be an ASSERT: with no row returned, taking linhas[0] below would read past the
    // end. The indexes of l follow the column order of the select.
    ASSERT_EQ(r.linhas.size(), 1u);
    const auto& l = r.linhas[0];
    EXPECT_EQ(l[0].AsString(), "X");
    EXPECT_EQ(l[1].AsString(), "S");
    EXPECT_EQ(l[2].AsInteger(), 5);
    EXPECT_EQ(l[3].AsString(), "N");
    EXPECT_EQ(l[4].AsInteger(), 80);
    EXPECT_EQ(l[5].AsString(), "S");
    EXPECT_EQ(l[6].AsInteger(), 90);
    // The login and the mail host start as null, not as empty text, so a default of '' would fail
    // here.
    EXPECT_TRUE(l[7].Nulo());
    EXPECT_TRUE(l[8].Nulo());
    // Not a folder every local user may write, as /tmp is: the program folder's own.
    EXPECT_EQ(l[9].AsString(), inst.Pasta() + "temp");
    // A second start finds its row, and keeps its temporary root.
    inst.Principal().Executa("update tb_opcoes set dirtemp = '/var/tmp'");
    // The path set just above differs from the default, so a second call that wrote the defaults
    // again would show up in dirtemp.
    EXPECT_EQ(PreparaOpcoesComputador(inst.Modulo(), inst.Pasta()), InicioOpcoes::Existente);
    EXPECT_EQ(inst.Principal().Escalar("select dirtemp from tb_opcoes").AsString(), "/var/tmp");
    EXPECT_EQ(MensagemBoasVindas(InicioOpcoes::Existente), "");
}

// Rows in three tables are seeded under id 555, and one call must bring them all to kId.
TEST(OpcoesComputador, LinhaDeOutroComputadorEMovidaComLoginSenhasEEmail) {
    InstalacaoTeste inst;
    // The hash covers the id followed by the password, here "555admin123", so it is bound to the
    // old id. That is why the moved senha is not compared with this value but checked through
    // ConfereSenha with the new id.
    const std::string senhaAntiga = MD5(std::string("555") + "admin123");
    inst.InsereOpcoes("555", "admin", senhaAntiga);
    // Values such as audio 'E' and dirtemp '/var/tmp' differ from the defaults 'S' and the
    // program's temp folder, so a freshly created row could not pass for a moved one.
    inst.Principal().Executa(
        "update tb_opcoes set emailhost = 'smtp.exemplo.com.br', emailport = 587, emaillogin = 'a@exemplo.com.br', "
        "emailsenha = 'smtp-s3nha', emaildest = 'b@exemplo.com.br', compactacao_senha = 'rar-s3nha', "
        "proxy_host = 'proxy.local', dirtemp = '/var/tmp', audio = 'E'");
    const int tarefa = inst.InsereTarefa("Contabilidade", "A", "555");
    inst.Principal().Executa(
        "insert into tb_dropbox_contas (id_computador, dropbox_token, dropbox_conta, dropbox_app) "
        "values ('555', 't', 'ana@exemplo.com.br', 1)");

    EXPECT_EQ(PreparaOpcoesComputador(inst.Modulo(), inst.Pasta()), InicioOpcoes::Movida);
    EXPECT_EQ(MensagemBoasVindas(InicioOpcoes::Movida), "Bem vindo de volta ao Zel Backup!");

    // There is no filter by computer, so a leftover row under 555 would raise the count.
    const auto r = inst.Principal().Consulta(
        "select id_computador, usuario, senha, emailhost, emailport, emaillogin, emailsenha, emaildest, "
        "compactacao_senha, proxy_host, dirtemp, audio from tb_opcoes");
    ASSERT_EQ(r.linhas.size(), 1u);  // the old row is gone
    const auto& l = r.linhas[0];
    EXPECT_EQ(l[0].AsString(), InstalacaoTeste::kId);
    EXPECT_EQ(l[1].AsString(), "admin");
    EXPECT_EQ(l[3].AsString(), "smtp.exemplo.com.br");
    EXPECT_EQ(l[4].AsInteger(), 587);
    EXPECT_EQ(l[5].AsString(), "a@exemplo.com.br");
    EXPECT_EQ(l[6].AsString(), "smtp-s3nha");
    EXPECT_EQ(l[7].AsString(), "b@exemplo.com.br");
    EXPECT_EQ(l[8].AsString(), "rar-s3nha");
    EXPECT_EQ(l[9].AsString(), "proxy.local");
    EXPECT_EQ(l[10].AsString(), "/var/tmp");
    EXPECT_EQ(l[11].AsString(), "E");
    // The login still opens with the old password on this computer.
    EXPECT_TRUE(ConfereSenha("admin123", l[2].AsString(), InstalacaoTeste::kId).confere);
    // Searching by the id_tarefa returned at insertion shows that the task kept its key and only
    // its computer changed.
    EXPECT_EQ(inst.Principal().Escalar("select id_computador from tb_tarefas where id_tarefa = ?", {Valor(tarefa)})
                  .AsString(),
              InstalacaoTeste::kId);
    EXPECT_EQ(inst.Principal().Escalar("select id_computador from tb_dropbox_contas").AsString(),
              InstalacaoTeste::kId);
}

}  // namespace
}  // namespace zel::teste
