// Release signatures: made by scripts/assina_versao with a key made at test time, checked with OpenSSL.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/descritor.h"
#include "platform/process.h"
#include "shared/assinatura.h"
#include "shared/text.h"
#include "support/temp_folder.h"
#include "support/test_files.h"
#include "support/versao_teste.h"

namespace zel::teste {
namespace {

// Sha256Arquivo reads from an open descriptor, not a path, so the file is opened here first.
std::string Sha256De(const std::string& caminho) {
    Descritor fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
    return Sha256Arquivo(fd.get());
}

class AssinaturaTest : public ::testing::Test {
protected:
    // Reads keys that are expected to be valid. EXPECT_EQ is used because ASSERT_EQ cannot stand
    // in a function that returns a value.
    std::vector<std::string> Chaves(const std::string& texto) {
        std::string erro;
        auto chaves = LeChavesEditor(texto, erro);
        EXPECT_EQ(erro, "") << texto;
        return chaves;
    }

    // The tests sign with chave_; outra_ is a valid key that did not sign. Both point to objects
    // obtained by reference, which the fixture does not own.
    const ChaveTeste* chave_ = &ChaveEditor();
    const ChaveTeste* outra_ = &OutraChave();
    PastaTemporaria pasta_;
};

TEST_F(AssinaturaTest, AssinaturaDoScriptConfereSoParaOMesmoArquivoTipoVersaoEChave) {
    const std::string pacote = pasta_ / "3.0.2.0.zip";
    // The explicit length keeps the zero byte inside the content, where a plain literal would end.
    // The 28 bytes are the 27 written, with ú taking two, plus the terminating zero.
    EscreveArquivo(pacote, std::string("PK\3\4 conteúdo do pacote\0\1\2", 28));
    const std::string assinatura = AssinaArquivo(*chave_, "3.0.2.0", pacote, kTipoPacote);
    // Taken before the file is overwritten below, so the later checks that pass sha still speak of
    // the original content.
    const std::string sha = Sha256De(pacote);
    ASSERT_EQ(sha.size(), 64u);

    EXPECT_TRUE(ConfereAssinatura(Chaves(chave_->Publica()), kTipoPacote, "3.0.2.0", sha, assinatura));
    // The same signature for anything else is refused.
    EXPECT_FALSE(ConfereAssinatura(Chaves(outra_->Publica()), kTipoPacote, "3.0.2.0", sha, assinatura));
    EXPECT_FALSE(ConfereAssinatura(Chaves(chave_->Publica()), kTipoInstalador, "3.0.2.0", sha, assinatura));
    EXPECT_FALSE(ConfereAssinatura(Chaves(chave_->Publica()), kTipoPacote, "3.0.2.1", sha, assinatura));
    EscreveArquivo(pacote, std::string("PK\3\4 conteúdo do pacotf\0\1\2", 28));  // one byte changed
    EXPECT_FALSE(ConfereAssinatura(Chaves(chave_->Publica()), kTipoPacote, "3.0.2.0", Sha256De(pacote), assinatura));
    // A damaged or truncated signature.
    std::string estragada = assinatura;
    // An A becomes B and anything else becomes A, so the text always changes while its length
    // stays the same.
    estragada[5] = estragada[5] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(ConfereAssinatura(Chaves(chave_->Publica()), kTipoPacote, "3.0.2.0", sha, estragada));
    EXPECT_FALSE(ConfereAssinatura(Chaves(chave_->Publica()), kTipoPacote, "3.0.2.0", sha, assinatura.substr(0, 40)));
    EXPECT_FALSE(ConfereAssinatura(Chaves(chave_->Publica()), kTipoPacote, "3.0.2.0", sha, ""));
    // With no keys to check against, even a good signature is refused.
    EXPECT_FALSE(ConfereAssinatura({}, kTipoPacote, "3.0.2.0", sha, assinatura));
}

TEST_F(AssinaturaTest, VariasChavesBastaUmaConferir) {
    const std::string instalador = pasta_ / "zelbackup.deb";
    EscreveArquivo(instalador, "!<arch>\n");
    const std::string assinatura = AssinaArquivo(*chave_, "3.0.2.0", instalador, kTipoInstalador);
    // The key that did not sign comes first, so a check that stopped at the first key would fail.
    // The space after the comma is accepted.
    const auto chaves = Chaves(outra_->Publica() + ", " + chave_->Publica());
    ASSERT_EQ(chaves.size(), 2u);
    EXPECT_TRUE(ConfereAssinatura(chaves, kTipoInstalador, "3.0.2.0", Sha256De(instalador), assinatura));
}

TEST_F(AssinaturaTest, ChaveNaFormaDerDoPemTambemServe) {
    // The body of the PEM file that openssl pkey -pubout writes.
    const auto r = ExecutaAguardando({"sh", "-c", "openssl pkey -in \"$1\" -pubout | sed -n 2p", "sh", chave_->Privada()});
    ASSERT_EQ(r.codigoSaida, 0);
    const auto chaves = Chaves(Trim(r.saida));
    ASSERT_EQ(chaves.size(), 1u);
    // Both forms must give the same list, so the stored key does not depend on how it was written.
    EXPECT_EQ(chaves, Chaves(chave_->Publica()));
}

TEST_F(AssinaturaTest, SemChaveOuChaveInvalidaNaoHaChaves) {
    struct Caso {
        std::string texto;
        std::string erro;
    } casos[] = {
        {"", "Nenhuma chave pública do editor configurada (editor_chave_publica)."},
        {" , ", "Nenhuma chave pública do editor configurada (editor_chave_publica)."},
        {"não é base64", "A chave pública do editor em editor_chave_publica não é uma chave Ed25519 válida."},
        {"QUJD", "A chave pública do editor em editor_chave_publica não é uma chave Ed25519 válida."},  // 3 bytes
        // A valid key followed by a broken one: nothing is trusted.
        {chave_->Publica() + ",AAAA", "A chave pública do editor em editor_chave_publica não é uma chave Ed25519 válida."},
    };
    for (const auto& c : casos) {
        std::string erro;
        EXPECT_TRUE(LeChavesEditor(c.texto, erro).empty()) << c.texto;
        EXPECT_EQ(erro, c.erro) << c.texto;
    }
}

}  // namespace
}  // namespace zel::teste
