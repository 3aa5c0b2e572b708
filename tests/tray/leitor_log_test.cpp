// log.log followed by identity, offset and the bytes before it: appended lines once each, and a file that shrank,
// was replaced or rewritten read again from its beginning; only a regular file, never waiting on a pipe, and a
// bounded read a pass.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "apoio_bandeja.h"
#include "support/temp_folder.h"
#include "shared/files.h"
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

TEST_F(LeitorLogTest, SoArquivoComumNuncaPipeNemLigacao) {
    struct Caso {
        const char* nome;
        void (*cria)(const std::string& arquivo, const std::string& pasta);
    };
    const Caso casos[] = {
        // A pipe: an open that waits for a writer would hold the tray (the pipe frees it after 3 s).
        {"pipe", nullptr},
        // A link to a file elsewhere, even one with lines.
        {"ligacao", [](const std::string& a, const std::string& p) {
             EscreveArquivo(p + "outro.txt", "linha de outro arquivo");
             std::filesystem::create_symlink(p + "outro.txt", a);
         }},
        {"pasta", [](const std::string& a, const std::string&) { std::filesystem::create_directory(a); }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        std::filesystem::remove_all(Arquivo());
        LeitorLog leitor(Arquivo());
        {
            std::unique_ptr<PipeComLimite> pipe;
            if (caso.cria) {
                caso.cria(Arquivo(), pasta_.Caminho());
            } else {
                pipe = std::make_unique<PipeComLimite>(Arquivo(), std::chrono::seconds(3));
            }
            const auto inicio = std::chrono::steady_clock::now();
            const LeitorLog::Leitura l = leitor.Le();
            EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(2));
            if (pipe) {
                EXPECT_FALSE(pipe->Esgotou()) << "a leitura esperou pelo pipe";
            }
            EXPECT_FALSE(l.existe);
            EXPECT_TRUE(l.linhas.empty());
        }
        // A regular file in its place is read from its beginning.
        std::filesystem::remove_all(Arquivo());
        EscreveArquivo(Arquivo(), "a\r\nb");
        EXPECT_EQ(leitor.Le().linhas, (Linhas{"a", "b"}));
    }
}

// Lines of 20 bytes joined by CR LF: line i starts at byte 22 * i.
std::string Linha(int i) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "linha %05d iniciada", i);
    return texto;
}
std::string Bloco(int de, int ate) {
    std::string texto;
    for (int i = de; i < ate; ++i) texto += (i > de ? "\r\n" : "") + Linha(i);
    return texto;
}
Linhas Esperadas(int de, int ate) {
    Linhas l;
    for (int i = de; i < ate; ++i) l.push_back(Linha(i));
    return l;
}

TEST_F(LeitorLogTest, MaisQueOLimiteLeSoAsLinhasInteirasMaisNovas) {
    ASSERT_EQ(Linha(0).size(), 20u);
    struct Caso {
        std::size_t limite;
        int linhas;  // the newest whole lines that fit
    };
    const Caso casos[] = {
        {22 * 5, 5},
        {22 * 5 - 2, 5},  // the fifth newest line starts exactly at the limit: whole, so kept
        {22 * 5 - 3, 4},  // one byte of it is out: dropped, never shown cut
        {22 * 5 + 7, 5},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.limite);
        std::filesystem::remove(Arquivo());
        EscreveArquivo(Arquivo(), Bloco(0, 100));
        LeitorLog leitor(Arquivo(), c.limite);
        LeitorLog::Leitura l = leitor.Le();
        EXPECT_TRUE(l.pulou);
        EXPECT_EQ(l.linhas, Esperadas(100 - c.linhas, 100));
        EXPECT_EQ(leitor.Posicao(), static_cast<off_t>(LeArquivo(Arquivo()).size()));

        // Later lines within the limit: each once, none lost, none repeated.
        AcrescentaLinhaLog(Arquivo(), Linha(100));
        AcrescentaLinhaLog(Arquivo(), Linha(101));
        l = leitor.Le();
        EXPECT_FALSE(l.pulou);
        EXPECT_FALSE(l.recomecou);
        EXPECT_EQ(l.linhas, Esperadas(100, 102));
        EXPECT_TRUE(leitor.Le().linhas.empty());

        // A flood again: the newest lines only, then the following ones as usual.
        AdLinhasTxt(Arquivo(), Esperadas(102, 200));
        l = leitor.Le();
        EXPECT_TRUE(l.pulou);
        EXPECT_FALSE(l.recomecou);
        EXPECT_EQ(l.linhas, Esperadas(200 - c.linhas, 200));
        AcrescentaLinhaLog(Arquivo(), Linha(200));
        EXPECT_EQ(leitor.Le().linhas, Esperadas(200, 201));
    }
}

TEST_F(LeitorLogTest, LinhasPassadasVaoUmaAUmaAQuemPede) {
    struct Caso {
        std::size_t limite;
        int linhas;  // the newest whole lines that fit
    };
    // Limits that cut the lines passed over at every place (read that many bytes at a time).
    const Caso casos[] = {{22 * 5, 5}, {22 * 5 - 2, 5}, {22 * 5 - 3, 4}, {22 * 5 + 7, 5}, {23, 1}, {30, 1}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.limite);
        std::filesystem::remove(Arquivo());
        EscreveArquivo(Arquivo(), Bloco(0, 100));
        LeitorLog leitor(Arquivo(), c.limite);
        Linhas passadas;
        const auto guarda = [&](const std::string& linha) { passadas.push_back(linha); };
        LeitorLog::Leitura l = leitor.Le(guarda);
        EXPECT_EQ(l.linhas, Esperadas(100 - c.linhas, 100));
        EXPECT_EQ(passadas, Esperadas(0, 100 - c.linhas));

        // Within the limit: none passed over.
        passadas.clear();
        AcrescentaLinhaLog(Arquivo(), Linha(100));
        EXPECT_EQ(leitor.Le(guarda).linhas, Esperadas(100, 101));
        EXPECT_TRUE(passadas.empty());

        // A flood after lines already read: from the first new line on, none of before again.
        AdLinhasTxt(Arquivo(), Esperadas(101, 200));
        l = leitor.Le(guarda);
        EXPECT_EQ(l.linhas, Esperadas(200 - c.linhas, 200));
        EXPECT_EQ(passadas, Esperadas(101, 200 - c.linhas));
    }
}

TEST_F(LeitorLogTest, LinhaPassadaMaiorQueOLimiteVemCortada) {
    // Windows-1252 text comes as UTF-8; a line longer than the limit comes cut to the limit.
    EscreveArquivo(Arquivo(), "Tarefa Cont\xe1" "bil iniciada\r\n" + std::string(300, 'x') + "\r\n" + Bloco(0, 3));
    LeitorLog leitor(Arquivo(), 22 * 3);
    Linhas passadas;
    const LeitorLog::Leitura l = leitor.Le([&](const std::string& linha) { passadas.push_back(linha); });
    EXPECT_EQ(l.linhas, Esperadas(0, 3));
    EXPECT_EQ(passadas, (Linhas{"Tarefa Contábil iniciada", std::string(22 * 3, 'x')}));
}

TEST_F(LeitorLogTest, MuitosMegabytesDeUmaVezLeemPoucoPorPassagem) {
    // 8 MB appended at once (the tray once held all of it, and more, in memory).
    LeitorLog leitor(Arquivo());
    AcrescentaLinhaLog(Arquivo(), "05/03/2024 14:07:09 - Tarefa Fiscal iniciada");
    ASSERT_EQ(leitor.Le().linhas.size(), 1u);
    std::string enxurrada;
    for (int i = 0; enxurrada.size() < 8u * 1024 * 1024; ++i) enxurrada += "\r\n" + Linha(i);
    enxurrada += "\r\n05/03/2024 14:09:12 - Tarefa Fiscal encerrada [0]";
    {
        std::ofstream s(Arquivo(), std::ios::binary | std::ios::app);
        s << enxurrada;
    }
    const LeitorLog::Leitura l = leitor.Le();
    EXPECT_TRUE(l.pulou);
    std::size_t bytes = 0;
    for (const std::string& linha : l.linhas) bytes += linha.size() + 2;
    EXPECT_LE(bytes, LeitorLog::kLimitePorPassagem);
    EXPECT_GT(l.linhas.size(), 1000u);  // still every whole line of the last 64 KB
    ASSERT_FALSE(l.linhas.empty());
    EXPECT_EQ(l.linhas.back(), "05/03/2024 14:09:12 - Tarefa Fiscal encerrada [0]");
    EXPECT_EQ(leitor.Posicao(), static_cast<off_t>(std::filesystem::file_size(Arquivo())));
    EXPECT_TRUE(leitor.Le().linhas.empty());
}

}  // namespace
}  // namespace zel::teste
