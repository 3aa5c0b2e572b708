/*
 * Checks how FTP listings become entries, from a single line up to a whole reply. Two tables feed
 * single lines and bare names through parameterized tests, so a new case is one more row. The
 * later tests pass multi-line texts through the full parser, which combines line reading with name
 * filtering and sorts results into accepted entries and refused names. The last test covers the
 * step from a UTC time to local time, and is the one that changes process state, through the TZ
 * variable.
 */
#include "shared/ftp_listing.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zel {
namespace {

using T = TipoEntradaFtp;
using namespace std::string_literals;

// The last member is set to true here, while table rows without a date pass {} and leave it at its
// default. utc is false unless given, as in the LIST rows; the MLSD rows with a date pass true.
DataHoraFtp Data(int ano, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0, bool utc = false) {
    DataHoraFtp d{ano, mes, dia, hora, minuto, segundo, utc, true};
    return d;
}

// A fixed today keeps the results independent of the clock. LIST lines with an hour carry no year,
// so it is derived from this date: Mar 02 becomes 2026, while Nov 20 would lie in the future and
// becomes 2025.
const DataHoraFtp kHoje = Data(2026, 3, 10);

// One line and its expected result. When aceita is false the fields after it are not compared, so
// those rows hold only fillers.
struct CasoLinha {
    const char* nome;
    const char* linha;
    bool mlsd;
    bool aceita;
    T tipo;
    const char* nomeEntrada;
    int64_t tamanho;
    DataHoraFtp data;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const CasoLinha& c, std::ostream* saida) { *saida << c.nome; }

class LinhaListagem : public ::testing::TestWithParam<CasoLinha> {};

TEST_P(LinhaListagem, InterpretaTipoNomeTamanhoEData) {
    const auto& c = GetParam();
    EntradaFtp e;
    // Only the LIST parser needs today's date, because MLSD times are written with their full
    // year.
    const bool aceitou = c.mlsd ? InterpretaLinhaMlsd(c.linha, e) : InterpretaLinhaLista(c.linha, e, kHoje);
    // Stops on a mismatch, since the entry's fields mean nothing when acceptance itself went
    // wrong.
    ASSERT_EQ(aceitou, c.aceita) << c.linha;
    if (!c.aceita) return;
    EXPECT_EQ(e.tipo, c.tipo);
    EXPECT_EQ(e.nome, c.nomeEntrada);
    EXPECT_EQ(e.tamanho, c.tamanho);
    EXPECT_EQ(e.modificacao, c.data);
}

// Rows worth knowing before a parser change: 12:30AM is hour 0 and 12:15PM stays 12; year 99 is
// 1999 but 24 is 2024; 6442450944 does not fit in 32 bits. A MLSD date with month 13 costs only
// the date, not the entry, whereas a missing type or name rejects the line. The row names become
// test names, so they must be unique and without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Tabela, LinhaListagem,
    ::testing::Values(
        // Unix, as ls -l and pyftpdlib write it.
        CasoLinha{"UnixArquivoComHora", "-rw-r--r--   1 ana  users    7045120 Mar 02 13:47 musica.mp3", false, true,
                  T::Arquivo, "musica.mp3", 7045120, Data(2026, 3, 2, 13, 47)},
        CasoLinha{"UnixHoraDeUmDigito", "-rw-rw-rw-   1 owner   group        380 Feb 02  3:40 modulo.py", false, true,
                  T::Arquivo, "modulo.py", 380, Data(2026, 2, 2, 3, 40)},
        CasoLinha{"UnixDataFuturaEhDoAnoPassado", "-rw-r--r-- 1 u g 10 Nov 20 08:00 velho.txt", false, true,
                  T::Arquivo, "velho.txt", 10, Data(2025, 11, 20, 8, 0)},
        CasoLinha{"UnixComAno", "drwxr-xr-x   2 ana  users       4096 Dec 16  2024 dados", false, true, T::Pasta,
                  "dados", 4096, Data(2024, 12, 16)},
        CasoLinha{"UnixNomeComEspacos", "-rw-r--r--   1 ana  users  5 Jan  5 10:00 nota  fiscal 01.pdf", false, true,
                  T::Arquivo, "nota  fiscal 01.pdf", 5, Data(2026, 1, 5, 10, 0)},
        CasoLinha{"UnixSemGrupo", "-rw-r--r--   1 ana  12 Jan  5 10:00 a.txt", false, true, T::Arquivo, "a.txt", 12,
                  Data(2026, 1, 5, 10, 0)},
        CasoLinha{"UnixTamanhoAcimaDe4GiB", "-rw-r--r-- 1 u g 6442450944 Jan 01  2025 grande.rar", false, true,
                  T::Arquivo, "grande.rar", 6442450944LL, Data(2025, 1, 1)},
        CasoLinha{"UnixLinkSemDestino", "lrwxrwxrwx 1 u g 7 Jan 01  2025 atalho -> /etc/passwd", false, true, T::Outro,
                  "atalho", 7, Data(2025, 1, 1)},
        CasoLinha{"UnixTotal", "total 24", false, false, T::Outro, "", 0, {}},
        CasoLinha{"UnixSemNome", "-rw-r--r-- 1 u g 7 Jan 01  2025", false, false, T::Outro, "", 0, {}},
        // Windows / IIS.
        CasoLinha{"WindowsPasta", "12-16-24  03:04PM       <DIR>          Documentos Fiscais", false, true, T::Pasta,
                  "Documentos Fiscais", 0, Data(2024, 12, 16, 15, 4)},
        CasoLinha{"WindowsArquivo", "01-05-26  12:30AM              1234 relatorio.xls", false, true, T::Arquivo,
                  "relatorio.xls", 1234, Data(2026, 1, 5, 0, 30)},
        CasoLinha{"WindowsAnoCom4Digitos", "01-05-2026  17:30              99 a b.txt", false, true, T::Arquivo,
                  "a b.txt", 99, Data(2026, 1, 5, 17, 30)},
        CasoLinha{"WindowsMeioDia", "07-04-99  12:15PM              1 x", false, true, T::Arquivo, "x", 1,
                  Data(1999, 7, 4, 12, 15)},
        CasoLinha{"WindowsTamanhoInvalido", "01-05-26  12:30AM   12a4 x", false, false, T::Outro, "", 0, {}},
        // MLSD facts (RFC 3659).
        CasoLinha{"MlsdArquivo", "type=file;size=1024;modify=20261216120301;perm=r; arquivo 1.txt", true, true,
                  T::Arquivo, "arquivo 1.txt", 1024, Data(2026, 12, 16, 12, 3, 1, true)},
        CasoLinha{"MlsdFatosEmMaiusculasEFracao", "Type=DIR;Modify=20250101000000.123;UNIX.mode=0755; Sub", true,
                  true, T::Pasta, "Sub", 0, Data(2025, 1, 1, 0, 0, 0, true)},
        CasoLinha{"MlsdNomeComPontoEVirgula", "type=file;size=3; a;b c", true, true, T::Arquivo, "a;b c", 3, {}},
        CasoLinha{"MlsdLink", "type=OS.unix=symlink;size=9; atalho", true, true, T::Outro, "atalho", 9, {}},
        CasoLinha{"MlsdPastaAtual", "type=cdir;modify=20250101000000; /dados", true, true, T::Outro, ".", 0,
                  Data(2025, 1, 1, 0, 0, 0, true)},
        CasoLinha{"MlsdPastaMae", "type=pdir; qualquer", true, true, T::Outro, "..", 0, {}},
        CasoLinha{"MlsdDataInvalidaIgnorada", "type=file;size=1;modify=20251301000000; x", true, true, T::Arquivo, "x",
                  1, {}},
        CasoLinha{"MlsdSemTipo", "size=1; x", true, false, T::Outro, "", 0, {}},
        CasoLinha{"MlsdSemNome", "type=file;size=1;", true, false, T::Outro, "", 0, {}}),
    [](const auto& caso) { return std::string(caso.param.nome); });

// nome is a std::string because one case holds a NUL in the middle; a plain C string would end
// there and test the harmless name "a".
struct CasoNome {
    const char* rotulo;
    std::string nome;
    bool seguro;
};

void PrintTo(const CasoNome& c, std::ostream* saida) { *saida << c.rotulo; }

class NomeDeListagem : public ::testing::TestWithParam<CasoNome> {};

TEST_P(NomeDeListagem, SoNomesSimplesSaoAceitos) { EXPECT_EQ(NomeFtpSeguro(GetParam().nome), GetParam().seguro); }

// Three dots are an ordinary name, unlike one or two. Both slash directions are refused, as are CR
// and LF, which end a command line in FTP. The label names the test because nome holds characters
// that GoogleTest does not allow there.
INSTANTIATE_TEST_SUITE_P(Tabela, NomeDeListagem,
                         ::testing::Values(CasoNome{"Simples", "a.txt", true},
                                           CasoNome{"ComEspacoEAcento", "relatório 2026.pdf", true},
                                           CasoNome{"Reticencias", "...", true},
                                           CasoNome{"Vazio", "", false}, CasoNome{"Ponto", ".", false},
                                           CasoNome{"PontoPonto", "..", false},
                                           CasoNome{"Barra", "../../etc/passwd", false},
                                           CasoNome{"BarraInvertida", "..\\..\\x", false},
                                           CasoNome{"Cr", "a\rb", false}, CasoNome{"Lf", "a\nb", false},
                                           CasoNome{"Nulo", std::string("a\0b", 3), false}),
                         [](const auto& caso) { return std::string(caso.param.rotulo); });

TEST(ListagemCompleta, FiltraNomesPerigososEReduzCaminhosCompletos) {
    // The s suffix keeps the text after the embedded NUL, which would otherwise cut the listing
    // short. The last line has no line ending and must still be read.
    const std::string texto =
        "type=cdir; /dados\r\n"
        "type=pdir; /\r\n"
        "type=file;size=1; bom.txt\r\n"
        "type=file;size=2; /dados/sub.txt\r\n"
        "type=dir; /dados/pasta\r\n"
        "type=file;size=3; /outro/x.txt\r\n"
        "type=file;size=4; ..\\segredo\r\n"
        "type=file;size=5; ..\r\n"
        "linha que não é entrada\r\n"
        "type=file;size=6; a\0b\r\n"
        "type=file;size=7; ultimo"s;
    // Of the eleven lines, four become entries and three are refused. The other four vanish
    // without a report: cdir, pdir, the name ".." and the line that does not parse. A full path
    // directly inside /dados is cut to its last part, so /dados/sub.txt gives sub.txt.
    const auto l = InterpretaListagem(texto, true, "/dados", kHoje);
    // Must be an ASSERT, as the indexing below would run past the end of a shorter list.
    ASSERT_EQ(l.entradas.size(), 4u);
    EXPECT_EQ(l.entradas[0].nome, "bom.txt");
    EXPECT_EQ(l.entradas[1].nome, "sub.txt");
    EXPECT_EQ(l.entradas[2].nome, "pasta");
    EXPECT_EQ(l.entradas[2].tipo, T::Pasta);
    EXPECT_EQ(l.entradas[3].nome, "ultimo");
    EXPECT_EQ(l.entradas[3].tamanho, 7);
    // Refused names are kept as the server sent them, path and NUL included.
    ASSERT_EQ(l.recusadas.size(), 3u);
    EXPECT_EQ(l.recusadas[0], "/outro/x.txt");
    EXPECT_EQ(l.recusadas[1], "..\\segredo");
    EXPECT_EQ(l.recusadas[2], std::string("a\0b", 3));
}

TEST(ListagemCompleta, ListUnixComPastasPontoECaminhoCompleto) {
    const std::string texto =
        "total 8\n"
        "drwxr-xr-x 2 u g 4096 Jan 01  2025 .\n"
        "drwxr-xr-x 2 u g 4096 Jan 01  2025 ..\n"
        "-rw-r--r-- 1 u g 10 Jan 01  2025 /pub/a.txt\n"
        "-rw-r--r-- 1 u g 11 Jan 01  2025 b.txt\n";
    // The folder is given with a trailing slash here and without one in the MLSD test; both must
    // reduce full paths. This text also uses bare LF line endings.
    const auto l = InterpretaListagem(texto, false, "/pub/", kHoje);
    ASSERT_EQ(l.entradas.size(), 2u);
    EXPECT_EQ(l.entradas[0].nome, "a.txt");
    EXPECT_EQ(l.entradas[1].nome, "b.txt");
    // The entries "." and ".." are normal in a LIST reply, so they are dropped without counting as
    // refused.
    EXPECT_TRUE(l.recusadas.empty());
}

// With the root as folder, taking off the leading slash would still leave etc/passwd, which is not
// a plain name.
TEST(ListagemCompleta, NaRaizUmNomeComBarraEhRecusado) {
    const auto l = InterpretaListagem("type=file;size=1; /etc/passwd\r\n", true, "/", kHoje);
    EXPECT_TRUE(l.entradas.empty());
    ASSERT_EQ(l.recusadas.size(), 1u);
}

TEST(HoraLocalDaListagem, ConverteUtcEMantemHoraDoServidor) {
    const char* anterior = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv; afterwards that pointer
    // serves only to tell whether TZ was set.
    const std::string salvo = anterior ? anterior : "";
    setenv("TZ", "<-03>3", 1);  // three hours behind UTC, no tz database needed
    tzset();
    // Three hours back from 01:30:05 crosses midnight, so the day changes too, and the result is
    // no longer marked as UTC. EXPECT rather than ASSERT lets a failure still reach the restore
    // below.
    EXPECT_EQ(HoraLocal(Data(2026, 1, 10, 1, 30, 5, true)), Data(2026, 1, 9, 22, 30, 5));
    EXPECT_EQ(HoraLocal(Data(2026, 1, 10, 1, 30, 5, false)), Data(2026, 1, 10, 1, 30, 5));
    // An unset TZ and an empty one mean different zones, so a variable that was absent is removed,
    // not set to "".
    if (anterior)
        setenv("TZ", salvo.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library reread the restored zone, so later tests in this process do not keep the
    // -03 offset.
    tzset();
}

}  // namespace
}  // namespace zel
