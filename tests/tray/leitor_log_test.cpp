// log.log followed by identity, offset and the bytes before it: appended lines once each, and a file that shrank,
// was replaced or rewritten read again from its beginning.
#include <gtest/gtest.h>

#include <cstdio>

#include "apoio_bandeja.h"
#include "support/temp_folder.h"
#include "support/test_files.h"
#include "tray/leitor_log.h"

namespace zel::teste {
namespace {

using Linhas = std::vector<std::string>;

class LeitorLogTest : public ::testing::Test {
protected:
    std::string Arquivo() const { return pasta_ / "log.log"; }
    PastaTemporaria pasta_;
};

TEST_F(LeitorLogTest, LinhasAcrescentadasChegamUmaVezCadaEmUtf8) {
    LeitorLog leitor(Arquivo());
    LeitorLog::Leitura l = leitor.Le();
    EXPECT_FALSE(l.existe);
    AcrescentaLinhaLog(Arquivo(), "05/03/2024 14:07:09 - Tarefa Fiscal iniciada");
    l = leitor.Le();
    EXPECT_TRUE(l.existe);
    EXPECT_EQ(l.linhas, Linhas{"05/03/2024 14:07:09 - Tarefa Fiscal iniciada"});
    EXPECT_TRUE(leitor.Le().linhas.empty());
    AcrescentaLinhaLog(Arquivo(), "05/03/2024 14:08:00 - Tarefa Fiscal encerrada [0]");
    AcrescentaLinhaLog(Arquivo(), "05/03/2024 14:08:01 - Tarefa Contábil iniciada");
    // The file holds Windows-1252 bytes; the lines come back in UTF-8.
    EXPECT_NE(LeArquivo(Arquivo()).find("Cont\xe1" "bil"), std::string::npos);
    l = leitor.Le();
    EXPECT_FALSE(l.recomecou);
    EXPECT_EQ(l.linhas, (Linhas{"05/03/2024 14:08:00 - Tarefa Fiscal encerrada [0]",
                                "05/03/2024 14:08:01 - Tarefa Contábil iniciada"}));
    EXPECT_EQ(leitor.Posicao(), static_cast<off_t>(LeArquivo(Arquivo()).size()));
}

TEST_F(LeitorLogTest, ArquivoQueMudouERelidoDoComeco) {
    struct Caso {
        const char* nome;
        void (*muda)(const std::string& arquivo, const std::string& pasta);
    };
    const Caso casos[] = {
        // Emptied (a second start of an old tray did this), then one new line.
        {"esvaziado", [](const std::string& a, const std::string&) {
             EscreveArquivo(a, "");
             AcrescentaLinhaLog(a, "nova linha");
         }},
        // Replaced by a new file under the same name.
        {"substituido", [](const std::string& a, const std::string& p) {
             EscreveArquivo(p + "novo.log", "nova linha");
             std::rename((p + "novo.log").c_str(), a.c_str());
         }},
        // Rewritten in place, longer than before: only the bytes before the offset tell.
        {"reescrito", [](const std::string& a, const std::string&) {
             EscreveArquivo(a, "nova linha\r\ne mais uma linha bem mais comprida que as duas antigas");
         }},
        // Removed, then written again.
        {"apagado", [](const std::string& a, const std::string&) {
             std::remove(a.c_str());
             AcrescentaLinhaLog(a, "nova linha");
         }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EscreveArquivo(Arquivo(), "linha antiga 1\r\nlinha antiga 2");
        LeitorLog leitor(Arquivo());
        ASSERT_EQ(leitor.Le().linhas.size(), 2u);
        caso.muda(Arquivo(), pasta_.Caminho());
        const LeitorLog::Leitura l = leitor.Le();
        EXPECT_TRUE(l.recomecou);
        ASSERT_FALSE(l.linhas.empty());
        EXPECT_EQ(l.linhas.front(), "nova linha");
        EXPECT_TRUE(leitor.Le().linhas.empty());
    }
}

TEST_F(LeitorLogTest, ArquivoSumidoNaoDaLinhasEVoltaInteiro) {
    LeitorLog leitor(Arquivo());
    EscreveArquivo(Arquivo(), "a\r\nb");
    EXPECT_EQ(leitor.Le().linhas, (Linhas{"a", "b"}));
    std::remove(Arquivo().c_str());
    const LeitorLog::Leitura sumido = leitor.Le();
    EXPECT_FALSE(sumido.existe);
    EXPECT_TRUE(sumido.linhas.empty());
    EscreveArquivo(Arquivo(), "a\r\nb\r\nc");
    EXPECT_EQ(leitor.Le().linhas, (Linhas{"a", "b", "c"}));
}

TEST_F(LeitorLogTest, LinhasVaziasFicamDeFora) {
    EscreveArquivo(Arquivo(), "\r\na\r\n\r\nb");
    LeitorLog leitor(Arquivo());
    EXPECT_EQ(leitor.Le().linhas, (Linhas{"a", "b"}));
}

}  // namespace
}  // namespace zel::teste
