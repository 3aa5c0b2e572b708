// The cloud providers: the factory's kinds, and the folder listings of Dropbox, Google Drive (through the cloud
// transfer program) and OneDrive against the local peers, every page followed and every failure reported.
#include <gtest/gtest.h>

#include <algorithm>

#include "cloud/provedor_nuvem.h"
#include "support/cloud_peers.h"
#include "support/graph_peer.h"
#include "support/program_folder.h"
#include "support/test_doubles.h"
#include "support/vendor_server.h"

namespace zel::teste {
namespace {

// Checks the providers made by the standard factory: their kinds, account checks and folder
// listings. The fixture starts local peers, points the settings at them and builds a provider for
// a given cloud and token; each test fills a peer, lists folders, and compares name and reference
// pairs, error texts or the peer's request log. The factory and S3 tests do without the fixture,
// the latter replacing the bucket listing with a function of its own. A listing that fails partway
// has to come back with no folders, so that a partial list is not taken for a complete one.
constexpr const char* kTokenDropbox = "dbx-acesso-ana";
constexpr const char* kTokenGoogle = "gd-token-ana";
constexpr const char* kRefreshOneDrive = "od-refresh-ana";
constexpr const char* kAcessoOneDrive = "od-acesso-ana";

// Removes one final slash at most. The emptiness test must come first, because back() on an empty
// string is undefined.
std::string SemBarraFinal(std::string url) {
    if (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// Gives "Backups=p1" for a folder named Backups with reference p1. The order is kept, so comparing
// the result also checks the order of the listing.
std::vector<std::string> Nomes(const ListagemPastas& l) {
    std::vector<std::string> nomes;
    for (const PastaNuvem& p : l.pastas) nomes.push_back(p.nome + "=" + p.referencia);
    return nomes;
}

TEST(FabricaNuvem, CadaTipoGuardadoTemSeuProvedor) {
    const AjustesInstalacao ajustes;
    SemEspera espera;
    // Creating a provider must work with a program folder that does not exist and with no S3
    // functions; nothing is contacted here.
    const AmbienteNuvem ambiente{ajustes, espera, "/nao/existe/", {}, nullptr};
    for (Nuvem nuvem : {Nuvem::Dropbox, Nuvem::GoogleDrive, Nuvem::AmazonS3, Nuvem::OneDrive, Nuvem::ZelBackupCloud}) {
        SCOPED_TRACE(TextoNuvem(IdDaNuvem(nuvem)));
        // The id must lead back to the same kind before the provider built for it means anything.
        ASSERT_EQ(NuvemDoId(IdDaNuvem(nuvem)), nuvem);
        const std::unique_ptr<ProvedorNuvem> provedor = FabricaNuvemPadrao()(nuvem, ContaNuvem{}, ambiente);
        ASSERT_TRUE(provedor);
        EXPECT_EQ(provedor->Tipo(), nuvem);
    }
    // Ids outside the known kinds give no value rather than some default cloud.
    EXPECT_EQ(NuvemDoId(-1), std::nullopt);
    EXPECT_EQ(NuvemDoId(5), std::nullopt);
}

// The account check of an S3 account: its bucket must be among those its keys list.
TEST(ProvedorS3, ContaVerificadaPelaListaDeBuckets) {
    // Static because a lambda converted to a function pointer cannot capture a local. The pointer
    // it returns stays valid until the next case assigns a new text.
    static std::u16string resposta;
    FuncoesS3 funcoes;
    funcoes.listaBuckets = [](const char16_t*, const char16_t*, const char16_t*) { return resposta.c_str(); };
    const AjustesInstalacao ajustes;
    SemEspera espera;
    ContaNuvem conta;
    conta.s3 = {"AKIA1", "segredo", "sa-east-1", "zel-bkp"};
    // The settings, the wait and the function table are declared earlier and so outlive the
    // provider. The AmbienteNuvem itself is a temporary that ends with this statement, so the
    // provider must not depend on it afterwards.
    const auto provedor =
        FabricaNuvemPadrao()(Nuvem::AmazonS3, conta, AmbienteNuvem{ajustes, espera, "/nao/existe/", {}, &funcoes});
    struct Caso {
        std::u16string lista;
        bool ok;
        std::string erro;
    };
    // "zel-bkp-2" contains "zel-bkp", so a substring search would wrongly accept it: names are
    // compared whole. An error text from the library takes the same path, as it holds no such
    // name, and ends up in the message. An empty list leaves out the colon and the text after it.
    for (const Caso& caso : std::vector<Caso>{
             {u"outro,zel-bkp", true, ""},
             {u"outro,zel-bkp-2", false, "O bucket \"zel-bkp\" não foi encontrado: outro,zel-bkp-2"},
             {u"The AWS Access Key Id you provided does not exist", false,
              "O bucket \"zel-bkp\" não foi encontrado: The AWS Access Key Id you provided does not exist"},
             {u"", false, "O bucket \"zel-bkp\" não foi encontrado."},
         }) {
        resposta = caso.lista;
        const ResultadoNuvem r = provedor->VerificaConta();
        EXPECT_EQ(r.ok, caso.ok) << r.erro;
        EXPECT_EQ(r.erro, caso.erro);
        EXPECT_EQ(r.falha, caso.ok ? FalhaNuvem::Nenhuma : FalhaNuvem::Conta);
    }
}

class ListagemPastasTeste : public ::testing::Test {
protected:
    // Google Drive's address goes into the program folder's settings because its listing runs in a
    // separate program; Dropbox and OneDrive get theirs through ajustes_. For OneDrive the peer
    // learns a pair: the refresh token the account holds and the access token it is exchanged for.
    ListagemPastasTeste() {
        peer_.DefineTokensDropbox({kTokenDropbox});
        peer_.DefineTokenGoogle(kTokenGoogle);
        graph_.DefineTroca(kRefreshOneDrive, kAcessoOneDrive);
        pasta_.EscreveConfiguracao({{"url_google", SemBarraFinal(peer_.Url())}, {"ca_certificados", Certificados().ca}});
        ajustes_.caCertificados = Certificados().ca;
        ajustes_.nuvem.dropboxApi = SemBarraFinal(peer_.Url());
        ajustes_.nuvem.graph = SemBarraFinal(graph_.Url());
        ajustes_.urlsApi = {graph_.Url()};
    }

    // The local account ends when this returns, so the provider must not depend on it; ajustes_,
    // espera_ and pasta_ are fixture members and outlive the providers the tests create.
    std::unique_ptr<ProvedorNuvem> Provedor(Nuvem nuvem, const std::string& token) {
        ContaNuvem conta;
        conta.id = 7;
        conta.nome = "ana@exemplo.com.br";
        conta.token = token;
        return FabricaNuvemPadrao()(nuvem, conta, AmbienteNuvem{ajustes_, espera_, pasta_.Caminho(), {}, nullptr});
    }

    // Each test gets a new fixture, so folders and request logs start out empty. The exact
    // comparisons of root listings rely on that.
    PeerNuvem peer_;
    PeerGraph graph_;
    PastaProgramaTeste pasta_{{"zelbackupcloud"}};
    AjustesInstalacao ajustes_;
    SemEspera espera_;
};

TEST_F(ListagemPastasTeste, DropboxSegueTodasAsPaginasEListaPastasComPonto) {
    // A dot in "/backup.2020" must not make it pass for a file, and "/Backups/Dentro" must not
    // show up in the root.
    for (const char* p : {"/Backups", "/backup.2020", "/Relatórios Mês", "/Zeta", "/Backups/Dentro"})
        peer_.AcrescentaPastaDropbox(p);
    // Files are left out of the result but still take up room in the peer's pages.
    peer_.AcrescentaArquivoDropbox("/nota.txt", "x");
    peer_.AcrescentaArquivoDropbox("/Backups/copia.rar", "x");
    const auto provedor = Provedor(Nuvem::Dropbox, kTokenDropbox);

    const ListagemPastas raiz = provedor->ListaPastas("");
    ASSERT_TRUE(raiz.ok) << raiz.erro;
    // In the peer's order (its folders sorted by display path, upper case first).
    EXPECT_EQ(Nomes(raiz), (std::vector<std::string>{"backups=/backups", "relatórios mês=/relatórios mês",
                                                     "zeta=/zeta", "backup.2020=/backup.2020"}));
    // Five entries in the root: list_folder and two continuations, all with the bearer token.
    std::vector<std::string> rotas;
    for (const auto& r : peer_.Registros()) {
        if (r.linha.find("list_folder") == std::string::npos) continue;
        rotas.push_back(r.linha);
        EXPECT_EQ(r.autorizacao, std::string("Bearer ") + kTokenDropbox);
    }
    EXPECT_EQ(rotas, (std::vector<std::string>{"POST /2/files/list_folder", "POST /2/files/list_folder/continue",
                                               "POST /2/files/list_folder/continue"}));

    // This reference is the one the root listing returned, lower case included. The file copia.rar
    // in the folder is left out.
    const ListagemPastas dentro = provedor->ListaPastas("/backups");
    ASSERT_TRUE(dentro.ok) << dentro.erro;
    EXPECT_EQ(Nomes(dentro), (std::vector<std::string>{"dentro=/backups/dentro"}));
}

TEST_F(ListagemPastasTeste, DropboxRelataContinuacaoRecusadaEPastaInexistente) {
    // Three folders are enough to need a second page, so the refused continuation is really
    // requested.
    for (const char* p : {"/A", "/B", "/C"}) peer_.AcrescentaPastaDropbox(p);
    const auto provedor = Provedor(Nuvem::Dropbox, kTokenDropbox);
    peer_.FalhaProximaContinuacaoDropbox();
    // "/" stands for the root just as the empty text does.
    const ListagemPastas interrompida = provedor->ListaPastas("/");
    EXPECT_FALSE(interrompida.ok);
    EXPECT_NE(interrompida.erro.find("reset"), std::string::npos) << interrompida.erro;
    // The folders of the first page, already received, are dropped with the failure.
    EXPECT_TRUE(interrompida.pastas.empty());

    // The armed failure was used up by the listing above; this one fails because the folder does
    // not exist, which has a flag of its own besides the message.
    const ListagemPastas ausente = provedor->ListaPastas("/sumiu");
    EXPECT_FALSE(ausente.ok);
    EXPECT_TRUE(ausente.naoEncontrada);
    EXPECT_EQ(ausente.erro, "Diretório \"/sumiu\" não encontrado.");

    const ListagemPastas semConta = Provedor(Nuvem::Dropbox, "token-recusado")->ListaPastas("");
    EXPECT_FALSE(semConta.ok);
    EXPECT_FALSE(semConta.erro.empty());
}

TEST_F(ListagemPastasTeste, GoogleDriveListaPeloProgramaComARaizVazia) {
    // The third field is the parent: p4 lies in p1 and the others in the root. The expected names
    // keep the order of insertion, with "Cópias" before "Antigos", so the listing is not sorted by
    // name.
    for (const PastaDrive& p : {PastaDrive{"p1", "Backups", "root"}, PastaDrive{"p2", "Cópias", "root"},
                                PastaDrive{"p3", "Antigos", "root"}, PastaDrive{"p4", "Dentro", "p1"}})
        peer_.AcrescentaPasta(p);
    const auto provedor = Provedor(Nuvem::GoogleDrive, kTokenGoogle);
    const ListagemPastas raiz = provedor->ListaPastas("");
    ASSERT_TRUE(raiz.ok) << raiz.erro;
    EXPECT_EQ(Nomes(raiz), (std::vector<std::string>{"Backups=p1", "Cópias=p2", "Antigos=p3"}));
    const ListagemPastas dentro = provedor->ListaPastas("p1");
    ASSERT_TRUE(dentro.ok) << dentro.erro;
    EXPECT_EQ(Nomes(dentro), (std::vector<std::string>{"Dentro=p4"}));

    // The service's own explanation has to reach the caller through the program's reply, without
    // the token the program was given.
    peer_.FalhaProximaListagemDrive(403);
    const ListagemPastas recusada = provedor->ListaPastas("");
    EXPECT_FALSE(recusada.ok);
    EXPECT_NE(recusada.erro.find("does not have access"), std::string::npos) << recusada.erro;
    EXPECT_EQ(recusada.erro.find(kTokenGoogle), std::string::npos);
}

TEST_F(ListagemPastasTeste, OneDriveSegueONextLinkComIdsCodificados) {
    // The arguments are id, name, parent id and whether it is a folder. The "!" and the space in
    // this id have to be percent-encoded in a request path.
    graph_.AcrescentaItem("01A!b c", "Backups", "", true);
    graph_.AcrescentaItem("02", "relatorio.pdf", "", false);
    graph_.AcrescentaItem("03", "Cópias", "", true);
    graph_.AcrescentaItem("04", "Zeta", "", true);
    graph_.AcrescentaItem("05", "Dentro", "01A!b c", true);
    graph_.AcrescentaItem("06", "Mais", "01A!b c", true);
    graph_.AcrescentaItem("07", "Ultima", "01A!b c", true);
    const auto provedor = Provedor(Nuvem::OneDrive, kRefreshOneDrive);

    const ListagemPastas raiz = provedor->ListaPastas("");
    ASSERT_TRUE(raiz.ok) << raiz.erro;
    EXPECT_EQ(Nomes(raiz), (std::vector<std::string>{"Backups=01A!b c", "Cópias=03", "Zeta=04"}));

    // The caller passes the id as listed, unencoded. The provider encodes it for the path: "!"
    // becomes %21 and the space %20, as the logged request shows.
    const ListagemPastas dentro = provedor->ListaPastas("01A!b c");
    ASSERT_TRUE(dentro.ok) << dentro.erro;
    EXPECT_EQ(Nomes(dentro), (std::vector<std::string>{"Dentro=05", "Mais=06", "Ultima=07"}));
    // Kept in a variable so that begin and end below belong to the same list.
    const auto registros = graph_.Registros();
    EXPECT_NE(std::find(registros.begin(), registros.end(), "GET /me/drive/items/01A%21b%20c/children"),
              registros.end());
}

TEST_F(ListagemPastasTeste, OneDriveRelataFalhasEProximaPaginaEmOutroEndereco) {
    // Three items make the root listing need a second page, which the failures below act on.
    for (const char* id : {"1", "2", "3"}) graph_.AcrescentaItem(id, std::string("P") + id, "", true);
    const auto provedor = Provedor(Nuvem::OneDrive, kRefreshOneDrive);

    graph_.FalhaProximaPagina(500);
    const ListagemPastas falhou = provedor->ListaPastas("");
    EXPECT_FALSE(falhou.ok);
    EXPECT_NE(falhou.erro.find("Falha da página."), std::string::npos) << falhou.erro;

    const ListagemPastas ausente = provedor->ListaPastas("nao-existe");
    EXPECT_FALSE(ausente.ok);
    EXPECT_TRUE(ausente.naoEncontrada);

    // The second page announced on another address: the token is not sent there.
    graph_.DefineProximaPaginaEm("https://127.0.0.2:9/");
    // The log already holds the earlier listings; counting from this size on leaves just the
    // requests of the next call.
    const size_t antes = graph_.Registros().size();
    const ListagemPastas desviada = provedor->ListaPastas("");
    EXPECT_FALSE(desviada.ok);
    EXPECT_TRUE(desviada.pastas.empty());
    EXPECT_NE(desviada.erro.find("outro endereço"), std::string::npos) << desviada.erro;
    const auto registros = graph_.Registros();
    // Exactly one request for the root: the first page was fetched, and the refused second page
    // was not asked of the original address instead.
    EXPECT_EQ(std::count(registros.begin() + static_cast<std::ptrdiff_t>(antes), registros.end(),
                         "GET /me/drive/root/children"),
              1);

    // No exchange was defined for this refresh token, so no access token is obtained. The failure
    // must still carry a text.
    const ListagemPastas semToken = Provedor(Nuvem::OneDrive, "refresh-recusado")->ListaPastas("");
    EXPECT_FALSE(semToken.ok);
    EXPECT_FALSE(semToken.erro.empty());
}

// Google Drive and OneDrive accounts are checked by listing their root.
TEST_F(ListagemPastasTeste, ContaDoDriveEDoOneDriveVerificadaPelaRaiz) {
    struct Caso {
        Nuvem nuvem;
        std::string token;
        bool ok;
    };
    // Each cloud is tried with an accepted and a refused token. No folders are added in this test,
    // so an empty root still counts as a valid account.
    for (const Caso& caso : std::vector<Caso>{{Nuvem::GoogleDrive, kTokenGoogle, true},
                                              {Nuvem::GoogleDrive, "gd-recusado", false},
                                              {Nuvem::OneDrive, kRefreshOneDrive, true},
                                              {Nuvem::OneDrive, "od-recusado", false}}) {
        SCOPED_TRACE(caso.token);
        const ResultadoNuvem r = Provedor(caso.nuvem, caso.token)->VerificaConta();
        EXPECT_EQ(r.ok, caso.ok) << r.erro;
        EXPECT_EQ(r.falha, caso.ok ? FalhaNuvem::Nenhuma : FalhaNuvem::Conta);
        EXPECT_EQ(r.erro.empty(), caso.ok) << r.erro;
        // The error text must not reveal the token, whichever one the account held.
        EXPECT_EQ(r.erro.find(caso.token), std::string::npos);
    }
}

}  // namespace
}  // namespace zel::teste
