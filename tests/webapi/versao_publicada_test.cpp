// The release as the vendor service publishes it: the version answer with the signed files' addresses, sizes and
// signatures, and the files themselves, downloaded and checked as the programs do.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/descritor.h"
#include "shared/assinatura.h"
#include "shared/text.h"
#include "shared/versao_publicada.h"
#include "support/temp_folder.h"
#include "support/test_doubles.h"
#include "support/test_files.h"
#include "support/vendor_server.h"
#include "support/versao_teste.h"

namespace zel::teste {
namespace {

constexpr const char* kVersaoNova = "3.0.2.0";
constexpr const char* kPacote = "3.0.2.0.zip";
constexpr const char* kInstalador = "zelbackup_3.0.2.0_amd64.deb";

// The published files and the server are built once and shared by the suite's tests, while the
// download folder and its descriptor belong to a single test. Tests must therefore leave the
// published folder unchanged and alter only their downloaded copy.
class VersaoPublicadaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        versoes_ = new PastaTemporaria("zel_versoes_");
        // The package comes to 70013 bytes: 70000 repeated letters plus a 13-byte ending that
        // would be missing from a truncated copy.
        EscreveArquivo(*versoes_ / kPacote, std::string(70000, 'p') + "fim do pacote");
        EscreveArquivo(*versoes_ / kInstalador, "!<arch>\n" + std::string(5000, 'i'));
        // This file sits in the same folder but is neither signed nor named to the server, so the
        // rejection test can ask for something that exists yet must not be served.
        EscreveArquivo(*versoes_ / "segredo.txt", "não servido");
        // Signing has to follow the writing, because each signature covers the file's contents
        // together with its version and kind.
        AssinaArquivo(ChaveEditor(), kVersaoNova, *versoes_ / kPacote, kTipoPacote);
        AssinaArquivo(ChaveEditor(), kVersaoNova, *versoes_ / kInstalador, kTipoInstalador);
        servidor_ = new ServidorVendedor({{"versao", kVersaoNova},
                                          {"urlzip", ""},
                                          {"url", ""},
                                          {"pasta_versoes", versoes_->Raiz()},
                                          {"pacote", kPacote},
                                          {"instalador", kInstalador}});
    }
    static void TearDownTestSuite() {
        // The server goes first because it was configured with the folder's path.
        delete servidor_;
        delete versoes_;
    }

    VersaoPublicada Consulta() {
        SemEspera espera;
        return ConsultaVersaoPublicada(servidor_->AcessoCliente(), "3.0.0.1", espera);
    }
    std::vector<std::string> Chaves() {
        std::string erro;
        // The keys come from the public half of the same test key that signed the files, so a
        // mismatch points to the data, version or kind.
        return LeChavesEditor(ChaveEditor().Publica(), erro);
    }
    // Every call reuses one path and truncates it, so an earlier download leaves no bytes behind.
    // The descriptor is opened for reading and writing and kept in the fixture, which lets a test
    // check or alter the file after the download returns.
    ResultadoDownload Baixa(const ArquivoPublicado& arquivo, const std::string& tipo) {
        destino_ = Descritor(::open((pasta_ / "baixado").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        OpcoesDownload opcoes;
        opcoes.caCertificados = servidor_->CaminhoCa();
        return BaixaArquivoAssinado(arquivo, tipo, kVersaoNova, Chaves(), destino_.get(), opcoes);
    }

    static inline PastaTemporaria* versoes_ = nullptr;
    static inline ServidorVendedor* servidor_ = nullptr;
    PastaTemporaria pasta_;
    Descritor destino_;
};

TEST_F(VersaoPublicadaTest, RespostaTrazEnderecosTamanhosEAssinaturasDosArquivos) {
    const VersaoPublicada v = Consulta();
    EXPECT_EQ(v.success, "true") << v.texto;
    EXPECT_EQ(v.versao, kVersaoNova);
    EXPECT_EQ(v.pacote.url, servidor_->UrlBase() + "arquivos/" + kPacote);
    EXPECT_EQ(v.pacote.tamanho, LeArquivo(*versoes_ / kPacote).size());
    // The signature file is trimmed before comparing, so whitespace around its text does not
    // matter.
    EXPECT_EQ(v.pacote.assinatura, Trim(LeArquivo(*versoes_ / kPacote + ".sig")));
    EXPECT_EQ(v.instalador.url, servidor_->UrlBase() + "arquivos/" + kInstalador);
    EXPECT_EQ(v.instalador.tamanho, LeArquivo(*versoes_ / kInstalador).size());
    EXPECT_EQ(v.instalador.assinatura, Trim(LeArquivo(*versoes_ / kInstalador + ".sig")));
    // An empty string means the published entry was accepted; otherwise the text is the error.
    EXPECT_EQ(ValidaArquivoPublicado(v.pacote), "");
}

TEST_F(VersaoPublicadaTest, CadaArquivoBaixadoConfereComOSeuTipo) {
    const VersaoPublicada v = Consulta();
    auto r = Baixa(v.pacote, kTipoPacote);
    ASSERT_TRUE(r.ok) << r.erro;
    EXPECT_EQ(LeArquivo(pasta_ / "baixado"), LeArquivo(*versoes_ / kPacote));
    EXPECT_EQ(ConfereArquivoAssinado(destino_.get(), v.pacote, kTipoPacote, kVersaoNova, Chaves()), "");

    r = Baixa(v.instalador, kTipoInstalador);
    ASSERT_TRUE(r.ok) << r.erro;
    EXPECT_EQ(ConfereArquivoAssinado(destino_.get(), v.instalador, kTipoInstalador, kVersaoNova, Chaves()), "");
    // A file changed on disk after the download no longer passes.
    ASSERT_EQ(::pwrite(destino_.get(), "X", 1, 100), 1);
    EXPECT_EQ(ConfereArquivoAssinado(destino_.get(), v.instalador, kTipoInstalador, kVersaoNova, Chaves()),
              "A assinatura digital do arquivo não confere.");

    // The installer's signature does not pass for the package's kind.
    ArquivoPublicado trocado = v.instalador;
    // The new download starts from the server's intact copy, not the altered one. Address, size
    // and signature all belong to the installer, so the kind is the only mismatch.
    r = Baixa(trocado, kTipoPacote);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.erro, "A assinatura digital do arquivo não confere.");
}

TEST_F(VersaoPublicadaTest, ArquivoOferecidoInvalidoNaoEBaixado) {
    const VersaoPublicada v = Consulta();
    // Cases start from the valid package entry where possible and spoil one field, and the exact
    // message shows which check refused it. For example, announcing 70012 bytes for the 70013-byte
    // package must give the size error, not a signature error. The last two cases reach the server
    // and expect 404, both for a plain name and for one with an encoded slash.
    struct Caso {
        const char* nome;
        ArquivoPublicado arquivo;
        std::string erro;
    } casos[] = {
        {"Http", {"http://127.0.0.1:1/x.zip", 10, "YQ=="}, "Endereço recusado (somente https é aceito): http://127.0.0.1:1/x.zip"},
        {"SemTamanho", {v.pacote.url, 0, v.pacote.assinatura}, "Tamanho do arquivo ausente ou fora do limite aceito."},
        {"GrandeDemais", {v.pacote.url, kTamanhoMaximoPublicado + 1, v.pacote.assinatura},
         "Tamanho do arquivo ausente ou fora do limite aceito."},
        {"SemAssinatura", {v.pacote.url, v.pacote.tamanho, ""}, "O arquivo não tem assinatura digital."},
        {"TamanhoMenorQueOArquivo", {v.pacote.url, v.pacote.tamanho - 1, v.pacote.assinatura},
         "O arquivo anunciado é maior que o esperado (" + std::to_string(v.pacote.tamanho - 1) + " bytes)."},
        {"OutroArquivoDaPasta", {servidor_->UrlBase() + "arquivos/segredo.txt", 11, v.pacote.assinatura},
         "Erro de protocolo: HTTP/1.1 404 Not Found"},
        {"ForaDaPasta", {servidor_->UrlBase() + "arquivos/..%2Fsegredo.txt", 11, v.pacote.assinatura},
         "Erro de protocolo: HTTP/1.1 404 Not Found"},
    };
    for (const auto& c : casos) {
        // The case name is added to any failure message, since all cases share the same
        // assertions.
        SCOPED_TRACE(c.nome);
        const auto r = Baixa(c.arquivo, kTipoPacote);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.erro, c.erro);
    }
}

}  // namespace
}  // namespace zel::teste
