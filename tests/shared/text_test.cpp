/*
 * Pins the exact output of the text and number formatting helpers, mostly through small tables of
 * input and expected text. Two rules run through the cases: a non-ASCII character is handled
 * whole, never as loose bytes, and numbers shown to the user take a decimal comma and round halves
 * away from zero. The tests share no state, so each can be read and changed alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "shared/formats.h"
#include "shared/text.h"

namespace zel {
namespace {

struct CasoSplit {
    char delimitador;
    std::string texto;
    std::vector<std::string> partes;
};

TEST(Split, CortaSoNoDelimitadorERespeitaAspas) {
    // A quote opens a quoted field only at the field's start: in a"b,c it is plain text and the
    // comma still cuts. Inside quotes a doubled quote stands for one, and a quote left open runs
    // to the end of the text. Empty text gives no parts, while a lone delimiter gives two empty
    // ones. Blanks and line breaks are kept.
    const std::vector<CasoSplit> casos = {
        {',', "a,,b,", {"a", "", "b", ""}},
        {',', "", {}},
        {',', "a", {"a"}},
        {',', ",", {"", ""}},
        {',', " a , b", {" a ", " b"}},
        {';', "a\tb;\nc", {"a\tb", "\nc"}},
        {',', "\"x,y\",z", {"x,y", "z"}},
        {',', "\"di\"\"z\",w", {"di\"z", "w"}},
        {',', "\"aberta,sem fim", {"aberta,sem fim"}},
        {',', "a\"b,c", {"a\"b", "c"}},
        {'|', "São|Ação", {"São", "Ação"}},
    };
    for (const auto& caso : casos) {
        // The list starts with a leftover entry to prove that Split replaces the content instead
        // of appending; the empty text must leave it empty.
        std::vector<std::string> lista{"sobra"};
        Split(caso.delimitador, caso.texto, lista);
        EXPECT_EQ(lista, caso.partes) << "texto: " << caso.texto;
    }
}

TEST(MD5, DigestoEmMinusculasComNaoAsciiComoInterrogacao) {
    EXPECT_EQ(MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(MD5("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    // One "?" per character, whatever its UTF-8 length.
    EXPECT_EQ(MD5("ç"), MD5("?"));
    // The three characters replaced here take two, three and four bytes in UTF-8.
    EXPECT_EQ(MD5("aé€😀b"), MD5("a???b"));
    EXPECT_NE(MD5("ç"), MD5("??"));
}

TEST(RemoveAcentos, TrocaCadaLetraDaTabelaPorInteiro) {
    EXPECT_EQ(RemoveAcentos("àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ"), "aaeouaoaeioucuAAEOUAOAEIOUCU");
    EXPECT_EQ(RemoveAcentos("/Relatórios/Ação São"), "/Relatorios/Acao Sao");
    // Letters outside the table stay, whole.
    EXPECT_EQ(RemoveAcentos("ñè€ x"), "ñè€ x");
}

TEST(SomenteNumeros, GuardaDigitosEBackspace) {
    // The last character is an Arabic-Indic digit: only ASCII digits count, so it is dropped.
    EXPECT_EQ(SomenteNumeros("a1b2\b3-ç4 ٣"), "12\b34");
    EXPECT_EQ(SomenteNumeros("abc"), "");
}

TEST(LimpaCaracteresEspeciais, DescartaCaracteresInteiros) {
    EXPECT_EQ(LimpaCaracteresEspeciais("Tarefa ç/1"), "Tarefa 1");
    // Unlike RemoveAcentos, accented letters are lost, not replaced: "Ação" becomes "Ao".
    // Underscore, hyphen and backspace stay; the dot, the tab and "!" go.
    EXPECT_EQ(LimpaCaracteresEspeciais("Ação_Diária-2\b.bak\t!"), "Ao_Diria-2\bbak");
    EXPECT_EQ(LimpaCaracteresEspeciais("😀"), "");
}

struct CasoTamanho {
    int64_t bytes;
    std::string texto;
};

TEST(FormataTamanhoArquivo, FaixasEArredondamento) {
    // The limits are not alike: 1024 is already KB and 1073741824 already GB, but 1048576 is still
    // "1024 KB" and MB starts one byte later. Rounding comes after the unit is chosen, so
    // 1073741823 shows as "1024 MB", not "1 GB". Negative sizes stay in bytes.
    const std::vector<CasoTamanho> casos = {
        {0, "0 B"},
        {1023, "1023 B"},
        {-5, "-5 B"},
        {1024, "1 KB"},
        {1536, "1,5 KB"},
        {1152, "1,13 KB"},  // 1,125: half away from zero
        {1048576, "1024 KB"},
        {1048577, "1 MB"},
        {1073741823, "1024 MB"},
        {1073741824, "1 GB"},
        {13421772800, "12,5 GB"},
        {500107862016, "465,76 GB"},
    };
    for (const auto& caso : casos) EXPECT_EQ(FormataTamanhoArquivo(caso.bytes), caso.texto) << caso.bytes;
}

TEST(RetornaPorcentagem, InteiroArredondadoComSinal) {
    // The total comes first, then the part. A zero total gives "0%" instead of a division by zero.
    EXPECT_EQ(RetornaPorcentagem(0, 5), "0%");
    EXPECT_EQ(RetornaPorcentagem(200, 50), "25%");
    EXPECT_EQ(RetornaPorcentagem(3, 1), "33%");
    EXPECT_EQ(RetornaPorcentagem(3, 2), "67%");
    // 1 of 8 is 12.5%, and the half rounds up to 13.
    EXPECT_EQ(RetornaPorcentagem(8, 1), "13%");
    // A result that is not finite comes back as "0", without the percent sign.
    EXPECT_EQ(RetornaPorcentagem(1, std::numeric_limits<double>::infinity()), "0");
}

TEST(TrocaQuebrasPorEspaco, SoOParCrLf) {
    EXPECT_EQ(TrocaQuebrasPorEspaco("a\r\nb\r\n\r\nc"), "a b  c");
    EXPECT_EQ(TrocaQuebrasPorEspaco("a\nb\rc"), "a\nb\rc");
}

TEST(UmaLinha, CadaQuebraViraUmEspaco) {
    EXPECT_EQ(UmaLinha("a\r\nb\nc\rd\r\n\r\ne"), "a b c d  e");
    // Only "\r\n" in that order counts as one break; "\n\r" is two breaks and gives two spaces.
    EXPECT_EQ(UmaLinha("\n\r"), "  ");
    EXPECT_EQ(UmaLinha("sem quebra"), "sem quebra");
}

TEST(TrocaTodos, DaEsquerdaParaADireitaSemReverATroca) {
    struct Caso {
        std::string texto, de, para, resultado;
    };
    // The search goes on after the inserted text. "///" thus becomes "//": the first two slashes
    // turn into one, which is not paired with the third. It also lets "a" become "aa" without
    // looping forever. An empty search text changes nothing.
    for (const Caso& caso : std::vector<Caso>{{"a//b///c", "//", "/", "a/b//c"},
                                              {"aaa", "a", "aa", "aaaaaa"},
                                              {"Done\r\nDone\r\n", "Done\r\n", "Done", "DoneDone"},
                                              {"abc", "x", "y", "abc"},
                                              {"abc", "", "y", "abc"}}) {
        std::string texto = caso.texto;
        TrocaTodos(texto, caso.de, caso.para);
        EXPECT_EQ(texto, caso.resultado) << caso.texto << " / " << caso.de;
    }
}

TEST(Aspas, EntreAspasDuplas) { EXPECT_EQ(Aspas("/home/ana/a b.txt"), "\"/home/ana/a b.txt\""); }

TEST(Minusculas, SoLetrasAscii) { EXPECT_EQ(Minusculas("ZelBackupTask.EXE Ação"), "zelbackuptask.exe ação"); }

// "ç" and "ã" keep their case because only ASCII letters are changed, which leaves the bytes of
// longer UTF-8 characters intact.
TEST(Maiusculas, SoLetrasAscii) { EXPECT_EQ(Maiusculas("Wrong ODS ação"), "WRONG ODS AçãO"); }

TEST(Trim, BrancosTabulacoesEQuebrasNasPontas) {
    EXPECT_EQ(Trim(" \t 15.18 (Debian)\r\n"), "15.18 (Debian)");
    EXPECT_EQ(Trim(" \n "), "");
    EXPECT_EQ(Trim("a b"), "a b");
}

TEST(Win1252, ConverteNosDoisSentidos) {
    const std::string utf8 = "ç ã É € ™ ü";
    // The euro and trademark signs lie in 0x80 to 0x9F, where Windows-1252 differs from Latin-1,
    // so a plain Latin-1 conversion would fail here.
    const std::string cp1252 = "\xE7 \xE3 \xC9 \x80 \x99 \xFC";
    EXPECT_EQ(Utf8ParaWin1252(utf8), cp1252);
    EXPECT_EQ(Win1252ParaUtf8(cp1252), utf8);
    // Characters that Windows-1252 lacks become one "?" each, whatever their length in UTF-8.
    EXPECT_EQ(Utf8ParaWin1252("a😀b→c"), "a?b?c");
    EXPECT_EQ(Utf8ParaWin1252("a\xC3"), "a?");  // a cut sequence
    // Windows-1252 assigns no character to 0x81; it passes through as U+0081.
    EXPECT_EQ(Win1252ParaUtf8("\x81"), "\xC2\x81");
}

struct CasoDecimal {
    double valor;
    int decimais;
    std::string texto;
};

TEST(FormataDecimal, ZeroCerquilhaCerquilhaComVirgula) {
    // 1.005 is held in binary as slightly less than that, yet must give "1,01", so rounding has to
    // follow the decimal form of the number. Trailing zeros and a bare comma are dropped, a
    // negative value that rounds to zero loses its sign, and 1e20 is written without an exponent.
    const std::vector<CasoDecimal> casos = {
        {1.5, 2, "1,5"},        {1.005, 2, "1,01"},   {2.5, 0, "3"},          {-2.5, 0, "-3"},
        {0.004, 2, "0"},        {-0.004, 2, "0"},     {0.1 + 0.2, 2, "0,3"},  {99.995, 2, "100"},
        {1234567.891, 2, "1234567,89"},               {1e20, 2, "100000000000000000000"},
        {0.05, 1, "0,1"},       {0.0, 2, "0"},        {12.0, 2, "12"},        {0.125, 2, "0,13"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(FormataDecimal(caso.valor, caso.decimais), caso.texto) << caso.valor << " / " << caso.decimais;
    }
}

// "0.00": always the decimals asked for, with the same rounding as FormataDecimal.
TEST(FormataDecimalFixo, ZeroPontoZeroZeroComVirgula) {
    // With zero decimals there is no comma either, and -0.004 still loses its sign.
    const std::vector<CasoDecimal> casos = {
        {12.5, 2, "12,50"},   {0.0, 2, "0,00"},     {0.004, 2, "0,00"},       {-0.004, 2, "0,00"},
        {1.005, 2, "1,01"},   {99.995, 2, "100,00"}, {-2.5, 2, "-2,50"},      {3.0, 0, "3"},
        {812.5, 2, "812,50"}, {0.1, 3, "0,100"},    {1234567.891, 2, "1234567,89"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(FormataDecimalFixo(caso.valor, caso.decimais), caso.texto) << caso.valor << " / " << caso.decimais;
    }
}

// The one UTF-8 decoder and encoder: every code point width, and each kind of bad sequence one byte at a time.
TEST(CodigosUtf8, DecodificaECodificaTodasAsLarguras) {
    const std::vector<std::pair<std::string, char32_t>> validos = {
        {"A", U'A'}, {"\xC3\xA7", U'ç'}, {"\xE2\x82\xAC", U'€'}, {"\xF0\x9F\x98\x80", U'\U0001F600'},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF'},
    };
    for (const auto& [bytes, codigo] : validos) {
        std::size_t pos = 0;
        EXPECT_EQ(ProximoCodigo(bytes, pos), codigo) << bytes;
        // The position must end just past the sequence, since a caller reads the next character
        // from there.
        EXPECT_EQ(pos, bytes.size());
        std::string saida;
        AcrescentaUtf8(saida, codigo);
        EXPECT_EQ(saida, bytes);
    }
    const std::vector<std::string> invalidos = {
        "\x80",              // a continuation byte alone
        "\xC3",              // a cut sequence
        "\xC3(",             // a sequence broken by an ASCII byte
        "\xC0\xAF",          // overlong "/"
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xFF",
    };
    for (const std::string& bytes : invalidos) {
        std::size_t pos = 0;
        EXPECT_EQ(ProximoCodigo(bytes, pos), kCodigoInvalido) << bytes;
        // Only one byte is skipped, even for a bad sequence of four. A reading loop therefore
        // always moves on, and a good byte after a bad one is not swallowed: after "\xC3(" the "("
        // is read next.
        EXPECT_EQ(pos, 1u) << bytes;
    }
}

}  // namespace
}  // namespace zel
