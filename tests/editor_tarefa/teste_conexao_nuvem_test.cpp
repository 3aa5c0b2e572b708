// The connection tests of the Dropbox and Amazon tabs: the test file goes into the folder the destination stores
// and is removed from that same folder, the local file is private and gone afterwards, and only an explicit success
// of the S3 library counts.
#include <QLineEdit>
#include <QTabWidget>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include "apoio_editor.h"
#include "cloud/provedores.h"
#include "cloud/utf16.h"
#include "config_app/pagina_destinos_amazon.h"
#include "config_app/pagina_destinos_conta.h"
#include "config_app/teste_nuvem.h"
#include "shared_qt/painel_aguarde.h"
#include "support/provedor_roteiro.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

class TesteConexaoNuvem : public EditorTeste {
protected:
    void SetUp() override {
        EditorTeste::SetUp();
        inst_.Principal().Executa("update tb_opcoes set dirtemp = ?", {temporaria_.Caminho()});
    }
    std::unique_ptr<TForm_Tarefa> AbreSemEsperas(int id) {
        auto editor = std::make_unique<TForm_Tarefa>(inst_.Modulo(), servico_, inst_.Pasta(), 2, id, nullptr,
                                                     inst_.Ajustes());
        editor->show();
        EXPECT_TRUE(EsperaAte([&] { return editor->Pronto(); }));
        return editor;
    }
    void Mostra(TForm_Tarefa& editor, const char* aba) {
        W<QTabWidget>(editor, "TabControlDestinos")->setCurrentWidget(W<QWidget>(editor, aba));
    }
    // Clicks the test button and waits for its messages.
    void Testa(TForm_Tarefa& editor, const char* botao) {
        dialogos_.mensagens.clear();
        Clica(editor, botao);
        auto* aguarde = dynamic_cast<PainelAguarde*>(editor.findChild<QWidget*>("CoberturaAguarde"));
        ASSERT_TRUE(aguarde);
        EXPECT_TRUE(EsperaAte([&] { return !aguarde->Mostrando() && !dialogos_.mensagens.empty(); }));
    }
    // A Dropbox account row of this computer; its key.
    int ContaDropbox(const std::string& email, const std::string& token) {
        return static_cast<int>(Insere(inst_.Principal(),
                                       "insert into tb_dropbox_contas (id_computador, dropbox_token, dropbox_conta, "
                                       "dropbox_app) values (?, ?, ?, 1)",
                                       {InstalacaoTeste::kId, token, email}));
    }
    // The editor of a new task on its Dropbox tab, a destination added whose account picker offers conta.
    std::unique_ptr<TForm_Tarefa> AbreDropbox(int conta) {
        auto editor = AbreSemEsperas(Semeia(TarefaValida("Dropbox")));
        Mostra(*editor, "TabItemDestinosDropbox");
        auto* pagina = dynamic_cast<PaginaDestinosConta*>(editor->findChild<QWidget*>("PaginaDestinosDropbox"));
        pagina->fabricaNuvem = &fabrica_;
        pagina->escolheConta = [conta] { return ContaEscolhida{conta, "ana@exemplo.com.br"}; };
        Clica(*editor, "SpeedButtonDestinosNuvemIncluir");
        return editor;
    }
    void EscolheConta(TForm_Tarefa& editor) {
        Clica(editor, "SpeedButtonSelecionarDestinoConta");
        EXPECT_TRUE(EsperaAte(
            [&] { return W<QLineEdit>(editor, "EditDropboxContaEmail")->text() == "ana@exemplo.com.br"; }));
    }
    // Nothing is left in the temporary root.
    bool TemporariaVazia() const { return fs::is_empty(temporaria_.Caminho()); }

    PastaTemporaria temporaria_;
    RoteiroNuvem roteiro_;
    std::vector<std::string> contas_;
    FabricaNuvem fabrica_ = FabricaRoteiro(roteiro_, contas_);
};

// The Dropbox test checks the account, sends a private test file into the normalised folder and removes that same
// file from that same folder; the local file is gone afterwards.
TEST_F(TesteConexaoNuvem, DropboxEnviaERemoveNaPastaQueODestinoGuarda) {
    auto editor = AbreDropbox(ContaDropbox("ana@exemplo.com.br", "token-guardado"));
    Testa(*editor, "SpeedButtonDestinosNuvemTestar");
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Conecte-se ao serviço!"});

    EscolheConta(*editor);
    W<QLineEdit>(*editor, "EditDestinosNuvemDiretorio")->setText("Relatórios");
    Testa(*editor, "SpeedButtonDestinosNuvemTestar");
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Sucesso no teste!"});
    EXPECT_EQ(contas_, std::vector<std::string>{"ana@exemplo.com.br|token-guardado"});
    EXPECT_EQ(roteiro_.verificacoes, 1);
    ASSERT_EQ(roteiro_.envios.size(), 1u);
    const fs::path enviado = roteiro_.envios[0].arquivo;
    EXPECT_EQ(roteiro_.envios[0].pasta, "/Relatorios/");
    EXPECT_TRUE(roteiro_.envios[0].existia);
    EXPECT_EQ(enviado.filename().string().rfind("Zel Backup_", 0), 0u) << enviado;
    EXPECT_NE(enviado.parent_path(), fs::path(temporaria_.Caminho())) << "a private folder of its own";
    ASSERT_EQ(roteiro_.remocoes.size(), 1u);
    EXPECT_EQ(roteiro_.remocoes[0].pasta, "/Relatorios/");
    EXPECT_EQ(roteiro_.remocoes[0].nome, enviado.filename().string());
    EXPECT_TRUE(TemporariaVazia());

    // A removal that fails says that the file stayed there.
    roteiro_.remocao = RemocaoNuvem::Falhou;
    Testa(*editor, "SpeedButtonDestinosNuvemTestar");
    EXPECT_EQ(dialogos_.mensagens,
              std::vector<std::string>{"Erro no teste!\nO arquivo foi enviado mas não foi removido."});
    // An account that cannot be reached: its reason, nothing sent.
    roteiro_.conta = ResultadoNuvem{false, FalhaNuvem::Conta, "invalid_access_token", ""};
    Testa(*editor, "SpeedButtonDestinosNuvemTestar");
    EXPECT_EQ(dialogos_.mensagens,
              std::vector<std::string>{"Erro ao obter as informações da conta!\n\nAcesse o menu \"Ferramentas/Dropbox\" e "
                                       "verifique se o Zel Backup está vinculado ao DropBox.\nDetalhes do erro: "
                                       "invalid_access_token"});
    EXPECT_EQ(roteiro_.envios.size(), 2u);
    EXPECT_TRUE(TemporariaVazia());
}

// The Dropbox folder button checks the account first: when it cannot be reached the reason is shown and no picker
// opens; once it answers the picker opens and its folder is taken.
TEST_F(TesteConexaoNuvem, PastaDoDropboxSoAbreComAContaVerificada) {
    auto editor = AbreDropbox(ContaDropbox("ana@exemplo.com.br", "token-guardado"));
    EscolheConta(*editor);
    auto* pagina = dynamic_cast<PaginaDestinosConta*>(editor->findChild<QWidget*>("PaginaDestinosDropbox"));
    int seletores = 0;
    pagina->escolhePasta = [&](int, const std::string&) {
        ++seletores;
        return std::optional<PastaEscolhida>(PastaEscolhida{"/relatorios/", ""});
    };
    auto* aguarde = dynamic_cast<PainelAguarde*>(editor->findChild<QWidget*>("CoberturaAguarde"));
    const auto procura = [&] {
        dialogos_.mensagens.clear();
        Clica(*editor, "SpeedButtonDestinosNuvemProcurar");
        EXPECT_TRUE(EsperaAte([&] { return !aguarde->Mostrando(); }));
    };

    roteiro_.conta = ResultadoNuvem{false, FalhaNuvem::Conta, "invalid_access_token", ""};
    procura();
    EXPECT_EQ(dialogos_.mensagens,
              std::vector<std::string>{"Erro ao obter as informações da conta!\n\nAcesse o menu \"Ferramentas/Dropbox\" e "
                                       "verifique se o Zel Backup está vinculado ao DropBox.\nDetalhes do erro: "
                                       "invalid_access_token"});
    EXPECT_EQ(roteiro_.verificacoes, 1);
    EXPECT_EQ(seletores, 0) << "no picker without the account";
    EXPECT_EQ(W<QLineEdit>(*editor, "EditDestinosNuvemDiretorio")->text(), "/");

    roteiro_.conta = ResultadoNuvem{true, FalhaNuvem::Nenhuma, "", "ana@exemplo.com.br"};
    procura();
    EXPECT_TRUE(dialogos_.mensagens.empty()) << dialogos_.mensagens.front();
    EXPECT_EQ(roteiro_.verificacoes, 2);
    EXPECT_EQ(seletores, 1);
    EXPECT_EQ(W<QLineEdit>(*editor, "EditDestinosNuvemDiretorio")->text(), "/relatorios/");
    EXPECT_EQ(contas_, std::vector<std::string>(2, "ana@exemplo.com.br|token-guardado"));
}

// A token the provider's exchange renews during the test replaces the stored one in that account's row only.
TEST_F(TesteConexaoNuvem, TokenRenovadoNoTesteFicaNaLinhaDaConta) {
    const int conta = ContaDropbox("ana@exemplo.com.br", "token-velho");
    ContaDropbox("bruno@exemplo.com.br", "token-do-bruno");
    auto editor = AbreDropbox(conta);
    EscolheConta(*editor);
    roteiro_.tokenRenovado = "token-renovado";
    Testa(*editor, "SpeedButtonDestinosNuvemTestar");
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{"Sucesso no teste!"});
    const auto tokens = inst_.Principal().Consulta(
        "select dropbox_conta, dropbox_token from tb_dropbox_contas order by dropbox_conta", {});
    ASSERT_EQ(tokens.linhas.size(), 2u);
    EXPECT_EQ(tokens.linhas[0][1].AsString(), "token-renovado");
    EXPECT_EQ(tokens.linhas[1][1].AsString(), "token-do-bruno");
}

// The library's replies for the S3 test, in order; each call takes the next one.
std::vector<std::u16string> respostasS3;
std::vector<std::string> chamadasS3;
const char16_t* RespondeS3(const char16_t*, const char16_t*, const char16_t*, const char16_t* bucket,
                           const char16_t* pasta, const char16_t* valor) {
    chamadasS3.push_back(nuvem::Utf8(bucket) + "|" + nuvem::Utf8(pasta) + "|" +
                         fs::path(nuvem::Utf8(valor)).filename().string());
    static std::u16string atual;
    atual = respostasS3.empty() ? u"" : respostasS3.front();
    if (!respostasS3.empty()) respostasS3.erase(respostasS3.begin());
    return atual.c_str();
}

// The S3 test sends into the bucket's prefix of the folder and removes the file there; only "true" counts as done.
TEST_F(TesteConexaoNuvem, AmazonSoTrueContaComoSucesso) {
    const int conta = static_cast<int>(Insere(inst_.Principal(),
                                              "insert into tb_amazons3_contas (id_computador, region, accesskeyid, "
                                              "secretaccesskey, bucket) values (?, 'sa-east-1', 'AKIA', 'segredo', "
                                              "'backup-escritorio')",
                                              {InstalacaoTeste::kId}));
    DadosTarefa d = TarefaValida("S3");
    LinhaDestinoNuvem s3;
    s3.id_tarefa_destino_nuvem = -1;
    s3.id_nuvem = IdDaNuvem(Nuvem::AmazonS3);
    s3.destino = "/dados/x/";
    s3.id_amazons3_conta = conta;
    d.destinosNuvem = {s3};
    auto editor = AbreSemEsperas(Semeia(d));
    Mostra(*editor, "TabItemDestinosAmazon");
    // The real S3 provider over a scripted library.
    static const FuncoesS3 funcoes{&RespondeS3, &RespondeS3, nullptr};
    std::unique_ptr<AmbienteNuvem> ambiente;
    const FabricaNuvem fabrica = [&](Nuvem nuvem, const ContaNuvem& c, const AmbienteNuvem& a) {
        contas_.push_back(c.s3.chaveId + "|" + c.s3.segredo + "|" + c.s3.regiao + "|" + c.s3.bucket);
        ambiente = std::make_unique<AmbienteNuvem>(AmbienteNuvem{a.ajustes, a.espera, a.pastaPrograma, {}, &funcoes});
        return FabricaNuvemPadrao()(nuvem, c, *ambiente);
    };
    editor->findChild<PaginaDestinosAmazon*>("PaginaDestinosAmazon")->fabricaNuvem = &fabrica;
    Seleciona(*editor, "ListBoxDestinoAmazon", 0);
    Clica(*editor, "SpeedButtonDestinoAmazonEditar");

    // Upload, then delete: also after a failed upload, as the service may have stored the file.
    struct Caso {
        std::vector<std::u16string> respostas;
        const char* mensagem;
    };
    const Caso casos[] = {
        {{u"{\"success\":\"true\",\"error\":\"\"}", u"{\"success\":\"true\",\"error\":\"\"}"}, "Sucesso no teste!"},
        {{u"{\"success\":\"sim\",\"error\":\"resposta estranha\"}", u"{\"success\":\"true\"}"},
         "Erro no teste!resposta estranha"},
        {{u"{\"success\":\"false\",\"error\":\"AccessDenied\"}", u"{\"success\":\"false\"}"},
         "Erro no teste!AccessDenied"},
        {{u"{\"success\":\"true\",\"error\":\"\"}", u"{\"error\":\"NoSuchBucket\"}"}, "Erro no teste!NoSuchBucket"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensagem);
        respostasS3 = c.respostas;
        chamadasS3.clear();
        Testa(*editor, "SpeedButtonDestinoAmazonTestar");
        EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{c.mensagem});
        ASSERT_EQ(chamadasS3.size(), 2u);
        EXPECT_EQ(chamadasS3[0].rfind("backup-escritorio|dados/x/|Zel Backup_", 0), 0u) << chamadasS3[0];
        EXPECT_EQ(chamadasS3[1], chamadasS3[0]) << "the same file in the same folder";
        EXPECT_TRUE(TemporariaVazia());
    }
    EXPECT_EQ(contas_.front(), "AKIA|segredo|sa-east-1|backup-escritorio") << "the keys read by the account's key";

    // The bucket's root.
    W<QLineEdit>(*editor, "EditDestinoAmazonDestino")->setText("/");
    respostasS3 = {u"{\"success\":\"true\"}", u"{\"success\":\"true\"}"};
    chamadasS3.clear();
    Testa(*editor, "SpeedButtonDestinoAmazonTestar");
    ASSERT_FALSE(chamadasS3.empty());
    EXPECT_EQ(chamadasS3[0].rfind("backup-escritorio||Zel Backup_", 0), 0u) << chamadasS3[0];
}

}  // namespace
}  // namespace zel::teste
