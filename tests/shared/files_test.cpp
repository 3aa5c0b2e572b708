/*
 * Checks the file, log and machine helpers against independent sources: bytes read back from disk,
 * /sys, /proc, statvfs and the user database. Each test that needs files works in its own
 * PastaTemporaria, and VariavelAmbiente limits environment changes to a scope. The log tests first
 * fix the rules for one writer, then run many processes or threads on one file and hand the result
 * to ConfereLinhas. Process lookups start this same program under another name through a link, and
 * poll with EsperaAte because starting and dying take time.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <filesystem>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "apoio_teste.h"
#include "platform/process.h"
#include "platform/system.h"
#include "shared/files.h"
#include "shared/text.h"

namespace zel {
namespace {

using teste::EscreveArquivo;
using teste::LeArquivo;
using teste::PastaTemporaria;

// Sets an environment variable for one test and puts the old value back.
class VariavelAmbiente {
public:
    // A null valor removes the variable for the scope. The old value is copied into a string,
    // since the pointer from getenv may stop being valid once the environment changes.
    VariavelAmbiente(const char* nome, const char* valor) : nome_(nome) {
        if (const char* v = std::getenv(nome)) anterior_ = v, tinha_ = true;
        valor ? setenv(nome, valor, 1) : unsetenv(nome);
    }
    ~VariavelAmbiente() { tinha_ ? setenv(nome_.c_str(), anterior_.c_str(), 1) : unsetenv(nome_.c_str()); }

private:
    std::string nome_;
    std::string anterior_;
    // Tells a variable that was unset from one that was set to empty text, so the destructor
    // removes the first and restores the second.
    bool tinha_ = false;
};

TEST(SerialHd, DecimalSemSinalDoSistemaDeArquivosDoPrograma) {
    const std::string id = SerialHd();
    // The pattern is asserted before stoull, which would throw on text that is not a number. Ten
    // digits can still exceed 32 bits, so the next check sets the real maximum.
    ASSERT_TRUE(std::regex_match(id, std::regex("[0-9]{1,10}"))) << id;
    EXPECT_LE(std::stoull(id), 4294967295ull);
    struct statvfs info {};
    ASSERT_EQ(statvfs(PastaPrograma().c_str(), &info), 0);
    // Only the low 32 bits of the file system id count, read as unsigned: a value of 4294967296 +
    // 7 would give "7", and the text never carries a minus sign.
    EXPECT_EQ(id, std::to_string(static_cast<uint32_t>(info.f_fsid)));

    // Read once per process, the same from every thread.
    std::vector<std::future<std::string>> outros;
    for (int i = 0; i < 8; ++i) outros.push_back(std::async(std::launch::async, [] { return SerialHd(); }));
    for (auto& f : outros) EXPECT_EQ(f.get(), id);
}

struct CasoLinha {
    std::string linha;
    std::string bytes;
};

// Each break becomes one blank and CRLF counts as a single break, so "a\r\n\r\nb" gets two blanks.
// "\n\r" is not a pair in that order and also gives two.
TEST(AdLinhaTxt, QuebrasViramBrancoEmWindows1252) {
    const std::vector<CasoLinha> casos = {
        {"a\r\nb", "a b"},
        {"a\nb", "a b"},
        {"a\rb", "a b"},
        {"a\r\n\r\nb", "a  b"},
        {"\n\r", "  "},
        {"ação €", "a\xE7\xE3o \x80"},
        {"", ""},
    };
    PastaTemporaria pasta;
    for (const auto& caso : casos) {
        const std::string arquivo = pasta / "linha.txt";
        // Appending to a file that exists puts CRLF before the line, so the file left by the
        // previous case has to go before the bytes can be compared.
        std::filesystem::remove(arquivo);
        AdLinhaTxt(arquivo, caso.linha, false);
        EXPECT_EQ(LeArquivo(arquivo), caso.bytes) << caso.linha;
    }
}

// The break goes before a line, never after it, and depends on whether the file exists, not on its
// size: an existing empty file gives "\r\num", a new one just "um". With true as the last argument
// the old content is replaced.
TEST(AdLinhaTxt, AnexaComCrLfSemQuebraFinal) {
    PastaTemporaria pasta;
    const std::string vazio = pasta / "vazio.txt";
    EscreveArquivo(vazio, "");
    AdLinhaTxt(vazio, "um", false);
    AdLinhaTxt(vazio, "dois", false);
    EXPECT_EQ(LeArquivo(vazio), "\r\num\r\ndois");

    const std::string novo = pasta / "novo.txt";
    AdLinhaTxt(novo, "um", false);
    AdLinhaTxt(novo, "dois", false);
    EXPECT_EQ(LeArquivo(novo), "um\r\ndois");

    AdLinhaTxt(novo, "só esta", true);
    EXPECT_EQ(LeArquivo(novo), "s\xF3 esta");

    const std::string criado = pasta / "criado.txt";
    AdLinhaTxt(criado, "primeira", true);
    EXPECT_EQ(LeArquivo(criado), "primeira");
}

// A log that cannot be written must not stop the caller, so the write is dropped silently, and the
// missing folders are not created either.
TEST(AdLinhaTxt, PastaAusenteNaoGravaNemFalha) {
    PastaTemporaria pasta;
    const std::string arquivo = pasta / "nao/existe/log.log";
    EXPECT_NO_THROW(AdLinhaTxt(arquivo, "x", false));
    EXPECT_NO_THROW(AdLinhaTxt(arquivo, "x", true));
    EXPECT_NO_THROW(AdLinhasTxt(arquivo, {"x", "y"}));
    EXPECT_FALSE(std::filesystem::exists(arquivo));
}

TEST(AdLinhasTxt, BlocoComAsMesmasRegras) {
    PastaTemporaria pasta;
    const std::string novo = pasta / "novo.txt";
    // The breaks inside an item become blanks, while the items themselves are joined by CRLF. The
    // empty last item is what leaves the text ending in CRLF, so the next append, which brings its
    // own break, yields two in a row.
    AdLinhasTxt(novo, {"Data: 1", "Exception: a\r\nb\nc", ""});
    EXPECT_EQ(LeArquivo(novo), "Data: 1\r\nException: a b c\r\n");
    AdLinhasTxt(novo, {"ç"});
    EXPECT_EQ(LeArquivo(novo), "Data: 1\r\nException: a b c\r\n\r\n\xE7");

    const std::string vazio = pasta / "vazio.txt";
    EscreveArquivo(vazio, "");
    AdLinhasTxt(vazio, {"a", "b"});
    EXPECT_EQ(LeArquivo(vazio), "\r\na\r\nb");
}

// Every line must come back whole: "<id>:<n>:" followed by the id's letter up to the line size.
void ConfereLinhas(const std::string& conteudo, const std::set<std::string>& ids, int porId, std::size_t tamanho) {
    // A failed ASSERT returns from this function only, and the calling test goes on; the calls
    // stand last in their tests for that reason to do no harm.
    ASSERT_FALSE(conteudo.empty());
    EXPECT_NE(conteudo.substr(0, 2), "\r\n") << "the first writer creates the file without a leading break";
    std::map<std::string, std::set<int>> vistas;
    std::size_t inicio = 0;
    int total = 0;
    // The file does not end in a break, so the last line is the one with no CRLF after it; it is
    // still checked and counted before the loop stops.
    for (;;) {
        const auto fim = conteudo.find("\r\n", inicio);
        const std::string linha = conteudo.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
        ++total;
        ASSERT_EQ(linha.size(), tamanho) << "linha " << total;
        const auto p1 = linha.find(':');
        const auto p2 = linha.find(':', p1 + 1);
        ASSERT_NE(p2, std::string::npos);
        const std::string id = linha.substr(0, p1);
        ASSERT_TRUE(ids.count(id)) << linha.substr(0, 40);
        // Everything after the second colon must be the writer's own letter, so a piece of another
        // writer's line shows up as a foreign character.
        EXPECT_EQ(linha.find_first_not_of(id[0], p2 + 1), std::string::npos) << "mixed line " << linha.substr(0, 40);
        // The set drops repeated numbers. Together with the total this catches lost and doubled
        // lines: 6 ids with 200 lines each need 1200 lines and 200 different numbers per id.
        vistas[id].insert(std::stoi(linha.substr(p1 + 1, p2 - p1 - 1)));
        if (fim == std::string::npos) break;
        inicio = fim + 2;
    }
    EXPECT_EQ(total, static_cast<int>(ids.size()) * porId);
    for (const auto& id : ids) EXPECT_EQ(vistas[id].size(), static_cast<std::size_t>(porId)) << id;
}

TEST(AdLinhaTxt, ProcessosSimultaneosNaoIntercalamLinhas) {
    PastaTemporaria pasta;
    const std::string arquivo = pasta / "log.log";
    constexpr int kPorProcesso = 200;
    constexpr std::size_t kTamanho = 9000;  // above the pipe/page sizes, so a split write would show
    const std::set<std::string> ids = {"A", "B", "C", "D", "E", "F"};
    std::vector<std::future<ResultadoProcesso>> filhos;
    for (const auto& id : ids) {
        filhos.push_back(std::async(std::launch::async, [&, id] {
            return ExecutaAguardando(teste::ArgvFilho(
                {"anexa", arquivo, id, std::to_string(kPorProcesso), std::to_string(kTamanho)}));
        }));
    }
    // get() waits for each child, so the file is read only after the last writer has ended. An
    // exit code means something only when the process started, hence the order of the two checks.
    for (auto& f : filhos) {
        const auto r = f.get();
        ASSERT_TRUE(r.iniciado);
        ASSERT_EQ(r.codigoSaida, 0);
    }
    ConfereLinhas(LeArquivo(arquivo), ids, kPorProcesso, kTamanho);
}

TEST(AdLinhaTxt, ThreadsSimultaneasNaoIntercalamLinhas) {
    PastaTemporaria pasta;
    const std::string arquivo = pasta / "log.log";
    constexpr int kPorThread = 300;
    constexpr std::size_t kTamanho = 5000;
    const std::set<std::string> ids = {"p", "q", "r", "s"};
    std::vector<std::thread> threads;
    for (const auto& id : ids) {
        threads.emplace_back([&, id] {
            for (int i = 0; i < kPorThread; ++i) {
                std::string linha = id + ":" + std::to_string(i) + ":";
                // Pads the line to its exact size: "p:0:" has 4 characters and gets 4996 more. The
                // prefix must be shorter than kTamanho, or the unsigned subtraction would wrap to
                // a huge count.
                linha.append(kTamanho - linha.size(), id[0]);
                AdLinhaTxt(arquivo, linha, false);
            }
        });
    }
    for (auto& t : threads) t.join();
    ConfereLinhas(LeArquivo(arquivo), ids, kPorThread, kTamanho);
}

TEST(VerificaVersaoArquivo, ProgramaArquivoSimplesEAusente) {
    PastaTemporaria pasta;
    EXPECT_EQ(VerificaVersaoArquivo(CaminhoExecutavel()), ZEL_VERSION);
    EXPECT_EQ(std::string(VersaoCompilada()), ZEL_VERSION);

    const std::string simples = pasta / "leia-me.txt";
    EscreveArquivo(simples, "sem marca de versão\n");
    EXPECT_EQ(VerificaVersaoArquivo(simples), "");
    EscreveArquivo(pasta / "vazio", "");
    EXPECT_EQ(VerificaVersaoArquivo(pasta / "vazio"), "");

    EXPECT_EQ(VerificaVersaoArquivo(pasta / "ausente.exe"), "0.0.0.0");
    EXPECT_EQ(VerificaVersaoArquivo(pasta.Caminho()), "0.0.0.0");
}

TEST(VerificaVersaoArquivo, MarcaCortadaEntreBlocosDeLeitura) {
    PastaTemporaria pasta;
    const std::string prefixo = PrefixoMarcaVersao();
    // The reader goes in 64 KiB blocks; put the marker across a boundary between them.
    for (std::size_t antes : {std::size_t{1 << 20} - 5, std::size_t{1 << 20} - prefixo.size() - 2}) {
        // 1 MiB is 16 blocks of 64 KiB, so it falls on a boundary. The first size starts the
        // marker 5 bytes before it; the second ends the prefix 2 bytes before it, which leaves
        // "9." in one block and "8.7.6" in the next.
        std::string bytes(antes, 'x');
        bytes += prefixo + "9.8.7.6";
        // The zero byte ends the version text here; in the file written after the loop, the end of
        // the file does.
        bytes += '\0';
        bytes += std::string(100, 'y');
        EscreveArquivo(pasta / "grande.bin", bytes);
        EXPECT_EQ(VerificaVersaoArquivo(pasta / "grande.bin"), "9.8.7.6") << antes;
    }
    EscreveArquivo(pasta / "fim.bin", "abc" + prefixo + "1.2.3.4");
    EXPECT_EQ(VerificaVersaoArquivo(pasta / "fim.bin"), "1.2.3.4");
}

TEST(MacAddressLista, AdaptadoresEmMaiusculasComHifens) {
    const auto lista = MacAddressLista();
    ASSERT_FALSE(lista.empty());
    // A list with one empty item, rather than an empty list, stands for a machine without
    // adapters.
    if (lista.size() == 1 && lista[0].empty()) GTEST_SKIP() << "no network adapter here";
    const std::regex formato("([0-9A-F]{2}-){5}[0-9A-F]{2}");
    for (const auto& mac : lista) {
        EXPECT_TRUE(std::regex_match(mac, formato)) << mac;
        EXPECT_NE(mac, "00-00-00-00-00-00");
    }
    // The first adapter by name with a real address is item 0.
    std::vector<std::string> nomes;
    for (const auto& e : std::filesystem::directory_iterator("/sys/class/net")) {
        if (e.path().filename() != "lo") nomes.push_back(e.path().filename());
    }
    std::sort(nomes.begin(), nomes.end());
    for (const auto& nome : nomes) {
        std::string endereco = LeArquivo("/sys/class/net/" + nome + "/address");
        // Six pairs of digits and five colons make 17 characters; the cut removes the line break
        // that ends the file. Shorter or all-zero addresses are passed over on the next line.
        endereco = endereco.substr(0, 17);
        if (endereco.size() < 17 || endereco == "00:00:00:00:00:00") continue;
        std::replace(endereco.begin(), endereco.end(), ':', '-');
        std::transform(endereco.begin(), endereco.end(), endereco.begin(), ::toupper);
        EXPECT_EQ(lista[0], endereco);
        break;
    }
}

TEST(GetUNCName, MontagensDeRede) {
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
        "30 22 0:40 / /mnt/rede rw,relatime - cifs //servidor/publico rw,vers=3.0\n"
        "31 22 0:41 / /mnt/nfs rw - nfs4 srv:/export/ rw\n"
        "32 30 8:2 / /mnt/rede/local rw - ext4 /dev/sdb1 rw\n"
        "33 22 0:42 / /mnt/com\\040espaco rw - nfs srv2:/dados rw\n"
        "34 22 0:43 / /mnt/ssh rw shared:5 master:2 - fuse.sshfs ana@host:/home/ana rw\n";
    // The deepest mount decides, so the local disk at /mnt/rede/local hides the share around it. A
    // mount matches whole folder names only, which keeps /mnt/redex out. In this table "\040" is a
    // blank, the type follows the lone dash after any optional fields, and the final slash of
    // "srv:/export/" is not doubled.
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"/home/ana/dados", "/home/ana/dados"},
        {"/mnt/rede/pasta/a.txt", "//servidor/publico/pasta/a.txt"},
        {"/mnt/rede", "//servidor/publico"},
        {"/mnt/redex/a", "/mnt/redex/a"},
        {"/mnt/rede/local/a", "/mnt/rede/local/a"},
        {"/mnt/nfs/a/b", "srv:/export/a/b"},
        {"/mnt/com espaco/b", "srv2:/dados/b"},
        {"/mnt/ssh/x", "ana@host:/home/ana/x"},
        {"relativo/mnt/rede", "relativo/mnt/rede"},
        {"", ""},
    };
    for (const auto& [caminho, esperado] : casos) EXPECT_EQ(GetUNCName(caminho, mountinfo), esperado) << caminho;

    PastaTemporaria pasta;
    EXPECT_EQ(GetUNCName(pasta.Caminho()), pasta.Caminho());
}

TEST(InfoEspacoDisco, LivreETotalDaPasta) {
    PastaTemporaria pasta;
    EXPECT_EQ(InfoEspacoDisco(pasta / "ausente"), "diretório não encontrado");
    EscreveArquivo(pasta / "arquivo", "x");
    EXPECT_EQ(InfoEspacoDisco(pasta / "arquivo"), "diretório não encontrado");

    const std::string texto = InfoEspacoDisco(pasta.Caminho());
    // Groups 1 and 2 are the decimals and the unit of the free space, so group 3 is the whole
    // total. Only the total is compared, because free space can change between the two readings.
    const std::regex formato("[0-9]+(,[0-9]{1,2})? (B|KB|MB|GB) livre\\(s\\) de ([0-9]+(,[0-9]{1,2})? (B|KB|MB|GB))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(texto, m, formato)) << texto;
    struct statvfs info {};
    ASSERT_EQ(statvfs(pasta.Caminho().c_str(), &info), 0);
    // f_blocks counts units of f_frsize, so their product is the size in bytes.
    EXPECT_EQ(m[3].str(), FormataTamanhoArquivo(static_cast<int64_t>(info.f_blocks * info.f_frsize)));

    // On a network mount the folder is not looked up: no space, and no "not found" for a missing one either.
    const std::string mountinfo = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                  "34 22 0:43 / " + pasta.Raiz() + " rw - fuse.sshfs ana@host:/home/ana rw\n";
    EXPECT_EQ(InfoEspacoDisco(pasta.Caminho(), mountinfo), "");
    EXPECT_EQ(InfoEspacoDisco(pasta / "ausente", mountinfo), "");
    EXPECT_EQ(InfoEspacoDisco(pasta / "ausente", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"),
              "diretório não encontrado");
}

TEST(UsuarioLogado, DominioBarraUsuario) {
    {
        VariavelAmbiente usuario("USER", "ana");
        const std::string texto = UsuarioLogado();
        // "\ana" takes 4 characters, so 5 is the least that leaves a domain before it; this also
        // keeps the substr calls below within range. For "CASA\ana", 8 characters long, the first
        // backslash must be at 4.
        ASSERT_GE(texto.size(), 5u);
        EXPECT_EQ(texto.substr(texto.size() - 4), "\\ana");
        EXPECT_EQ(texto.find('\\'), texto.size() - 4) << "domain without a backslash, never empty";
        EXPECT_NE(texto.substr(0, texto.size() - 4), "(none)");
    }
    {
        // Without USER the name must come from the account of the effective user id, which
        // getpwuid gives independently.
        VariavelAmbiente usuario("USER", nullptr);
        const std::string texto = UsuarioLogado();
        const std::string nome = texto.substr(texto.find('\\') + 1);
        EXPECT_FALSE(nome.empty());
        const passwd* pw = getpwuid(geteuid());
        ASSERT_NE(pw, nullptr);
        EXPECT_EQ(nome, pw->pw_name);
    }
}

TEST(DiretorioSomenteLeitura, AusenteOuSemEscrita) {
    PastaTemporaria pasta;
    EXPECT_TRUE(DiretorioSomenteLeitura(pasta / "ausente"));
    EXPECT_FALSE(DiretorioSomenteLeitura(pasta.Caminho()));
    EscreveArquivo(pasta / "arquivo", "x");
    EXPECT_TRUE(DiretorioSomenteLeitura(pasta / "arquivo"));
    // Root passes over the permission bits and could write here anyway, so this case is meaningful
    // only for an ordinary user.
    if (geteuid() != 0) {
        const std::string travada = pasta / "travada";
        std::filesystem::create_directory(travada);
        chmod(travada.c_str(), 0555);
        EXPECT_TRUE(DiretorioSomenteLeitura(travada));
        chmod(travada.c_str(), 0755);
    }
}

TEST(NomeComputador, NomeDoHost) {
    std::string esperado = LeArquivo("/proc/sys/kernel/hostname");
    while (!esperado.empty() && esperado.back() == '\n') esperado.pop_back();
    EXPECT_FALSE(NomeComputador().empty());
    EXPECT_EQ(NomeComputador(), esperado);
}

TEST(PegaTempDir, TmpdirOuTmpComBarraFinal) {
    {
        // The folder is not created by the test: the value is taken as text, and a slash is added
        // only when it does not already end in one.
        VariavelAmbiente tmp("TMPDIR", "/var/tmp/zel");
        EXPECT_EQ(PegaTempDir(), "/var/tmp/zel/");
    }
    {
        VariavelAmbiente tmp("TMPDIR", "/var/tmp/");
        EXPECT_EQ(PegaTempDir(), "/var/tmp/");
    }
    {
        VariavelAmbiente tmp("TMPDIR", nullptr);
        EXPECT_EQ(PegaTempDir(), "/tmp/");
    }
}

// Tries 100 times with 50 ms between them, about 5 seconds, then once more, and returns as soon as
// the condition holds. A fixed sleep would be either slow or unreliable.
bool EsperaAte(const std::function<bool()>& condicao) {
    for (int i = 0; i < 100; ++i) {
        if (condicao()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condicao();
}

TEST(ProcessExists, AchaFilhoPeloNomeSemDiferenciarCaixa) {
    PastaTemporaria pasta;
    // The process id keeps parallel runs apart. It also makes the name longer than the 15
    // characters Linux keeps as a process's short name, once the id has three digits or more, so a
    // lookup by that short name alone would miss it.
    const std::string unico = "ZelTesteFilho" + std::to_string(getpid());
    const std::string programa = pasta / unico;
    std::filesystem::create_symlink(CaminhoExecutavel(), programa);

    EXPECT_FALSE(ProcessExists(unico + ".exe"));
    // The child sleeps 20 seconds, well beyond the 5 that EsperaAte allows, so it cannot end by
    // itself during the checks; kill ends it early.
    const int pid = IniciaProcesso(teste::ArgvFilho({"dorme", "20000"}, programa));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(EsperaAte([&] { return ProcessExists(unico); }));
    std::string minusculas = unico;
    std::transform(minusculas.begin(), minusculas.end(), minusculas.begin(), ::tolower);
    EXPECT_TRUE(ProcessExists(minusculas + ".EXE"));
    EXPECT_TRUE(ProcessExists(programa));  // the whole argv[0]
    // A name that lacks only its first letter must not match, so the comparison is with the whole
    // name and not with a part of it.
    EXPECT_FALSE(ProcessExists(unico.substr(1)));
    kill(pid, SIGKILL);
    EXPECT_TRUE(EsperaAte([&] { return !ProcessExists(unico); }));
}

TEST(ProcessExists, NomeWindowsDoProgramaPelaTabela) {
    PastaTemporaria pasta;
    const std::string programa = pasta / "ZelBackupTask";
    std::filesystem::create_symlink(CaminhoExecutavel(), programa);
    const int pid = IniciaProcesso(teste::ArgvFilho({"dorme", "20000"}, programa));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(EsperaAte([&] { return ProcessExists("zelbackuptask.exe"); }));
    EXPECT_TRUE(ProcessExists("ZelBAckupTask.exe"));
    kill(pid, SIGKILL);
}

}  // namespace
}  // namespace zel
