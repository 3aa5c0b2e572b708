// The editor's cloud tabs: the own-cloud box against the vendor service.
#include <QCheckBox>

#include "apoio_editor.h"
#include "config_app/pagina_destinos_amazon.h"
#include "config_app/pagina_destinos_conta.h"
#include "config_app/pagina_destinos_zelbackup.h"
#include <QLineEdit>
#include <QTabWidget>
#include "shared/database.h"
#include "support/vendor_server.h"

namespace zel::teste {
namespace {

// Opens editors whose settings come from a test vendor server, so ticking the own-cloud box gets
// its answer from that server. The tests change the box through Marca and judge the result by the
// rows stored after Ok.
class EditorNuvemTeste : public EditorTeste {
protected:
    std::unique_ptr<TForm_Tarefa> AbreCom(const ServidorVendedor& servidor, int modo, int id = 0) {
        auto editor = std::make_unique<TForm_Tarefa>(inst_.Modulo(), servico_, inst_.Pasta(), modo, id, nullptr,
                                                     servidor.ConfiguracaoCliente().Ajustes());
        editor->show();
        // A non-fatal check, because gtest's fatal assertions cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(EsperaAte([&] { return editor->Pronto(); }));
        return editor;
    }
    // Picks the own-cloud rows out of a loaded task. It returns all of them, so a duplicate shows
    // up as a size of two, and a task without any gives an empty vector.
    static std::vector<LinhaDestinoNuvem> Proprias(const DadosTarefa& d) {
        std::vector<LinhaDestinoNuvem> linhas;
        for (const auto& n : d.destinosNuvem)
            if (EhTipo(n.id_nuvem, Nuvem::ZelBackupCloud)) linhas.push_back(n);
        return linhas;
    }
    static void Marca(TForm_Tarefa& editor, bool marcado) {
        auto* pagina = editor.findChild<PaginaDestinosZelBackup*>("PaginaDestinosZelBackup");
        W<QCheckBox>(editor, "CheckBoxDestinosZelBackup")->setChecked(marcado);
        // The service's answer arrives after setChecked returns and may untick the box again.
        // Waiting until neither the page nor the editor is busy lets callers read the final state.
        // Setting the state the box already has emits no change signal, so nothing new starts.
        EXPECT_TRUE(EsperaAte([&] { return !pagina->Validando() && !editor.Ocupado(); }));
    }
};

// Ticking writes the single own-cloud row once the service names the storage; ticking again edits that row;
// unticking removes it, and the save stores what the box shows.
TEST_F(EditorNuvemTeste, CaixaDaNuvemPropriaGuardaUmaLinhaSo) {
    ServidorVendedor servidor;
    const int id = Semeia(TarefaValida("Com nuvem"));
    auto editor = AbreCom(servidor, 2, id);
    auto* caixa = W<QCheckBox>(*editor, "CheckBoxDestinosZelBackup");
    EXPECT_FALSE(caixa->isChecked());
    Marca(*editor, true);
    EXPECT_TRUE(caixa->isChecked());
    EXPECT_TRUE(dialogos_.mensagens.empty()) << dialogos_.mensagens.front();
    // Off and on again within one edit, before anything is saved: the task must still end with one
    // row and not one for each tick.
    Marca(*editor, false);
    Marca(*editor, true);
    Ok(*editor);
    ASSERT_EQ(editor->result(), QDialog::Accepted) << (dialogos_.mensagens.empty() ? "" : dialogos_.mensagens.back());
    const auto linhas = Proprias(Gravada(id));
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].destino, "/");
    // A positive key shows that the row came back from the database and is not just the one held
    // in memory.
    EXPECT_GT(linhas[0].id_tarefa_destino_nuvem, 0);

    // Unticked in a second edit: the row goes.
    auto segundo = AbreCom(servidor, 2, id);
    // Read before any click, so the tick comes from the stored row.
    EXPECT_TRUE(W<QCheckBox>(*segundo, "CheckBoxDestinosZelBackup")->isChecked());
    Marca(*segundo, false);
    Ok(*segundo);
    EXPECT_TRUE(Proprias(Gravada(id)).empty());
}

// Without contracted storage the service answers an error: it is shown, the box stays unticked, no row is written.
TEST_F(EditorNuvemTeste, ErroDoServicoDesmarcaENaoGravaLinha) {
    ServidorVendedor servidor(std::map<std::string, std::string>{{"bucket", ""}});
    const int id = Semeia(TarefaValida("Sem nuvem"));
    auto editor = AbreCom(servidor, 2, id);
    Marca(*editor, true);
    // Marca has waited for the refusal, so this sees the box after the page took the tick back.
    EXPECT_FALSE(W<QCheckBox>(*editor, "CheckBoxDestinosZelBackup")->isChecked());
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Nenhum espaço de armazenamento contratado."});
    // Saving after the refusal must not bring a row in either.
    Ok(*editor);
    EXPECT_TRUE(Proprias(Gravada(id)).empty());
}

}  // namespace
}  // namespace zel::teste

namespace zel::teste {
namespace {

// Amazon folders get exactly one slash at each end: "backup", "backup/" and "/backup" all become
// "/backup/", and the root stays "/" without being doubled.
TEST(PastaAmazon, ComBarraNoComecoENoFim) {
    const std::pair<std::string, std::string> casos[] = {
        {"backup", "/backup/"}, {"backup/", "/backup/"}, {"/backup", "/backup/"}, {"/", "/"}, {"/dados/x", "/dados/x/"}};
    for (const auto& [pasta, esperada] : casos) EXPECT_EQ(PastaDestinoNuvem(Nuvem::AmazonS3, pasta), esperada) << pasta;
}

class EditorAmazonTeste : public EditorTeste {
protected:
    // Inserts an account and returns its key. The parameters are bucket then region, but the
    // statement binds region before bucket, so the order of the bound values matters: both are
    // text, and a swap would go unnoticed by the database.
    int ContaS3(const std::string& bucket, const std::string& regiao) {
        return static_cast<int>(Insere(inst_.Principal(),
                                       "insert into tb_amazons3_contas (id_computador, region, accesskeyid, "
                                       "secretaccesskey, bucket) values (?, ?, 'AKIA', 'segredo', ?)",
                                       {InstalacaoTeste::kId, regiao, bucket}));
    }
    // The tab shown (its buttons are clicked as a user does).
    PaginaDestinosAmazon* Pagina(TForm_Tarefa& editor) {
        // Makes the tab current before looking the page up, since pages of other tabs are hidden.
        W<QTabWidget>(editor, "TabControlDestinos")->setCurrentWidget(W<QWidget>(editor, "TabItemDestinosAmazon"));
        return editor.findChild<PaginaDestinosAmazon*>("PaginaDestinosAmazon");
    }
};

// A destination made through the tab: the picker's account gives bucket and region, the typed folder is stored
// normalised, and only the account's key reaches the task.
TEST_F(EditorAmazonTeste, DestinoIncluidoComContaEscolhidaEPastaNormalizada) {
    const int conta = ContaS3("backup-escritorio", "us-west-2");
    const int id = Semeia(TarefaValida("S3"));
    auto editor = Abre(2, id);
    PaginaDestinosAmazon* pagina = Pagina(*editor);
    // The picker's answer is an account key, with 0 for a cancelled picker. It is captured by
    // reference, so each assignment below changes what the next click on Buscar receives.
    int escolhida = 0;
    pagina->escolheConta = [&] { return escolhida; };

    Clica(*editor, "SpeedButtonDestinoAmazonIncluir");
    EXPECT_EQ(W<QLineEdit>(*editor, "EditDestinoAmazonDestino")->text(), "/");
    Clica(*editor, "SpeedButtonDestinoAmazonGravar");
    // Gravar refuses a destination without an account even though its folder already has the
    // default "/".
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Selecione o bucket!"});
    Clica(*editor, "SpeedButtonDestinoAmazonBuscar");  // cancelled: nothing chosen
    EXPECT_EQ(W<QLineEdit>(*editor, "EditDestinoAmazonBucket")->text(), "");
    escolhida = conta;
    Clica(*editor, "SpeedButtonDestinoAmazonBuscar");
    EXPECT_EQ(W<QLineEdit>(*editor, "EditDestinoAmazonBucket")->text(), "backup-escritorio");
    escolhida = 0;
    Clica(*editor, "SpeedButtonDestinoAmazonBuscar");  // a cancelled picker keeps the account chosen
    EXPECT_EQ(W<QLineEdit>(*editor, "EditDestinoAmazonBucket")->text(), "backup-escritorio");
    // With an account chosen, an empty folder is now the only thing missing, so the message must
    // be the one about the destination.
    W<QLineEdit>(*editor, "EditDestinoAmazonDestino")->clear();
    Clica(*editor, "SpeedButtonDestinoAmazonGravar");
    EXPECT_EQ(dialogos_.mensagens.back(), "Selecione o destino!");
    W<QLineEdit>(*editor, "EditDestinoAmazonDestino")->setText("mensal");
    Clica(*editor, "SpeedButtonDestinoAmazonGravar");
    // The typed "mensal" becomes "/mensal/", and the list puts the bucket name directly before it.
    // The bucket is shown here, but the stored row checked below has only the folder and the
    // account key.
    EXPECT_EQ(Linhas(*editor, "ListBoxDestinoAmazon"), std::vector<std::string>{"backup-escritorio/mensal/"});

    Ok(*editor);
    ASSERT_EQ(editor->result(), QDialog::Accepted);
    const ResultadoConsulta linhas = inst_.Principal().Consulta(
        "select id_nuvem, destino, id_amazons3_conta, id_dropbox_conta, id_google_conta, id_onedrive_conta from "
        "tb_tarefas_destinos_nuvem where id_tarefa = ?",
        {id});
    ASSERT_EQ(linhas.linhas.size(), 1u);
    EXPECT_EQ(linhas.linhas[0][0].AsInteger(), 2);
    EXPECT_EQ(linhas.linhas[0][1].AsString(), "/mensal/");
    EXPECT_EQ(linhas.linhas[0][2].AsInteger(), conta);
    // Columns 3 to 5 are the Dropbox, Google and OneDrive account keys, which must stay null in a
    // row that belongs to an Amazon account.
    for (int c = 3; c < 6; ++c) EXPECT_TRUE(linhas.linhas[0][c].Nulo());
}

// A failure while choosing the account is shown and the editor stays open with the task's edits.
TEST_F(EditorAmazonTeste, FalhaAoEscolherContaNaoFechaOEditor) {
    const int id = Semeia(TarefaValida("S3"));
    auto editor = Abre(2, id);
    // The explicit int is needed because a lambda that only throws is deduced as returning void,
    // while this picker returns an account key.
    Pagina(*editor)->escolheConta = []() -> int { throw ErroBanco("database is locked"); };
    // An unsaved edit made before the failure; the last check finds it still in the field.
    W<QLineEdit>(*editor, "EditTarefaDetalheNome")->setText("Nome mudado");
    Clica(*editor, "SpeedButtonDestinoAmazonIncluir");
    Clica(*editor, "SpeedButtonDestinoAmazonBuscar");
    // The comparison covers the whole list, so the failure must produce this one message and no
    // other.
    EXPECT_EQ(dialogos_.mensagens,
              std::vector<std::string>{"Não foi possível obter as informações da tarefa, tente novamente."});
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(W<QLineEdit>(*editor, "EditTarefaDetalheNome")->text(), "Nome mudado");
}

}  // namespace
}  // namespace zel::teste
