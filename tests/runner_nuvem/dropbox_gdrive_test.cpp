// Whole runs with Dropbox and Google Drive destinations: the runner's own Dropbox calls and the cloud transfer
// program against the local Dropbox and Drive peers (with the vendor service's token exchange).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "nuvem_fixture.h"
#include "platform/system.h"
#include "support/cloud_peers.h"

namespace zel::teste {
namespace {

constexpr const char* kConta = "ana@exemplo.com.br";
// The API accepts kDireto as it is. kRefresh has to go through the exchange first, which answers
// with kTrocado, so both the direct and the exchanged token are registered as valid in SetUp.
constexpr const char* kDireto = "dbx-acesso-direto";
constexpr const char* kRefresh = "dbx-refresh-ana";
constexpr const char* kTrocado = "dbx-acesso-trocado";
constexpr const char* kTokenGoogle = "gd-token-ana";

// Points the cloud program and the runner's own Dropbox calls at one local peer. Tests seed
// destination rows and old copies, call Roda, and then compare three things: the files the peer
// holds, the copies recorded in the database, and the lines of the log.
class DropboxDriveTeste : public NuvemTeste {
protected:
    // One peer for all tests of this class, created on first use. Its records can outlive a test,
    // so tests use folder names of their own or compare with a count taken beforehand.
    static PeerNuvem& Nuvem() {
        static PeerNuvem peer;
        return peer;
    }

    void SetUp() override {
        NuvemTeste::SetUp();
        Nuvem().DefineTokenGoogle(kTokenGoogle);
        Nuvem().DefineTokensDropbox({kDireto, kTrocado});
        // Set again for every test, which also undoes the renewed refresh token that one test
        // defines for the same exchange.
        Nuvem().DefineTroca(kRefresh, kTrocado);
        // 2^31 bytes allocated and none used, so space is no obstacle unless a test changes it, as
        // the full account case does.
        Nuvem().DefineEspacoDropbox(int64_t(1) << 31, 0);
        UsaProgramaNuvem(Nuvem().Url());
    }

    // Searches the log as it stands for the four tokens. A test that brings another token has to
    // look for it by itself.
    void SemSegredos() {
        const std::string log = Painel().TextoLog();
        for (const char* segredo : {kDireto, kRefresh, kTrocado, kTokenGoogle})
            EXPECT_EQ(log.find(segredo), std::string::npos) << segredo;
    }
};

TEST_F(DropboxDriveTeste, DropboxComTokenDiretoEnviaERemoveAMaisAntiga) {
    const int tarefa = CriaTarefa(2);
    const int linha = InsereDropbox(tarefa, "/Backups/", kConta, kDireto);
    // The insertion order sets the age: velho1.rar is recorded first and is therefore the oldest
    // copy.
    for (const char* nome : {"velho1.rar", "velho2.rar"}) {
        Nuvem().AcrescentaArquivoDropbox(std::string("/Backups/") + nome, "antigo");
        InsereCopia(tarefa, linha, nome);
    }

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    const auto arquivos = Nuvem().ArquivosDropbox();
    ASSERT_TRUE(arquivos.count("/Backups/" + Ultimo() + ".rar")) << Painel().TextoLog();
    // Compares the bytes with the archive at the local destination, so a truncated upload would
    // not pass.
    EXPECT_EQ(arquivos.at("/Backups/" + Ultimo() + ".rar"), LeArquivo(ArquivoLocal()));
    EXPECT_FALSE(arquivos.count("/Backups/velho1.rar"));
    EXPECT_TRUE(arquivos.count("/Backups/velho2.rar"));
    EXPECT_TRUE(TemLinha(" - Enviando arquivo ao Dropbox para o destino: \"ana@exemplo.com.br/Backups/\""));
    EXPECT_TRUE(TemLinha(" - Arquivo enviado ao Dropbox para o destino: \"ana@exemplo.com.br/Backups/\""));
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido do Dropbox: \"/Backups/velho1.rar\""));
    // With 2 given to CriaTarefa, two copies remain: there were velho1 and velho2, the new archive
    // makes three, and the oldest one goes from both the service and the records.
    EXPECT_EQ(CopiasRegistradas(linha), (std::vector<std::string>{"velho2.rar", Ultimo() + ".rar"}));
    SemSegredos();
}

TEST_F(DropboxDriveTeste, DropboxComTokenQuePrecisaDaTrocaEnviaComORefresh) {
    // The peer keeps exchanges from earlier tests, so this count is also the position of the first
    // exchange that this run makes.
    const size_t trocasAntes = Nuvem().Trocas().size();
    const int tarefa = CriaTarefa(0);
    const int linha = InsereDropbox(tarefa, "/Troca/", kConta, kRefresh);

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_TRUE(Nuvem().ArquivosDropbox().count("/Troca/" + Ultimo() + ".rar"));
    const auto trocas = Nuvem().Trocas();
    // Must stop the test on failure, because the next lines index the list at trocasAntes.
    ASSERT_GT(trocas.size(), trocasAntes);
    EXPECT_EQ(trocas[trocasAntes].at("conta"), kConta);
    EXPECT_EQ(trocas[trocasAntes].at("token"), kRefresh);
    EXPECT_EQ(TokenDropbox(kConta), kRefresh);  // the same refresh token came back: the row is left alone
    EXPECT_EQ(CopiasRegistradas(linha), std::vector<std::string>{Ultimo() + ".rar"});
    // Bearer tokens go to the API only, never to the vendor's exchange.
    for (const auto& r : Nuvem().Registros()) {
        // rfind with position 0 matches only at the start of the request line, so this selects the
        // calls to the vendor's Dropbox routes.
        if (r.linha.rfind("POST /dropbox/", 0) == 0) {
            EXPECT_TRUE(r.autorizacao.empty()) << r.linha;
        }
    }
    SemSegredos();
}

// The exchange hands back a new refresh token: the account's row keeps it and the upload goes with it.
TEST_F(DropboxDriveTeste, DropboxTokenRenovadoNaTrocaFicaNaConta) {
    // The third argument is the new refresh token that comes back along with the access token.
    // Without it, as in SetUp, the account's row keeps the old one.
    Nuvem().DefineTroca(kRefresh, kTrocado, "dbx-refresh-novo");
    const int tarefa = CriaTarefa(0);
    const int linha = InsereDropbox(tarefa, "/Renovado/", kConta, kRefresh);

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_TRUE(Nuvem().ArquivosDropbox().count("/Renovado/" + Ultimo() + ".rar"));
    EXPECT_EQ(TokenDropbox(kConta), "dbx-refresh-novo");
    EXPECT_EQ(CopiasRegistradas(linha), std::vector<std::string>{Ultimo() + ".rar"});
    // Checked here because SemSegredos does not know this token.
    EXPECT_EQ(Painel().TextoLog().find("dbx-refresh-novo"), std::string::npos);
}

// A token that cannot be used, a full account, an unreadable space reply: one error with its line, and the Google
// Drive row after it still runs.
TEST_F(DropboxDriveTeste, FalhaDoDropboxEUmErroEODestinoSeguinteRoda) {
    // One way for the Dropbox row to fail: the token it uses, the space the peer reports, and the
    // part of the error line that must appear.
    struct Caso {
        const char* nome;
        std::string token;
        int64_t alocado;
        int64_t usado;
        const char* linha;
    };
    // Each case isolates one cause. The expired token has plenty of space, the full account has
    // 1000 - 1000 = 0 bytes free with a good token, and an allocation of -1 stands for a reply
    // without usable space, which is reported as a connection failure and not as a full account.
    const std::vector<Caso> casos = {
        {"vencido", "dbx-vencido", int64_t(1) << 31, 0,
         " - Erro ao obter as informações da conta! Acesse o menu \"Ferramentas/Dropbox\" e verifique se o Zel Backup "
         "está vinculado ao DropBox."},
        {"cheio", kDireto, 1000, 1000, "\"ana@exemplo.com.br/Cheio/\"! Sem espaço disponível."},
        {"sem alocacao", kDireto, -1, 0, "\"ana@exemplo.com.br/Cheio/\"! Falha de conexão com o serviço do Dropbox."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Nuvem().DefineEspacoDropbox(caso.alocado, caso.usado);
        // A new task for each case, so the copies recorded by one case do not enter the retention
        // of the next.
        const int tarefa = CriaTarefa(1);
        const int dropbox = InsereDropbox(tarefa, "/Cheio/", kConta, caso.token);
        const int drive = InsereGoogle(tarefa, "Backups/", "ana.drive", kTokenGoogle, "pasta-cheio");
        EXPECT_EQ(Roda(tarefa), 1) << Painel().TextoLog();
        EXPECT_TRUE(TemLinha(caso.linha)) << Painel().TextoLog();
        EXPECT_FALSE(Nuvem().ArquivosDropbox().count("/Cheio/" + Ultimo() + ".rar"));
        EXPECT_TRUE(CopiasRegistradas(dropbox).empty());
        // The Drive row comes after the failed Dropbox row and still gets its archive and its
        // record, which leaves the run at one error.
        EXPECT_EQ(CopiasRegistradas(drive), std::vector<std::string>{Ultimo() + ".rar"});
        EXPECT_TRUE(TemLinha("Fim das cópias em nuvem: 1 erros."));
        SemSegredos();
    }
}

// A destination whose account is gone from this computer (removed, or never set) is one error with its line each;
// the other destinations still get the archive.
TEST_F(DropboxDriveTeste, DestinoSemContaEUmErroComSuaLinha) {
    const int tarefa = CriaTarefa(0);
    // Inserted by hand because the row must name an account, 999, that the accounts table does not
    // have.
    banco_.Executa("insert into tb_tarefas_destinos_nuvem (id_tarefa, id_nuvem, destino, id_dropbox_conta) "
                   "values (?, 0, '/Removida/', 999)",
                   {tarefa});
    // Here the OneDrive row, kind 3, has no account at all. Both forms must lead to the same
    // message, with the provider's name and the row's destination in it.
    InsereNuvem(tarefa, 3, "/SemConta");
    const int drive = InsereGoogle(tarefa, "Backups/", "ana.drive", kTokenGoogle, "pasta-sem-conta");

    EXPECT_EQ(Roda(tarefa), 2) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Erro no envio à nuvem Dropbox \"/Removida/\": a conta do destino não foi encontrada "
                         "neste computador."))
        << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Erro no envio à nuvem OneDrive \"/SemConta\": a conta do destino não foi encontrada "
                         "neste computador."))
        << Painel().TextoLog();
    EXPECT_TRUE(TemLinha("Fim das cópias em nuvem: 2 erros."));
    EXPECT_EQ(CopiasRegistradas(drive), std::vector<std::string>{Ultimo() + ".rar"});
}

TEST_F(DropboxDriveTeste, GoogleDriveGuardaOIdERemovePorEle) {
    // The file exists on the peer under an id of its own, and the recorded copy below carries the
    // same id. Removal goes by this id, as the service lets several files share a name.
    Nuvem().AcrescentaArquivoDrive("g-velho", "velho.rar");
    const int tarefa = CriaTarefa(1);
    const int linha = InsereGoogle(tarefa, "Minha Pasta/", "ana.drive", kTokenGoogle, "pasta-1");
    InsereCopia(tarefa, linha, "velho.rar", "g-velho");

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    std::string id;
    // Looks for the upload by name and parent folder, since the id is given by the service. A
    // second match means that the archive was sent twice.
    for (const auto& [chave, arquivo] : Nuvem().ArquivosDrive())
        if (arquivo.nome == Ultimo() + ".rar" && arquivo.pais == std::vector<std::string>{"pasta-1"}) {
            EXPECT_TRUE(id.empty()) << "enviado duas vezes";
            id = chave;
            EXPECT_EQ(arquivo.conteudo, LeArquivo(ArquivoLocal()));
        }
    ASSERT_FALSE(id.empty()) << Painel().TextoLog();
    EXPECT_FALSE(Nuvem().ArquivosDrive().count("g-velho"));
    // The line joins account and folder without a separator, so "ana.drive" and "Minha Pasta/"
    // read as one word.
    EXPECT_TRUE(TemLinha(" - Enviando arquivo ao Google Drive para o destino: \"ana.driveMinha Pasta/\""));
    EXPECT_TRUE(TemLinha(" - Arquivo enviado ao Google Drive para o destino: \"ana.driveMinha Pasta/\""));
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido do Google Drive: \"velho.rar\""));
    EXPECT_EQ(CopiasRegistradas(linha), std::vector<std::string>{Ultimo() + ".rar"});
    // The id must be the one the service gave to this very upload; a later run needs it to remove
    // the copy.
    EXPECT_EQ(banco_.Escalar("select google_file_id from tb_tarefas_arquivos where id_tarefa_destino_nuvem = ?",
                             {linha})
                  .AsString(),
              id);
    SemSegredos();
}

// Kept copies that are no longer there as archives: one already gone, one emptied, one replaced by a folder. Each
// record goes, with the check's reason when it gave one; none is an error.
TEST_F(DropboxDriveTeste, DropboxCopiaAusenteVaziaOuPastaPerdeORegistroComSuaLinha) {
    const int tarefa = CriaTarefa(1);
    const int linha = InsereDropbox(tarefa, "/Ret/", kConta, kDireto);
    // An archive without content and, on the next line, a folder with an archive's name. The third
    // copy, sumiu.rar, is never created on the peer.
    Nuvem().AcrescentaArquivoDropbox("/Ret/vazio.rar", "");
    Nuvem().AcrescentaPastaDropbox("/Ret/pasta.rar");
    for (const char* nome : {"sumiu.rar", "vazio.rar", "pasta.rar"}) InsereCopia(tarefa, linha, nome);

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    // With 1 copy to keep, all three old records are dropped, whatever was found in their place.
    EXPECT_EQ(CopiasRegistradas(linha), std::vector<std::string>{Ultimo() + ".rar"});
    EXPECT_TRUE(TemLinha(" - Erro ao remover arquivo antigo do Dropbox: \"/Ret/sumiu.rar\" O arquivo não foi "
                         "encontrado no DropBox \""))
        << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Erro ao remover arquivo antigo do Dropbox: \"/Ret/pasta.rar\" Resposta sem o tamanho "
                         "do arquivo."))
        << Painel().TextoLog();
    // The empty file gives no line, neither as removed nor as an error, unlike the other two.
    EXPECT_FALSE(TemLinha("\"/Ret/vazio.rar\"")) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha("Fim das cópias em nuvem: 0 erros."));

    // The next run finds nothing left to drop.
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    // The three records are gone, so the only earlier copy left is the archive of the first run,
    // which really is on the service and raises no removal error.
    EXPECT_FALSE(TemLinha("Erro ao remover")) << Painel().TextoLog();
}

// The archives of earlier cycles: one removed, one whose removal fails, one already gone; each has its line and
// none is an error.
TEST_F(DropboxDriveTeste, DropboxCiclosAnterioresEscrevemSuasLinhas) {
    // This test calls EnviaParaDestino itself instead of Roda, because it has to hand over the
    // list of earlier cycles directly.
    const int tarefa = CriaTarefa(0);
    InsereDropbox(tarefa, "/Ciclo/", kConta, kDireto);
    // ciclo2 is left out on purpose: it is in the retention list below but not on the service.
    for (const char* nome : {"/Ciclo/ciclo1.rar", "/Ciclo/ciclo3.rar"}) Nuvem().AcrescentaArquivoDropbox(nome, "antigo");
    DadosTarefa dados = Dados(tarefa);
    ASSERT_EQ(dados.destinosNuvem.size(), 1u);
    const std::string arquivo = Caminho("trabalho/novo.rar");
    EscreveArquivo(arquivo, "arquivo novo");
    // Roda is not used here, so the log is cleared by hand to keep the lines below free of earlier
    // text.
    Painel().LimpaLog();

    std::unique_ptr<Destino> destino = DestinoNuvem(Contexto(), dados, dados.destinosNuvem.front());
    // Stops the test when the factory gives no destination, since the pointer is dereferenced
    // below.
    ASSERT_TRUE(destino);
    // The first removal (ciclo1) fails on the service.
    Nuvem().FalhaProximaRemocaoDropbox();
    // The cycle names have no extension, while the files on the service end in .rar.
    const RetencaoCopias retencao{0, {"ciclo1", "ciclo2", "ciclo3"}, true};
    // Failed removals of old cycles do not change the result: the new archive was sent, so the
    // call returns 0.
    EXPECT_EQ(EnviaParaDestino(Contexto(), dados, *destino, arquivo, retencao), 0) << Painel().TextoLog();

    const auto arquivos = Nuvem().ArquivosDropbox();
    EXPECT_TRUE(arquivos.count("/Ciclo/novo.rar"));
    EXPECT_TRUE(arquivos.count("/Ciclo/ciclo1.rar"));
    EXPECT_FALSE(arquivos.count("/Ciclo/ciclo3.rar"));
    EXPECT_TRUE(TemLinha(" - Erro ao remover o Arquivo antigo do Dropbox: ana@exemplo.com.br "
                         "\"ana@exemplo.com.br/Ciclo/ciclo1.rar\" "))
        << Painel().TextoLog();
    // The line for ciclo2. It gives the reason without naming the archive, unlike the other two.
    EXPECT_TRUE(TemLinha(" - Erro ao excluir o arquivo antigo: O arquivo não foi encontrado no DropBox"))
        << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido do Dropbox: ana@exemplo.com.br "
                         "\"ana@exemplo.com.br/Ciclo/ciclo3.rar\""))
        << Painel().TextoLog();
}

// A Google Drive copy recorded without a file id cannot be removed there: its record stays, with no line.
TEST_F(DropboxDriveTeste, GoogleDriveSemIdDeArquivoFicaComoEsta) {
    Nuvem().AcrescentaArquivoDrive("g-velho2", "velho2.rar");
    const int tarefa = CriaTarefa(1);
    const int linha = InsereGoogle(tarefa, "Pasta/", "ana.drive", kTokenGoogle, "pasta-3");
    // No file id is passed, so there is nothing to ask the service to remove.
    InsereCopia(tarefa, linha, "semid.rar");
    InsereCopia(tarefa, linha, "velho2.rar", "g-velho2");

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_FALSE(Nuvem().ArquivosDrive().count("g-velho2"));
    // Two records although the task keeps 1: semid.rar cannot be removed and stays, while
    // velho2.rar, which has an id, leaves both the service and the list.
    EXPECT_EQ(CopiasRegistradas(linha), (std::vector<std::string>{"semid.rar", Ultimo() + ".rar"}));
    EXPECT_FALSE(TemLinha("semid.rar")) << Painel().TextoLog();
}

// Every cloud row reaches the provider of its kind from the run's factory, with its own account, the folder its
// kind sends to and the copy to remove.
TEST_F(DropboxDriveTeste, CadaDestinoRecebeSeuProvedorDaFabrica) {
    // One call received by a provider. For a removal, nome and id come from the recorded copy; for
    // an upload they stay empty.
    struct Chamada {
        zel::Nuvem nuvem;
        std::string conta, token, operacao, pasta, nome, id;
    };
    std::vector<Chamada> chamadas;
    // A provider that talks to no service: it writes each upload and removal into the test's
    // vector and reports success. The run creates and owns the providers, so the records have to
    // live outside them.
    class ProvedorGravado : public ProvedorNuvem {
    public:
        ProvedorGravado(zel::Nuvem nuvem, ContaNuvem conta, std::vector<Chamada>& chamadas)
            : nuvem_(nuvem), conta_(std::move(conta)), chamadas_(chamadas) {}
        zel::Nuvem Tipo() const override { return nuvem_; }
        ListagemPastas ListaPastas(const std::string&) override { return {}; }
        ResultadoNuvem VerificaConta() override { return {true, FalhaNuvem::Nenhuma, "", conta_.nome}; }
        ResultadoNuvem Envia(const std::string&, const std::string& pasta) override {
            chamadas_.push_back({nuvem_, Nome(), conta_.token, "envia", pasta, "", ""});
            // Only Google Drive answers with a file id, which is what its record is later removed
            // by.
            return {true, FalhaNuvem::Nenhuma, "", nuvem_ == zel::Nuvem::GoogleDrive ? "g-novo" : ""};
        }
        RemocaoNuvem Remove(const CopiaNuvem& copia, std::string&) override {
            chamadas_.push_back({nuvem_, Nome(), conta_.token, "remove", copia.pasta, copia.nome, copia.id});
            return RemocaoNuvem::Removida;
        }

    private:
        // An Amazon S3 account is recognised by its bucket, the others by their name.
        std::string Nome() const { return nuvem_ == zel::Nuvem::AmazonS3 ? conta_.s3.bucket : conta_.nome; }
        zel::Nuvem nuvem_;
        ContaNuvem conta_;
        std::vector<Chamada>& chamadas_;
    };
    const FabricaNuvem fabrica = [&chamadas](zel::Nuvem nuvem, const ContaNuvem& conta, const AmbienteNuvem&) {
        return std::make_unique<ProvedorGravado>(nuvem, conta, chamadas);
    };
    // The context keeps a pointer to this local object, so the object must outlive the run, and
    // the pointer is cleared at the end of the test.
    Contexto().fabricaNuvem = &fabrica;

    const int tarefa = CriaTarefa(1);
    banco_.Executa("insert into tb_onedrive_contas (id_computador, conta, token) values (?, 'ana.one', 'od-tok')",
                   {kComputadorCiclo});
    // Read right after the insert, because the next insert changes the value.
    const int contaOne = static_cast<int>(banco_.UltimoId());
    // A braced list is evaluated in order, so the rows are created in this sequence and linhas[1]
    // is the Google Drive row, which the loop below relies on for its file id.
    const std::vector<int> linhas = {
        InsereDropbox(tarefa, "/Dbx/", kConta, kDireto),
        InsereGoogle(tarefa, "Backups/", "ana.drive", kTokenGoogle, "pasta-g"),
        InsereNuvem(tarefa, 2, "/pasta"),
        InsereNuvem(tarefa, 4, "/ignorada"),
    };
    banco_.Executa("insert into tb_tarefas_destinos_nuvem (id_tarefa, id_nuvem, destino, id_onedrive_conta) values "
                   "(?, 3, '/One', ?)",
                   {tarefa, contaOne});
    // UltimoId still refers to the OneDrive row just inserted. That row is not in linhas, so its
    // old copy is recorded here.
    InsereCopia(tarefa, static_cast<int>(banco_.UltimoId()), "velho.rar");
    for (int linha : linhas) InsereCopia(tarefa, linha, "velho.rar", linha == linhas[1] ? "g-1" : "");

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    // Returns the first matching call or null. The pointers into chamadas stay valid because
    // nothing is added to the vector after the run.
    const auto acha = [&chamadas](zel::Nuvem nuvem, const std::string& operacao) -> const Chamada* {
        for (const Chamada& c : chamadas)
            if (c.nuvem == nuvem && c.operacao == operacao) return &c;
        return nullptr;
    };
    struct Esperado {
        zel::Nuvem nuvem;
        std::string conta, token, pastaEnvio, pastaRemocao, id;
    };
    const std::string computador = "/" + NomeComputador() + "/";
    // Upload and removal folders differ for two kinds. Google Drive sends to the folder id
    // "pasta-g" but passes the row's text "Backups/" on removal. ZelBackupCloud ignores the row's
    // "/ignorada", sends to a folder named after the computer and removes with "/". Amazon S3
    // turns "/pasta" into "pasta/" for both.
    for (const Esperado& e : std::vector<Esperado>{
             {zel::Nuvem::Dropbox, kConta, kDireto, "/Dbx/", "/Dbx/", ""},
             {zel::Nuvem::GoogleDrive, "ana.drive", kTokenGoogle, "pasta-g", "Backups/", "g-1"},
             {zel::Nuvem::AmazonS3, kBucketS3, "", "pasta/", "pasta/", ""},
             {zel::Nuvem::ZelBackupCloud, "", "", computador, "/", ""},
             {zel::Nuvem::OneDrive, "ana.one", "od-tok", "/One", "/One", ""},
         }) {
        SCOPED_TRACE(TextoNuvem(IdDaNuvem(e.nuvem)));
        const Chamada* envio = acha(e.nuvem, "envia");
        // The calls are checked for null before they are read, so a provider that was never
        // reached fails with the name of its cloud in the trace.
        ASSERT_TRUE(envio);
        EXPECT_EQ(envio->conta, e.conta);
        EXPECT_EQ(envio->token, e.token);
        EXPECT_EQ(envio->pasta, e.pastaEnvio);
        const Chamada* remocao = acha(e.nuvem, "remove");
        ASSERT_TRUE(remocao);
        EXPECT_EQ(remocao->pasta, e.pastaRemocao);
        EXPECT_EQ(remocao->nome, "velho.rar");
        EXPECT_EQ(remocao->id, e.id);
    }
    // Five rows with one upload and one removal each make ten calls, so no row was sent twice or
    // reached a second provider.
    EXPECT_EQ(chamadas.size(), 10u);
    Contexto().fabricaNuvem = nullptr;
}

// The drive's root is stored as an empty folder id: the archive goes to the root.
TEST_F(DropboxDriveTeste, GoogleDriveComPastaVaziaEnviaParaARaiz) {
    const int tarefa = CriaTarefa(0);
    // The destination text is "/" and the folder id is empty.
    const int linha = InsereGoogle(tarefa, "/", "ana.drive", kTokenGoogle, "");
    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    bool naRaiz = false;
    for (const auto& [id, arquivo] : Nuvem().ArquivosDrive())
        naRaiz = naRaiz || (arquivo.nome == Ultimo() + ".rar" && arquivo.pais == std::vector<std::string>{"root"});
    EXPECT_TRUE(naRaiz);
    EXPECT_EQ(CopiasRegistradas(linha), std::vector<std::string>{Ultimo() + ".rar"});
}

TEST_F(DropboxDriveTeste, GoogleDriveSemProgramaOuComTokenRecusadoEUmErro) {
    const int tarefa = CriaTarefa(1);
    // The peer knows a single Google token, the one from SetUp, so it refuses this one.
    const int recusado = InsereGoogle(tarefa, "X/", "ana.drive", "gd-token-errado", "pasta-2");
    ASSERT_EQ(Roda(tarefa), 1) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Erro no envio ao Google Drive para o destino: \"ana.driveX/\" ")) << Painel().TextoLog();
    EXPECT_TRUE(CopiasRegistradas(recusado).empty());

    // The same task runs again without the cloud program. The error line has the same beginning as
    // before but now ends with the missing program as its reason.
    std::filesystem::remove(Programa() + "zelbackupcloud");
    ASSERT_EQ(Roda(tarefa), 1) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Erro no envio ao Google Drive para o destino: \"ana.driveX/\" Executável "
                         "zelbackupcloud não encontrado."))
        << Painel().TextoLog();
}

// A cloud program that fails before its reply (a library it cannot load, a crash, killed without a word): each
// destination's line gives the reason, and neither copy is recorded.
TEST_F(DropboxDriveTeste, ProgramaQueFalhaAntesDaRespostaDaOMotivoNaLinha) {
    // A shell script body that takes the place of the cloud program, and the reason expected at
    // the end of both error lines.
    struct Caso {
        const char* nome;
        const char* script;
        const char* motivo;
    };
    // The first reason is only the beginning of what the script writes. In the second, two lines
    // on stderr become one, joined by a space. The third script writes nothing, so the reason is
    // the exit code of a process killed by signal 9: 128 + 9 = 137.
    const std::vector<Caso> casos = {
        {"biblioteca que falta",
         "echo 'zelbackupcloud: error while loading shared libraries: libfalta.so.1: cannot open shared object "
         "file: No such file or directory' >&2\nexit 127\n",
         "zelbackupcloud: error while loading shared libraries: libfalta.so.1: cannot open shared object file"},
        {"morto por sinal", "printf 'Falha de segmentação\\nao enviar\\n' >&2\nkill -SEGV $$\n",
         "Falha de segmentação ao enviar"},
        {"mudo", "kill -KILL $$\n", "O zelbackupcloud terminou sem resposta (código de saída 137)."},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const std::string programa = Programa() + "zelbackupcloud";
        std::filesystem::remove(programa);
        EscreveArquivo(programa, std::string("#!/bin/sh\n") + caso.script);
        // The new file needs execute permission; without it every case would fail to start and not
        // fail in its own way.
        std::filesystem::permissions(programa, std::filesystem::perms::owner_all);
        const int tarefa = CriaTarefa(0);
        const int dropbox = InsereDropbox(tarefa, "/Falha/", kConta, kDireto);
        const int drive = InsereGoogle(tarefa, "Backups/", "ana.drive", kTokenGoogle, "pasta-falha");

        // The program fails once for each destination, so a task with two cloud rows counts two
        // errors.
        EXPECT_EQ(Roda(tarefa), 2) << Painel().TextoLog();
        // The two kinds of line differ in form: Dropbox puts a colon after the quoted destination,
        // Google Drive a space.
        EXPECT_TRUE(TemLinha(" - Erro no envio ao Dropbox para o destino: \"ana@exemplo.com.br/Falha/\": " +
                             std::string(caso.motivo)))
            << Painel().TextoLog();
        EXPECT_TRUE(TemLinha(" - Erro no envio ao Google Drive para o destino: \"ana.driveBackups/\" " +
                             std::string(caso.motivo)))
            << Painel().TextoLog();
        EXPECT_TRUE(CopiasRegistradas(dropbox).empty());
        EXPECT_TRUE(CopiasRegistradas(drive).empty());
    }
}

// Lines the cloud program (or a library it loads) writes after its reply share the pipe with it: the uploads and
// the removal are done, so both copies are recorded (the Google Drive one with its file id), the old one goes and
// the run counts no error.
TEST_F(DropboxDriveTeste, LinhaDepoisDaRespostaNaoDesfazOEnvio) {
    const std::string programa = Programa() + "zelbackupcloud";
    // The wrapper below finds the real program through its own path plus "-real", so both must
    // stay in the same folder.
    std::filesystem::rename(programa, programa + "-real");
    // Runs the real program with the same arguments, then adds a line to stdout and one to stderr.
    // The stdout line ends in a brace, so taking the text up to the last brace as the reply would
    // include the notice. The exit code is saved first, because after the echoes $? would be
    // theirs.
    EscreveArquivo(programa, "#!/bin/sh\n\"$0-real\" \"$@\"\ncodigo=$?\necho 'aviso: sessão encerrada }'\n"
                             "echo 'aviso: biblioteca descarregada' >&2\nexit $codigo\n");
    std::filesystem::permissions(programa, std::filesystem::perms::owner_all);
    Nuvem().AcrescentaArquivoDrive("g-depois", "velho.rar");
    const int tarefa = CriaTarefa(1);
    const int dropbox = InsereDropbox(tarefa, "/Depois/", kConta, kDireto);
    const int drive = InsereGoogle(tarefa, "Depois/", "ana.drive", kTokenGoogle, "pasta-depois");
    InsereCopia(tarefa, drive, "velho.rar", "g-depois");

    ASSERT_EQ(Roda(tarefa), 0) << Painel().TextoLog();
    EXPECT_TRUE(Nuvem().ArquivosDropbox().count("/Depois/" + Ultimo() + ".rar"));
    EXPECT_EQ(CopiasRegistradas(dropbox), std::vector<std::string>{Ultimo() + ".rar"});
    EXPECT_EQ(CopiasRegistradas(drive), std::vector<std::string>{Ultimo() + ".rar"});
    std::string id;
    // Finds the upload by name and parent folder to learn its id, which must match the one
    // recorded although more text followed the reply.
    for (const auto& [chave, arquivo] : Nuvem().ArquivosDrive())
        if (arquivo.nome == Ultimo() + ".rar" && arquivo.pais == std::vector<std::string>{"pasta-depois"}) id = chave;
    ASSERT_FALSE(id.empty()) << Painel().TextoLog();
    EXPECT_EQ(banco_.Escalar("select google_file_id from tb_tarefas_arquivos where id_tarefa_destino_nuvem = ?",
                             {drive})
                  .AsString(),
              id);
    // The old copy is removed through the same wrapper, so a removal's reply must also survive the
    // added lines.
    EXPECT_FALSE(Nuvem().ArquivosDrive().count("g-depois"));
    EXPECT_TRUE(TemLinha(" - Arquivo antigo removido do Google Drive: \"velho.rar\"")) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha("Fim das cópias em nuvem: 0 erros.")) << Painel().TextoLog();
    SemSegredos();
}

// Without the cloud program both destinations say so with the same text: one error each, no copy recorded.
TEST_F(DropboxDriveTeste, SemProgramaNuvemOsDoisDestinosDizemOMesmo) {
    // The local destination does not need this program, so the run still makes its archive and
    // only the two cloud rows fail.
    std::filesystem::remove(Programa() + "zelbackupcloud");
    const int tarefa = CriaTarefa(0);
    const int dropbox = InsereDropbox(tarefa, "/Sem/", kConta, kDireto);
    const int drive = InsereGoogle(tarefa, "Sem/", "ana.drive", kTokenGoogle, "pasta-sem");

    // The Dropbox token is valid and accepted directly, so its error comes from the missing
    // program and not from the account check.
    EXPECT_EQ(Roda(tarefa), 2) << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Erro no envio ao Dropbox para o destino: \"ana@exemplo.com.br/Sem/\": Executável "
                         "zelbackupcloud não encontrado."))
        << Painel().TextoLog();
    EXPECT_TRUE(TemLinha(" - Erro no envio ao Google Drive para o destino: \"ana.driveSem/\" Executável "
                         "zelbackupcloud não encontrado."))
        << Painel().TextoLog();
    EXPECT_TRUE(CopiasRegistradas(dropbox).empty());
    EXPECT_TRUE(CopiasRegistradas(drive).empty());
}

}  // namespace
}  // namespace zel::teste
