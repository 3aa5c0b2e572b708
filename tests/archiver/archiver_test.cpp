// Adding, compression, encryption, warnings and fatal faults of our rar.
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "archiver_fixture.h"

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

bool Contem(const std::string& texto, const std::string& parte) {
    return texto.find(parte) != std::string::npos;
}

// The method column of `unzip -v` for one stored name.
std::string Metodo(const std::string& arquivo, const std::string& nome) {
    // No folder is set for this run, so callers pass the archive by absolute path.
    std::istringstream linhas(Executa({"unzip", "-v", arquivo}, {.ambiente = {{"LC_ALL", "C.UTF-8"}}}).saida);
    for (std::string linha; std::getline(linhas, linha);) {
        // unzip puts the name last on the line, so the match is on the end of the line and works
        // for names with blanks. The first match wins: a name that also ends another stored name
        // needs more of its path to tell them apart.
        if (linha.size() > nome.size() && linha.compare(linha.size() - nome.size(), nome.size(), nome) == 0) {
            std::istringstream colunas(linha);
            std::string tamanho, metodo;
            colunas >> tamanho >> metodo;
            return metodo;
        }
    }
    // No line for the name gives an empty method, which fails the caller's comparison instead of
    // stopping the test.
    return "";
}

using Arquivador = ArquivadorTeste;

// The first item is an absolute path and the later ones are relative, yet all are expected under
// dados/: names are stored relative to the start folder.
TEST_F(Arquivador, AdicionarAUmArquivoExistenteMantemAsEntradasESubstituiOMesmoNome) {
    ASSERT_EQ(Rar({"a", "-r", "arq/x.rar", Caminho("dados/sub")}).codigo, 0);
    ASSERT_EQ(Rar({"a", "-r", "arq/x.rar", "dados/a.txt"}).codigo, 0);
    // New text between the second and third runs is what tells a replaced entry from one merely
    // kept.
    EscreveArquivo(Caminho("dados/a.txt"), "terceira versão\n");

    Execucao terceira = Rar({"a", "-r", "arq/x.rar", "dados/a.txt"});

    EXPECT_EQ(terceira.codigo, 0);
    EXPECT_TRUE(TerminaComDone(terceira.saida));
    EXPECT_EQ(Nomes("arq/x.rar"), (std::set<std::string>{"dados/sub/", "dados/sub/C.Txt", "dados/sub/dado1.db",
                                                          "dados/sub/vazio/", "dados/a.txt"}));
    EXPECT_EQ(Conteudo("arq/x.rar", "dados/a.txt"), "terceira versão\n");
    EXPECT_EQ(Conteudo("arq/x.rar", "dados/sub/dado1.db"), LeArquivo(Caminho("dados/sub/dado1.db")));
}

TEST_F(Arquivador, NivelDeCompressaoEscolheOMetodo) {
    const std::vector<std::pair<std::string, std::string>> casos{
        {"-m0", "Stored"}, {"-m1", "Defl:F"}, {"-m3", "Defl:N"}, {"-m5", "Defl:X"}, {"", "Defl:N"}};
    for (const auto& [chave, metodo] : casos) {
        SCOPED_TRACE(chave);
        // Each level gets its own archive (arq/m-m0.rar, arq/m-m1.rar and so on), so no run
        // appends to the result of another.
        const std::string arquivo = Caminho("arq/m" + chave + ".rar");
        std::vector<std::string> argumentos{"a", "-r"};
        // Without a key no -m reaches the command line; that case pins the default level to the
        // same method as -m3.
        if (!chave.empty()) argumentos.push_back(chave);
        argumentos.insert(argumentos.end(), {arquivo, Caminho("dados")});

        Execucao rar = Rar(argumentos);

        EXPECT_EQ(rar.codigo, 0) << rar.saida;
        // This is the one large, repetitive file of the tree, 2000 similar lines, so deflate has
        // something to shrink.
        EXPECT_EQ(Metodo(arquivo, "dados/Relatório Ação.TXT"), metodo);
        EXPECT_EQ(Conteudo(arquivo, "dados/Relatório Ação.TXT"), LeArquivo(Caminho("dados/Relatório Ação.TXT")));
    }
}

TEST_F(Arquivador, SenhaDoAmbienteCifraComAes256) {
    // Blank, symbol and accented letters check that the password reaches the cipher byte for byte.
    const std::string senha = "s3nh@ forte çá";
    Execucao rar = Rar({"a", "-r", "-p", "-m5", "arq/s.rar", Caminho("dados")}, {.ambiente = {{"ZEL_RAR_SENHA", senha}}});
    ASSERT_EQ(rar.codigo, 0) << rar.saida;
    EXPECT_TRUE(TerminaComDone(rar.saida));
    EXPECT_FALSE(Contem(rar.saida, senha));

    EXPECT_EQ(Executa({"7z", "t", "-p" + senha, "arq/s.rar"}, {.pasta = Raiz()}).codigo, 0);
    // The right password alone proves little, as 7z also accepts one for an archive that is not
    // encrypted. The refusal of "errada" shows that the password matters.
    EXPECT_NE(Executa({"7z", "t", "-perrada", "arq/s.rar"}, {.pasta = Raiz()}).codigo, 0);
    const std::string detalhes = Executa({"7z", "l", "-slt", "-p" + senha, "arq/s.rar"}, {.pasta = Raiz()}).saida;
    size_t cifrados = 0;
    for (size_t i = detalhes.find("Method = AES-256"); i != std::string::npos; i = detalhes.find("Method = AES-256", i + 1))
        ++cifrados;
    // One per file with contents: a.txt, README, the report, dado1.db and C.Txt. The folders
    // dados, sub and vazio have no data to encrypt.
    EXPECT_EQ(cifrados, 5u) << detalhes;

    ASSERT_EQ(Executa({"7z", "x", "-p" + senha, "-oextraido", "arq/s.rar"}, {.pasta = Raiz()}).codigo, 0);
    for (const char* arquivo : {"a.txt", "README", "Relatório Ação.TXT", "sub/dado1.db", "sub/C.Txt"}) {
        SCOPED_TRACE(arquivo);
        EXPECT_EQ(LeArquivo(Caminho(std::string("extraido/dados/") + arquivo)),
                  LeArquivo(Caminho(std::string("dados/") + arquivo)));
    }
    EXPECT_TRUE(fs::is_directory(Caminho("extraido/dados/sub/vazio")));
}

TEST_F(Arquivador, LinhaDeComandoInvalidaTerminaSemDoneESemArquivo) {
    struct Caso {
        std::vector<std::string> argumentos;
        std::map<std::string, std::string> ambiente;
    };
    // In order: a password written on the command line, refused even with one in the environment;
    // two runs of -p without a usable password; a level above 5; an unknown key; a command other
    // than "a"; and an archive with no items.
    const std::vector<Caso> casos{
        {{"a", "-r", "-pSECRET", "arq/x.rar", "dados"}, {{"ZEL_RAR_SENHA", "outra"}}},
        {{"a", "-r", "-p", "arq/x.rar", "dados"}, {}},
        {{"a", "-r", "-p", "arq/x.rar", "dados"}, {{"ZEL_RAR_SENHA", ""}}},
        {{"a", "-m6", "arq/x.rar", "dados"}, {}},
        {{"a", "-q", "arq/x.rar", "dados"}, {}},
        {{"x", "arq/x.rar", "dados"}, {}},
        {{"a", "-r", "arq/x.rar"}, {}},
    };
    for (const Caso& caso : casos) {
        // The trace reads the third argument, so a new case needs at least three.
        SCOPED_TRACE(caso.argumentos[2]);
        Execucao rar = Rar(caso.argumentos, {.ambiente = caso.ambiente});
        EXPECT_EQ(rar.codigo, 2) << rar.saida;
        EXPECT_FALSE(Contem(rar.saida, "Done"));
        EXPECT_FALSE(Contem(rar.saida, "SECRET"));
        EXPECT_FALSE(fs::exists(Caminho("arq/x.rar")));
    }
}

// A file that cannot be opened costs only itself: exit code 1, a warning on the output and in the
// log, and the rest of the tree archived.
TEST_F(Arquivador, ArquivoQueNaoAbreDaAvisoEAindaGrava) {
    fs::create_symlink("/nao/existe", Caminho("dados/quebrado"));

    Execucao rar = Rar({"a", "-r", "arq/x.rar", Caminho("dados"), "-logF=arq/xrar.log"});

    EXPECT_EQ(rar.codigo, 1);
    EXPECT_TRUE(Contem(rar.saida, "WARNING: Cannot open " + Caminho("dados/quebrado") + "\r\n")) << rar.saida;
    EXPECT_TRUE(TerminaComDone(rar.saida));
    // The whole tree without the broken link: dados/, sub/ and vazio/ plus five files.
    EXPECT_EQ(Nomes("arq/x.rar").size(), 8u);
    EXPECT_TRUE(Contem(LeArquivo(Caminho("arq/xrar.log")), "WARNING: Cannot open " + Caminho("dados/quebrado")));
}

// The only item exists as a link but cannot be read. That is a warning (1), unlike an item that
// matches nothing, which is fatal (2).
TEST_F(Arquivador, ItemQueNaoAbreDaAvisoEMantemOArquivo) {
    ASSERT_EQ(Rar({"a", "-r", "arq/x.rar", "dados/a.txt"}).codigo, 0);
    fs::create_symlink("a.txt", Caminho("dados/quebrado"));
    fs::remove(Caminho("dados/a.txt"));

    Execucao rar = Rar({"a", "-r", "arq/x.rar", Caminho("dados/quebrado")});

    EXPECT_EQ(rar.codigo, 1);
    EXPECT_TRUE(Contem(rar.saida, "WARNING: Cannot open ")) << rar.saida;
    EXPECT_TRUE(TerminaComDone(rar.saida));
    // dados/a.txt is gone from the disk by now, but its entry stays: adding never drops entries
    // for files that have disappeared.
    EXPECT_EQ(Nomes("arq/x.rar"), std::set<std::string>{"dados/a.txt"});
}

TEST_F(Arquivador, NadaParaAdicionarEErroFatal) {
    // A missing path, a mask in a missing folder, and a mask that matches nothing in a folder that
    // exists.
    for (const std::string& item : {Caminho("nada"), Caminho("nada/*.*"), Caminho("dados/*.xyz")}) {
        SCOPED_TRACE(item);
        Execucao rar = Rar({"a", "-r", "arq/x.rar", item});
        EXPECT_EQ(rar.codigo, 2) << rar.saida;
        EXPECT_FALSE(Contem(rar.saida, "Done"));
        EXPECT_FALSE(fs::exists(Caminho("arq/x.rar")));
    }
}

TEST_F(Arquivador, DestinoQueNaoSeGravaNaoDeixaArquivo) {
    // One parent folder is missing and the other is a regular file. Neither can be created into
    // even by root, so the test does not depend on permissions.
    for (const std::string& arquivo : {Caminho("arq/nao/existe/x.rar"), Caminho("dados/a.txt/x.rar")}) {
        SCOPED_TRACE(arquivo);
        Execucao rar = Rar({"a", "-r", arquivo, Caminho("dados")});
        EXPECT_EQ(rar.codigo, 2) << rar.saida;
        EXPECT_FALSE(Contem(rar.saida, "Done"));
        EXPECT_FALSE(fs::exists(arquivo));
    }
}

TEST_F(Arquivador, FalhaNoMeioDaGravacaoMantemOArquivoAnterior) {
    ASSERT_EQ(Rar({"a", "-r", "arq/x.rar", "dados/a.txt"}).codigo, 0);
    const std::string antes = LeArquivo(Caminho("arq/x.rar"));
    std::string aleatorio;
    // A fixed seed gives the same bytes on every run. Unsigned arithmetic wraps, and the shift
    // keeps the better mixed high bits: the first value is 3554416254, shifted to 423, cut to the
    // byte 167.
    for (unsigned valor = 12345; aleatorio.size() < 300000;) {
        valor = valor * 1103515245u + 12345u;
        aleatorio.push_back(static_cast<char>(valor >> 23));
    }
    EscreveArquivo(Caminho("dados/grande.bin"), aleatorio);

    // Stored without compression, the 300000 bytes must pass the 100000-byte file limit, so the
    // write fails after it has begun.
    Execucao rar = Rar({"a", "-m0", "arq/x.rar", "dados/grande.bin"}, {.limiteArquivo = 100000});

    EXPECT_EQ(rar.codigo, 2) << rar.saida;
    EXPECT_FALSE(Contem(rar.saida, "Done"));
    EXPECT_EQ(LeArquivo(Caminho("arq/x.rar")), antes);
    std::vector<std::string> restantes;
    for (const auto& entrada : fs::directory_iterator(Caminho("arq"))) restantes.push_back(entrada.path().filename());
    // Neither a journal nor a temporary file may stay beside the archive. With a single entry
    // expected, the unspecified order of the directory iterator does not matter.
    EXPECT_EQ(restantes, std::vector<std::string>{"x.rar"});
}

TEST_F(Arquivador, LigacaoDePastaNaoESeguidaEDeArquivoGuardaOConteudo) {
    // From dados/sub this leads back to dados itself, so a walk that followed it would go round in
    // a loop.
    fs::create_directory_symlink("../../dados", Caminho("dados/sub/laço"));
    fs::create_symlink("a.txt", Caminho("dados/atalho.txt"));

    Execucao rar = Rar({"a", "-r", "arq/x.rar", Caminho("dados")});

    EXPECT_EQ(rar.codigo, 0) << rar.saida;
    const std::set<std::string> nomes = Nomes("arq/x.rar");
    // The tree's 8 names plus atalho.txt, which is stored with the text of a.txt and not as a
    // link.
    EXPECT_EQ(nomes.size(), 9u);
    EXPECT_EQ(nomes.count("dados/atalho.txt"), 1u);
    EXPECT_EQ(Conteudo("arq/x.rar", "dados/atalho.txt"), "alfa\n");
    for (const std::string& nome : nomes) EXPECT_FALSE(Contem(nome, "laço")) << nome;
}

TEST_F(Arquivador, ExcluidoTambemPorLigacaoEPorOutroCaminho) {
    fs::create_symlink("a.txt", Caminho("dados/atalho.txt"));
    // The mirror sits beside dados, outside the walk, and serves only to name the excluded file by
    // another path.
    fs::create_directory_symlink("dados", Caminho("espelho"));

    // The file named through a folder link is the same file: left out, and so is the link to it.
    Execucao rar = Rar({"a", "-r", "-x" + Caminho("espelho/a.txt"), "arq/x.rar", Caminho("dados")});

    EXPECT_EQ(rar.codigo, 0) << rar.saida;
    const std::set<std::string> nomes = Nomes("arq/x.rar");
    EXPECT_EQ(nomes.count("dados/a.txt"), 0u);
    EXPECT_EQ(nomes.count("dados/atalho.txt"), 0u);
    EXPECT_EQ(nomes.count("dados/README"), 1u);
    // The 8 names of the tree plus the link make 9; a.txt and the link to it are left out.
    EXPECT_EQ(nomes.size(), 7u);
}

TEST_F(Arquivador, PastaExcluidaPorLigacaoNaoEntraNemComoItem) {
    fs::create_directory_symlink("dados", Caminho("espelho"));

    // The folder named through a link is the same folder: the walk leaves it out, and an item inside it adds nothing.
    Execucao rar = Rar({"a", "-r", "-x" + Caminho("espelho/sub"), "arq/x.rar", Caminho("dados"),
                        Caminho("dados/sub/*.*")});

    // The second item yields nothing, but the first one does, so the run is not the fatal "nothing
    // to add".
    EXPECT_EQ(rar.codigo, 0) << rar.saida;
    EXPECT_EQ(Nomes("arq/x.rar"), (std::set<std::string>{"dados/", "dados/README", "dados/Relatório Ação.TXT",
                                                         "dados/a.txt"}));
}

TEST_F(Arquivador, ListaDeEntreguesIlegivelParaSemGravar) {
    // The first text has no NUL to close its record; the second turn writes no list at all.
    for (const std::string& conteudo : {std::string("sem fim de registro"), std::string()}) {
        SCOPED_TRACE(conteudo.empty() ? "lista ausente" : "lista malformada");
        const std::string lista = Caminho("arq/entregues");
        fs::remove(lista);
        if (!conteudo.empty()) EscreveArquivo(lista, conteudo);

        Execucao rar = Rar({"a", "-r", "-x@" + lista, "arq/x.rar", Caminho("dados")});

        // An unreadable list is fatal rather than a warning, since going on without it could pack
        // archives already delivered.
        EXPECT_EQ(rar.codigo, 2) << rar.saida;
        EXPECT_FALSE(fs::exists(Caminho("arq/x.rar")));
    }
}

TEST_F(Arquivador, MuitosArquivosNaoEsgotamOsDescritores) {
    fs::create_directories(Caminho("muitos/p"));
    for (int i = 0; i < 400; ++i) EscreveArquivo(Caminho("muitos/p/f" + std::to_string(i) + ".txt"), std::to_string(i));

    // With 400 files and 32 descriptors, the run passes only if files are closed as it goes, not
    // held open until the end.
    Execucao rar = Rar({"a", "-r", "arq/x.rar", "muitos"}, {.limiteDescritores = 32});

    // Shows only the last 500 characters; the size test keeps the unsigned subtraction from
    // wrapping on a shorter output.
    EXPECT_EQ(rar.codigo, 0) << rar.saida.substr(rar.saida.size() > 500 ? rar.saida.size() - 500 : 0);
    EXPECT_TRUE(TerminaComDone(rar.saida));
    // 400 files plus the folders muitos/ and muitos/p/.
    EXPECT_EQ(Nomes("arq/x.rar").size(), 402u);
    EXPECT_EQ(Conteudo("arq/x.rar", "muitos/p/f399.txt"), "399");
}

}  // namespace
}  // namespace zel::teste
