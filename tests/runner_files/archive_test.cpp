// The archiver's command lines, how its output is judged, the three archive routines against the real archiver,
// and the file helpers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <gmock/gmock.h>

#include "arquivos_fixture.h"
#include "shared/files.h"
#include "task_runner/compactacao.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The whole entry name has to match, so a folder is found only with its trailing slash.
bool Tem(const std::vector<std::string>& nomes, const std::string& nome) {
    return std::find(nomes.begin(), nomes.end(), nome) != nomes.end();
}

// Each argument is an element of its own, which is why paths with spaces appear without added
// quotes. The password shows up only as a bare -p, and the second value of the options becomes the
// digit after -m.
TEST(ArgumentosRar, PecasNaOrdemESenhaSoNoAmbiente) {
    const std::string base = "/tmp/Zel Backup/Tarefa_16122025093000";
    const std::string item = "/home/ana/meus dados/nota fiscal.txt";
    const std::string arquivo = base + ".rar";
    const std::string log = "-logF=" + base + "rar.log";
    struct Caso {
        const char* nome;
        std::vector<std::string> obtidos;
        std::vector<std::string> esperados;
    };
    // For CompactaRAR, -r appears only when recursion is asked for with an empty prefix; the other
    // combinations get -ep instead, even the recursive one with a prefix. The individual form
    // always has -r, never -ap, and adds -ep when paths are not kept. The log switch, when wanted,
    // comes last.
    const std::vector<Caso> casos = {
        {"CompactaRAR recursivo, prefixo vazio, com senha",
         ArgumentosCompactaRAR(item, base, "", true, false, {"segredo", "3"}),
         {"a", "-r", "-p", "-ap", "-m3", arquivo, item}},
        {"CompactaRAR recursivo com prefixo", ArgumentosCompactaRAR(item, base, "tmp/x/arquivos/home", true, false, {"", "5"}),
         {"a", "-ep", "-aptmp/x/arquivos/home", "-m5", arquivo, item}},
        {"CompactaRAR sem recursão, prefixo vazio, log", ArgumentosCompactaRAR(item, base, "", false, true, {"", "0"}),
         {"a", "-ep", "-ap", "-m0", arquivo, item, log}},
        {"CompactaRAR prefixo com espaços e senha",
         ArgumentosCompactaRAR(item, base, "tmp/meus dados", false, false, {"segredo", "2"}),
         {"a", "-ep", "-p", "-aptmp/meus dados", "-m2", arquivo, item}},
        {"individual mantendo caminhos", ArgumentosCompactacaoRAR(item, base, true, false, {"", "3"}),
         {"a", "-r", "-m3", arquivo, item}},
        {"individual sem caminhos, senha e log", ArgumentosCompactacaoRAR(item, base, false, true, {"segredo", "1"}),
         {"a", "-ep", "-r", "-p", "-m1", arquivo, item, log}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(caso.obtidos, caso.esperados);
        // Checked in every case, including those without a password, so the text cannot slip into
        // a path, a prefix or a switch.
        for (const std::string& argumento : caso.obtidos) EXPECT_EQ(argumento.find("segredo"), std::string::npos);
    }
}

TEST(SaidaRar, SucessoSoComDoneEQuebraFinalSemAvisos) {
    const std::string inicio = "Creating archive /t/a.rar\r\nAdding    /t/x\r\n";
    struct Caso {
        const char* nome;
        std::string saida;
        bool sucesso;
    };
    // The output must end in "Done" plus its line break, so text cut off just before the break is
    // a failure. A warning or a file-in-use message also fails it, even when the archiver went on
    // to finish with "Done".
    const std::vector<Caso> casos = {
        {"Done com quebra", inicio + "Done\r\n", true},
        {"só Done com quebra", "Done\r\n", true},
        {"Done sem quebra", inicio + "Done", false},
        {"aviso de arquivo", inicio + "WARNING: Cannot open /t/y\r\nPermission denied\r\nDone\r\n", false},
        {"arquivo em uso", inicio + "O arquivo já está sendo usado por outro processo.\r\nDone\r\n", false},
        {"erro fatal", "ERROR: Cannot find /t/z: No such file or directory\r\n", false},
        {"vazia", "", false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(SaidaRarSucesso(caso.saida), caso.sucesso);
    }
}

TEST(SaidaRar, TextoDeErroEncurtaDoneEJuntaQuebrasDuplas) {
    // The doubled break becomes one space and the break after "Done" is dropped, which makes a
    // single line for the log. Text with only single breaks and no "Done" comes back unchanged.
    EXPECT_EQ(TextoErroRar("ERROR: x\r\n\r\nDone\r\n"), "ERROR: x Done");
    EXPECT_EQ(TextoErroRar("WARNING: Cannot open /a\r\nPermission denied\r\n"),
              "WARNING: Cannot open /a\r\nPermission denied\r\n");
}

class ArquivamentoTeste : public ArquivosTeste {};

TEST_F(ArquivamentoTeste, IndividualGuardaCaminhoCompletoComEspacosECifra) {
    const std::string item = Caminho("meus dados/nota fiscal.txt");
    EscreveArquivo(item, "conteúdo");
    const std::string base = Caminho("Tarefa_1");
    // The text is an output for failures only; the starting value proves that a successful call
    // leaves it alone.
    std::string texto = "inalterado";
    ASSERT_TRUE(CompactacaoRARIndividual(Contexto(), item, base, true, false, {"segredo", "3"}, texto));
    EXPECT_EQ(texto, "inalterado");
    EXPECT_THAT(NomesNoZip(base + ".rar"), Contains(SemRaiz(item)));
    // zipinfo can read the file, so the archive is in zip format despite its .rar name. The match
    // includes the column spacing of zipinfo's verbose listing.
    EXPECT_THAT(ZipInfo(base + ".rar", "-v"), HasSubstr("file security status:                           encrypted"));
}

TEST_F(ArquivamentoTeste, IndividualFalhaComAvisoDeArquivoIlegivel) {
    EscreveArquivo(Caminho("dados/a.txt"), "a");
    // A link to nothing cannot be opened by any user, root included, whereas removing read
    // permission would not stop root.
    fs::create_symlink(Caminho("nada"), Caminho("dados/quebrado.txt"));
    std::string texto;
    EXPECT_FALSE(CompactacaoRARIndividual(Contexto(), Caminho("dados"), Caminho("Tarefa_1"), true, false, {"", "3"},
                                          texto));
    EXPECT_THAT(texto, HasSubstr("WARNING: Cannot open " + Caminho("dados/quebrado.txt")));
    // The archiver did reach its end, but the warning alone makes the call fail. The final line
    // break has been trimmed from the text.
    EXPECT_THAT(texto, ::testing::EndsWith("Done"));
}

TEST_F(ArquivamentoTeste, IndividualFalhaComItemAusente) {
    std::string texto;
    EXPECT_FALSE(
        CompactacaoRARIndividual(Contexto(), Caminho("nada"), Caminho("Tarefa_1"), true, false, {"", "3"}, texto));
    EXPECT_THAT(texto, HasSubstr("ERROR"));
    // A missing item is an error rather than a warning, and no archive file is left behind.
    EXPECT_FALSE(Existe(Caminho("Tarefa_1.rar")));
}

TEST_F(ArquivamentoTeste, IndividualSemArquivadorDizQueNaoCriouOProcesso) {
    fs::create_directories(Caminho("programa"));
    // The archiver is looked up in the program folder, which exists here but is empty. Starting it
    // therefore fails with errno 2, and the message carries both the number and its system text.
    UsaPastaPrograma(Caminho("programa/"));
    EscreveArquivo(Caminho("a.txt"), "a");
    std::string texto;
    EXPECT_FALSE(
        CompactacaoRARIndividual(Contexto(), Caminho("a.txt"), Caminho("Tarefa_1"), true, false, {"", "3"}, texto));
    EXPECT_EQ(texto, "Erro ao criar o processo: \"2: No such file or directory\".");
}

TEST_F(ArquivamentoTeste, CompactaRARGuardaSobOPrefixoSemAsPastasDoArquivo) {
    const std::string item = Caminho("trabalho/nota fiscal.txt");
    EscreveArquivo(item, "nota");
    const std::string base = Caminho("Tarefa_1");
    EXPECT_TRUE(CompactaRAR(Contexto(), item, item, base, "tmp/meus dados/sub", false, false, {"", "3"}));
    // The prefix takes the place of the item's own folders: "trabalho" is gone and only the file
    // name follows "tmp/meus dados/sub".
    EXPECT_THAT(NomesNoZip(base + ".rar"), Contains("tmp/meus dados/sub/nota fiscal.txt"));
    // Success is silent in this routine; only a failure writes a line, as the next test shows.
    EXPECT_TRUE(Linhas().empty());
}

TEST_F(ArquivamentoTeste, CompactaRARFalhaQuandoOArquivadorFalha) {
    const std::string item = Caminho("a.txt");
    EscreveArquivo(item, "a");
    const std::string base = Caminho("Tarefa_1");
    fs::create_directories(base + ".rar");  // the archive cannot be written
    EXPECT_FALSE(CompactaRAR(Contexto(), item, item, base, "x", false, false, {"", "3"}));
    ASSERT_EQ(Linhas().size(), 1u);
    // Only the start is compared, because the archiver's own wording follows the second opening
    // quote.
    EXPECT_THAT(Linhas()[0], StartsWith(LinhaFase("Erro na compactação do arquivo: \"" + item + "\" \"")));
}

TEST_F(ArquivamentoTeste, CompactacaoRARCompactaAPastaDeTrabalho) {
    const std::string trabalho = Caminho("ZelBackup/Tarefa_1");
    EscreveArquivo(trabalho + "/arquivos/home/ana/a.txt", std::string(3000, 'x'));
    // The work folder is both the single item and the base name, so the archive is created beside
    // the folder and cannot end up packing itself.
    const int erros = CompactacaoRAR(Contexto(), trabalho, {trabalho}, trabalho, true, false, {"", "3"});
    EXPECT_EQ(erros, 0);
    // The log has a fixed frame: a blank line, the heading, one line per item, the closing count,
    // another blank line and the archive size. The index checks in the later tests rely on this
    // order.
    ASSERT_EQ(Linhas().size(), 6u);
    EXPECT_EQ(Linhas()[0], "");
    EXPECT_EQ(Linhas()[1], "Início da compactação RAR:");
    EXPECT_EQ(Linhas()[2], LinhaFase("Pasta compactada: \"Tarefa_1\""));
    EXPECT_EQ(Linhas()[3], "Fim da compactação RAR: 0 erros.");
    EXPECT_EQ(Linhas()[4], "");
    EXPECT_EQ(Linhas()[5], std::string(kDataHora) + " - Tamanho do arquivo de backup: " +
                               TamanhoArquivoFormatado(trabalho + ".rar"));
    // The work folder under its full path, the tree the per-item adds use.
    EXPECT_THAT(NomesNoZip(trabalho + ".rar"), Contains(CaminhoNoArquivo(trabalho) + "/arquivos/home/ana/a.txt"));
    // Exactly one pause is requested during the whole call, and it lasts ten seconds.
    EXPECT_EQ(espera_.esperas, std::vector<std::chrono::milliseconds>{std::chrono::seconds(10)});
}

// The file phase added the whole work tree and removed the source's copies: the final compression runs the
// archiver again only for what is not in the archive yet.
TEST_F(ArquivamentoTeste, CompactacaoRARSoPassaDeNovoQuandoHaAlgoNovo) {
    // One state of the work tree before the final compression, and whether the archiver has to run
    // again because of it.
    struct Caso {
        const char* nome;
        std::function<void(const std::string&)> depois;  // what the work tree gets after the file phase
        bool arquivadorRoda;
        const char* novaEntrada;  // below the work folder, in the archive afterwards
    };
    const std::vector<Caso> casos = {
        {"só as pastas já guardadas", [](const std::string&) {}, false, "arquivos/home/"},
        {"uma pasta nova", [](const std::string& t) { fs::create_directories(t + "/bancos"); }, true, "bancos/"},
        {"um arquivo deixado", [](const std::string& t) { EscreveArquivo(t + "/arquivos/dump.sql", "d"); }, true,
         "arquivos/dump.sql"},
    };
    int n = 0;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // The log is cleared for each case because the lines are checked by position; the counter
        // gives each case a work folder and archive of its own.
        Painel().LimpaLog();
        const std::string trabalho = Caminho("ZelBackup/Tarefa_" + std::to_string(++n));
        EscreveArquivo(trabalho + "/arquivos/home/ana/a.txt", "a");
        std::string texto;
        // This stands for the file phase: the whole tree goes into the archive first, and then the
        // copied source folder is deleted from disk.
        ASSERT_TRUE(CompactacaoRARIndividual(Contexto(), trabalho, trabalho, true, false, {"", "3"}, texto)) << texto;
        fs::remove_all(trabalho + "/arquivos/home/ana");
        // The order matters: this call comes after the copies are gone and before the case adds
        // anything, so whatever the case leaves is still new to the final compression.
        RegistraPastasNoArquivo(Contexto(), trabalho);
        caso.depois(trabalho);
        struct stat antes {};
        ASSERT_EQ(stat((trabalho + ".rar").c_str(), &antes), 0);

        EXPECT_EQ(CompactacaoRAR(Contexto(), trabalho, {trabalho}, trabalho, true, false, {"", "3"}), 0);
        ASSERT_EQ(Linhas().size(), 6u);
        // The log reads the same whether or not the archiver ran, so the file's own data has to
        // tell the two apart.
        EXPECT_EQ(Linhas()[2], LinhaFase("Pasta compactada: \"Tarefa_" + std::to_string(n) + "\""));
        EXPECT_EQ(Linhas()[3], "Fim da compactação RAR: 0 erros.");
        struct stat depois {};
        ASSERT_EQ(stat((trabalho + ".rar").c_str(), &depois), 0);
        // An archive may be replaced by a new file or rewritten in place. The inode catches the
        // first, and the modification time, down to nanoseconds, and the size catch the second.
        const bool reescrito = depois.st_ino != antes.st_ino || depois.st_mtim.tv_sec != antes.st_mtim.tv_sec ||
                               depois.st_mtim.tv_nsec != antes.st_mtim.tv_nsec || depois.st_size != antes.st_size;
        EXPECT_EQ(reescrito, caso.arquivadorRoda);
        const std::vector<std::string> nomes = NomesNoZip(trabalho + ".rar");
        const std::string raiz = CaminhoNoArquivo(trabalho) + "/";
        // The "ana" folder and its file were deleted from disk before the last pass, yet their
        // entries must survive it: compressing again adds to the archive and does not mirror the
        // tree.
        for (const std::string pasta : {"", "arquivos/", "arquivos/home/", "arquivos/home/ana/"})
            EXPECT_TRUE(Tem(nomes, raiz + pasta)) << pasta;
        EXPECT_TRUE(Tem(nomes, raiz + "arquivos/home/ana/a.txt"));
        EXPECT_TRUE(Tem(nomes, raiz + caso.novaEntrada));
    }
}

TEST_F(ArquivamentoTeste, CompactacaoRARSemArquivador) {
    fs::create_directories(Caminho("programa"));
    UsaPastaPrograma(Caminho("programa/"));
    const std::string trabalho = Caminho("Tarefa_1");
    EscreveArquivo(trabalho + "/a.txt", "a");
    // Without the archiver the phase still writes its whole frame, counts one error and reports a
    // size of 0 bytes, since no archive exists.
    EXPECT_EQ(CompactacaoRAR(Contexto(), trabalho, {trabalho}, trabalho, true, false, {"", "3"}), 1);
    ASSERT_GE(Linhas().size(), 6u);
    EXPECT_EQ(Linhas()[2], LinhaFase("Executável \"" + Caminho("programa/rar") + "\" não encontrado!"));
    EXPECT_EQ(Linhas()[3], "Fim da compactação RAR: 1 erros.");
    EXPECT_THAT(Linhas()[5], ::testing::EndsWith("Tamanho do arquivo de backup: 0 bytes"));
}

TEST_F(ArquivamentoTeste, CompactacaoRARListaVazia) {
    const std::string trabalho = Caminho("Tarefa_1");
    // An empty list is an error of its own, not a successful run with nothing to do.
    EXPECT_EQ(CompactacaoRAR(Contexto(), trabalho, {}, trabalho, true, false, {"", "3"}), 1);
    EXPECT_EQ(Linhas()[2], LinhaFase("Nenhum arquivo a compactar!"));
    EXPECT_EQ(Linhas()[3], "Fim da compactação RAR: 1 erros.");
}

TEST_F(ArquivamentoTeste, CompactacaoRARItemAusenteNaoImpedeOsOutros) {
    const std::string trabalho = Caminho("Tarefa_1");
    EscreveArquivo(trabalho + "/a.txt", "a");
    const std::string ausente = Caminho("nada");
    // The missing item comes first on purpose: it adds one error and its own line, and the next
    // item is still packed. A file is logged by its bare name as "Arquivo compactado", where a
    // folder gets "Pasta compactada".
    EXPECT_EQ(CompactacaoRAR(Contexto(), trabalho, {ausente, trabalho + "/a.txt"}, trabalho, true, false, {"", "3"}), 1);
    EXPECT_EQ(Linhas()[2], LinhaFase("Erro na compactação do arquivo: \"" + ausente + "\" Arquivo não encontrado!"));
    EXPECT_EQ(Linhas()[3], LinhaFase("Arquivo compactado: \"a.txt\""));
    EXPECT_EQ(Linhas()[4], "Fim da compactação RAR: 1 erros.");
    EXPECT_TRUE(Existe(trabalho + ".rar"));
}

TEST_F(ArquivamentoTeste, CompactacaoRARContaOArquivoQueNaoPodeSerGravado) {
    const std::string trabalho = Caminho("Tarefa_1");
    EscreveArquivo(trabalho + "/a.txt", "a");
    // A folder already holding the archive's name keeps the archiver from writing it, so the
    // failure comes from the archiver itself and not from a check on the items.
    fs::create_directories(trabalho + ".rar");
    EXPECT_EQ(CompactacaoRAR(Contexto(), trabalho, {trabalho}, trabalho, true, false, {"", "3"}), 1);
    EXPECT_THAT(Linhas()[2], StartsWith(LinhaFase("Erro na compactação do arquivo: \"" + trabalho + "\" \"")));
    EXPECT_EQ(Linhas()[3], "Fim da compactação RAR: 1 erros.");
}

TEST_F(ArquivamentoTeste, CompactacaoRARContaArquivoIlegivel) {
    const std::string trabalho = Caminho("Tarefa_1");
    EscreveArquivo(trabalho + "/a.txt", "a");
    fs::create_symlink(Caminho("nada"), trabalho + "/quebrado");
    // Errors are counted per item in the list: the folder counts once because of its broken link,
    // although a.txt inside it is readable.
    EXPECT_EQ(CompactacaoRAR(Contexto(), trabalho, {trabalho}, trabalho, true, false, {"", "3"}), 1);
    EXPECT_THAT(Linhas()[2], HasSubstr("WARNING: Cannot open " + trabalho + "/quebrado"));
    EXPECT_EQ(Linhas()[3], "Fim da compactação RAR: 1 erros.");
}

class AuxiliaresTeste : public ArquivosTeste {
protected:
    // Makes a file of the given length and returns its formatted size. The same path is reused,
    // with O_TRUNC clearing what the previous size left.
    std::string Tamanho(int64_t bytes) {
        const std::string caminho = Caminho("tamanho");
        const int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, bytes), 0);  // sparse: no disk space used
        close(fd);
        return TamanhoArquivoFormatado(caminho);
    }
};

TEST_F(AuxiliaresTeste, TamanhoFormatadoArredondaMetadeParaOPar) {
    struct Caso {
        int64_t bytes;
        const char* texto;
    };
    const int64_t kb = 1024, mb = kb * kb, gb = mb * kb;
    // A size moves up to kb or mb only when it exceeds 1024 of the smaller unit: 1024 stays in
    // bytes and 1025 gives 1 kb. The gb step already starts at exactly one gb. Halves go to the
    // even number: 1536 / 1024 = 1.5 gives 2, and 2560 / 1024 = 2.5 gives 2 as well.
    for (const Caso& caso : std::vector<Caso>{{0, "0 bytes"},
                                              {1024, "1024 bytes"},
                                              {1025, "1 kb"},
                                              {1536, "2 kb"},
                                              {2560, "2 kb"},
                                              {mb, "1024 kb"},
                                              {mb + 1, "1 mb"},
                                              {gb - 1, "1024 mb"},
                                              {gb, "1 gb"},
                                              {gb + gb / 2, "2 gb"},
                                              {2 * gb + gb / 2, "2 gb"}}) {
        SCOPED_TRACE(caso.bytes);
        EXPECT_EQ(Tamanho(caso.bytes), caso.texto);
    }
    EXPECT_EQ(TamanhoArquivoFormatado(Caminho("nada")), "0 bytes");
}

TEST_F(AuxiliaresTeste, TamanhoEmBytes) {
    EscreveArquivo(Caminho("a.bin"), std::string(123, 'a'));
    EXPECT_EQ(TamanhoArquivoBytes(Caminho("a.bin")), 123);
    // A missing file and a folder both give 0, so the result cannot tell them from an empty file.
    EXPECT_EQ(TamanhoArquivoBytes(Caminho("nada")), 0);
    EXPECT_EQ(TamanhoArquivoBytes(Raiz()), 0);
}

TEST_F(AuxiliaresTeste, TamanhoPastaIgnoraPastasComPonto) {
    EscreveArquivo(Caminho("p/a.txt"), std::string(10, 'a'));
    EscreveArquivo(Caminho("p/.oculto"), std::string(5, 'b'));
    EscreveArquivo(Caminho("p/sub/b.txt"), std::string(20, 'c'));
    EscreveArquivo(Caminho("p/sub/fundo/c.txt"), std::string(40, 'd'));
    EscreveArquivo(Caminho("p/.git/d.txt"), std::string(100, 'e'));
    EscreveArquivo(Caminho("p/sub/.cache/e.txt"), std::string(1000, 'f'));
    // 10 + 5 + 20 + 40 = 75. The dotted file counts; only dotted folders are skipped, at the top
    // (.git, 100 bytes) and deeper down (.cache, 1000 bytes).
    EXPECT_EQ(TamanhoPasta(Caminho("p")), 75u);
    EXPECT_EQ(TamanhoPasta(Caminho("p/")), 75u);
    EXPECT_EQ(TamanhoPasta(Caminho("nada")), 0u);
}

TEST_F(AuxiliaresTeste, DataArquivoComResolucaoDeDoisSegundosEmHoraLocal) {
    const std::string arquivo = Caminho("a.txt");
    EscreveArquivo(arquivo, "a");
    std::string texto;
    DefineModificacao(arquivo, HoraLocal(2024, 3, 15, 10, 20, 31));
    DataArquivo(arquivo, "padrão", texto);
    // An odd second is rounded down to the even one, 31 to 30; the even 58 further on stays as it
    // is.
    EXPECT_EQ(texto, "15/03/2024 10:20:30");
    DefineModificacao(arquivo, HoraLocal(2024, 7, 1, 23, 59, 58));
    DataArquivo(arquivo, "padrão", texto);
    EXPECT_EQ(texto, "01/07/2024 23:59:58");
    // For a missing file or a folder the given default replaces what the output held before, so no
    // earlier date is left in it.
    DataArquivo(Caminho("nada"), "padrão", texto);
    EXPECT_EQ(texto, "padrão");
    DataArquivo(Raiz(), "outro", texto);
    EXPECT_EQ(texto, "outro");
}

TEST_F(AuxiliaresTeste, EspacoDisponivelDoVolumeDoCaminho) {
    EXPECT_GT(EspacoDisponivel(Raiz()), 0u);
    // A path that does not exist yet still gets the free space of the volume it would be on, so a
    // destination can be checked before it is created. An empty path gives 0.
    EXPECT_GT(EspacoDisponivel(Caminho("ainda/nao/existe")), 0u);
    EXPECT_EQ(EspacoDisponivel(""), 0u);
}

}  // namespace
}  // namespace zel::teste
