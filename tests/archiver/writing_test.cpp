// Parallel writing, appending in place, files that fail while the archive is written, and write failures.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archiver_fixture.h"

extern char** environ;

namespace zel::teste {
namespace {

namespace fs = std::filesystem;

bool Contem(const std::string& texto, const std::string& parte) {
    return texto.find(parte) != std::string::npos;
}

// Bytes that deflate does not shrink.
std::string Aleatorio(size_t tamanho, unsigned semente) {
    std::string texto;
    texto.reserve(tamanho);
    for (unsigned valor = semente; texto.size() < tamanho;) {
        valor = valor * 1103515245u + 12345u;
        texto.push_back(static_cast<char>(valor >> 23));
    }
    return texto;
}

std::string Texto(size_t tamanho) {
    std::string texto;
    for (int i = 0; texto.size() < tamanho; ++i) texto += "registro " + std::to_string(i * 7919 % 100003) + " da cópia\n";
    texto.resize(tamanho);
    return texto;
}

class Gravacao : public ArquivadorTeste {
protected:
    // A tree with many small files, a large text file and a large random one (both read in several pieces).
    void CriaArvore(const std::string& pasta) {
        for (int i = 0; i < 300; ++i)
            EscreveArquivo(Caminho(pasta + "/p" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt"),
                           Texto(static_cast<size_t>(i * 37)));
        EscreveArquivo(Caminho(pasta + "/grande.txt"), Texto(3'000'000));
        EscreveArquivo(Caminho(pasta + "/aleatorio.bin"), Aleatorio(1'500'000, 7));
    }

    // Every stored file equals the one on disk.
    void ConfereConteudo(const std::string& arquivo, const std::set<std::string>& nomes) {
        ASSERT_EQ(Executa({"unzip", "-tq", arquivo}, {.pasta = Raiz()}).codigo, 0);
        fs::remove_all(Caminho("extraido"));
        ASSERT_EQ(Executa({"unzip", "-qo", arquivo, "-d", "extraido"}, {.pasta = Raiz()}).codigo, 0);
        for (const std::string& nome : nomes) {
            if (nome.back() == '/') continue;
            EXPECT_TRUE(LeArquivo(Caminho("extraido/" + nome)) == LeArquivo(Caminho(nome))) << nome;
        }
    }
};

TEST_F(Gravacao, MesmosBytesComUmOuOitoTrabalhadores) {
    CriaArvore("arvore");
    for (const char* trabalhadores : {"1", "8"}) {
        Execucao rar = Rar({"a", "-r", std::string("arq/t") + trabalhadores + ".rar", "arvore"},
                           {.ambiente = {{"ZEL_RAR_TRABALHADORES", trabalhadores}}});
        ASSERT_EQ(rar.codigo, 0) << rar.saida;
        EXPECT_TRUE(TerminaComDone(rar.saida));
    }
    const std::string um = LeArquivo(Caminho("arq/t1.rar"));
    EXPECT_FALSE(um.empty());
    EXPECT_TRUE(um == LeArquivo(Caminho("arq/t8.rar")));
    ConfereConteudo("arq/t8.rar", Nomes("arq/t8.rar"));
    const std::string lista = Executa({"unzip", "-v", "arq/t8.rar"}, {.pasta = Raiz()}).saida;
    EXPECT_TRUE(Contem(lista, "1500000  Stored  1500000")) << lista;  // does not shrink
}

// Files deflated whole and files deflated in pieces, around the size where one gives way to the other, empty and
// one-byte files, data that does not shrink: unzip and 7-Zip read them back, with and without a password, and
// the bytes do not depend on the number of workers.
TEST_F(Gravacao, InteirosEPecasNaFronteiraLidosPorUnzipE7Zip) {
    const size_t peca = 256 * 1024;
    const std::vector<std::pair<std::string, std::string>> arquivos = {
        {"vazio.txt", ""},
        {"um.txt", "x"},
        {"pequeno.txt", Texto(300)},
        {"inteiro.txt", Texto(peca)},
        {"em_pecas.txt", Texto(peca + 1)},
        {"aleatorio_inteiro.bin", Aleatorio(peca, 3)},
        {"aleatorio_em_pecas.bin", Aleatorio(peca + 1, 5)},
    };
    for (const auto& [nome, conteudo] : arquivos) EscreveArquivo(Caminho("fronteira/" + nome), conteudo);
    for (int i = 0; i < 40; ++i) EscreveArquivo(Caminho("fronteira/p/f" + std::to_string(i)), Texto(i * 11));

    for (const std::string senha : {"", "çenha"}) {
        SCOPED_TRACE(senha.empty() ? "without a password" : "with a password");
        std::vector<std::string> feitos;
        for (const char* trabalhadores : {"1", "8"}) {
            const std::string arquivo = "arq/f" + std::string(senha.empty() ? "" : "s") + trabalhadores + ".rar";
            std::vector<std::string> argumentos{"a", "-r"};
            if (!senha.empty()) argumentos.push_back("-p");
            argumentos.insert(argumentos.end(), {arquivo, "fronteira"});
            Execucao rar = Rar(argumentos, {.ambiente = {{"ZEL_RAR_TRABALHADORES", trabalhadores},
                                                         {"ZEL_RAR_SENHA", senha}}});
            ASSERT_EQ(rar.codigo, 0) << rar.saida;
            EXPECT_TRUE(TerminaComDone(rar.saida));
            feitos.push_back(arquivo);
        }
        // Encrypted entries carry a fresh salt each time, so only plain archives can be compared byte for byte.
        if (senha.empty()) {
            EXPECT_TRUE(LeArquivo(Caminho(feitos[0])) == LeArquivo(Caminho(feitos[1])));
        }

        const std::string chave = "-p" + (senha.empty() ? std::string("nenhuma") : senha);
        for (const std::string& arquivo : feitos) {
            EXPECT_EQ(Executa({"7z", "t", chave, arquivo}, {.pasta = Raiz()}).codigo, 0) << arquivo;
            fs::remove_all(Caminho("extraido"));
            ASSERT_EQ(Executa({"7z", "x", chave, "-oextraido", arquivo}, {.pasta = Raiz()}).codigo, 0) << arquivo;
            for (const auto& [nome, conteudo] : arquivos)
                EXPECT_TRUE(LeArquivo(Caminho("extraido/fronteira/" + nome)) == conteudo) << arquivo << " " << nome;
            EXPECT_EQ(LeArquivo(Caminho("extraido/fronteira/p/f39")), Texto(39 * 11));
        }
        if (!senha.empty()) continue;
        // unzip reads no AES: the plain archives only, with the method each entry got.
        EXPECT_EQ(Executa({"unzip", "-tq", feitos[1]}, {.pasta = Raiz()}).codigo, 0);
        const std::string lista = Executa({"unzip", "-v", feitos[1]}, {.pasta = Raiz()}).saida;
        for (const char* linha : {"0  Stored        0", "1  Stored        1", "262144  Stored   262144",
                                  "262145  Stored   262145"})
            EXPECT_TRUE(Contem(lista, linha)) << linha << "\n" << lista;
        for (const char* nome : {"pequeno.txt", "inteiro.txt", "em_pecas.txt"}) {
            const size_t inicio = lista.rfind('\n', lista.find("fronteira/" + std::string(nome)));
            EXPECT_TRUE(Contem(lista.substr(inicio, 40), "Defl:N")) << nome << "\n" << lista;
        }
    }
}

// ZIP64: more entries than the classic directory counts, and a file past 4 GiB (sparse: it takes no disk), read
// back by Python's zipfile and unzip.
TEST_F(Gravacao, Zip64ComMaisDe65535EntradasEArquivoAlemDe4GiB) {
    const int quantos = 66'000;
    for (int i = 0; i < quantos; ++i) {
        const std::string pasta = Caminho("muitos/p" + std::to_string(i / 1000));
        if (i % 1000 == 0) fs::create_directories(pasta);
        const int fd = open((pasta + "/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    const uint64_t tamanho = (uint64_t{4} << 30) + 4096;
    {
        const int fd = open(Caminho("grande.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "fim", 3, static_cast<off_t>(tamanho - 3)), 3);
        close(fd);
    }
    Execucao rar = Rar({"a", "-r", "-m1", "arq/z.rar", "muitos", "grande.bin"});
    ASSERT_EQ(rar.codigo, 0) << rar.saida.substr(rar.saida.size() - std::min<size_t>(rar.saida.size(), 500));
    const Execucao lista = Executa(
        {"/usr/bin/python3", "-c",
         "import sys, zipfile\n"
         "z = zipfile.ZipFile(sys.argv[1])\n"
         "nomes = z.namelist()\n"
         "arquivos = [n for n in nomes if n.startswith('muitos/') and not n.endswith('/')]\n"
         "print(len(arquivos), len(nomes) == len(set(nomes)), z.getinfo('grande.bin').file_size)\n",
         "arq/z.rar"},
        {.pasta = Raiz()});
    ASSERT_EQ(lista.codigo, 0) << lista.saida;
    EXPECT_EQ(lista.saida, std::to_string(quantos) + " True " + std::to_string(tamanho) + "\n");
    // The small entries' data and CRCs; the large one is only listed (inflating 4 GiB costs more than it shows).
    EXPECT_EQ(Executa({"unzip", "-tq", "arq/z.rar", "-x", "grande.bin"}, {.pasta = Raiz()}).codigo, 0);
    // Its own test reads every ZIP64 record against its local header and counts what the append reported.
    const Execucao teste = Rar({"t", "arq/z.rar"});
    ASSERT_EQ(teste.codigo, 0) << teste.saida;
    const std::string marca = "Archive entries: ";
    const auto relatadas = rar.saida.rfind(marca), contadas = teste.saida.rfind(marca);
    ASSERT_NE(relatadas, std::string::npos);
    ASSERT_NE(contadas, std::string::npos);
    EXPECT_EQ(std::stoll(teste.saida.substr(contadas + marca.size())),
              std::stoll(rar.saida.substr(relatadas + marca.size())));
    EXPECT_GT(std::stoll(teste.saida.substr(contadas + marca.size())), quantos);
}

TEST_F(Gravacao, SenhaCifraArquivoGrandeEmVariasPartes) {
    CriaArvore("arvore");
    Execucao rar = Rar({"a", "-r", "-p", "arq/s.rar", "arvore"}, {.ambiente = {{"ZEL_RAR_SENHA", "çenha"}}});
    ASSERT_EQ(rar.codigo, 0) << rar.saida;
    ASSERT_EQ(Executa({"7z", "x", "-pçenha", "-oextraido", "arq/s.rar"}, {.pasta = Raiz()}).codigo, 0);
    for (const char* nome : {"grande.txt", "aleatorio.bin", "p3/f290.txt"})
        EXPECT_TRUE(LeArquivo(Caminho(std::string("extraido/arvore/") + nome)) ==
                    LeArquivo(Caminho(std::string("arvore/") + nome)))
            << nome;
}

TEST_F(Gravacao, AcrescentarMantemOQueJaEstavaNoLugarEAsEntradasLegiveis) {
    CriaArvore("arvore");
    ASSERT_EQ(Rar({"a", "-r", "arq/x.rar", "arvore"}).codigo, 0);
    const std::string primeiro = LeArquivo(Caminho("arq/x.rar"));
    EscreveArquivo(Caminho("mais/b.txt"), Texto(5000));
    EscreveArquivo(Caminho("mais/grande.bin"), Aleatorio(700'000, 3));
    ASSERT_EQ(Rar({"a", "-r", "arq/x.rar", "mais"}).codigo, 0);
    EscreveArquivo(Caminho("arvore/p1/f1.txt"), "trocado\n");
    Execucao terceira = Rar({"a", "arq/x.rar", "arvore/p1/f1.txt"});
    ASSERT_EQ(terceira.codigo, 0) << terceira.saida;

    const std::string final = LeArquivo(Caminho("arq/x.rar"));
    // Only the old central directory and end records were overwritten: every entry before them is in place.
    const size_t primeiroRegistro = primeiro.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(primeiroRegistro, std::string::npos);
    EXPECT_TRUE(final.compare(0, primeiroRegistro, primeiro, 0, primeiroRegistro) == 0);
    const std::set<std::string> nomes = Nomes("arq/x.rar");
    EXPECT_EQ(nomes.size(), 310u + 3);
    EXPECT_EQ(nomes.count("mais/grande.bin"), 1u);
    ConfereConteudo("arq/x.rar", nomes);
    EXPECT_EQ(Conteudo("arq/x.rar", "arvore/p1/f1.txt"), "trocado\n");
    EXPECT_LT(final.size(), primeiro.size() + 700'000 + 100'000);
}

// Runs rar with its output on a one-page pipe read only until `ate` appears, so rar waits there on its
// output; then runs acao and either kills rar or reads the rest and waits for it.
Execucao RarPausado(const std::vector<std::string>& argumentos, const std::string& pasta, const std::string& ate,
                    const std::function<void()>& acao, bool mata) {
    Execucao resultado;
    int tubo[2];
    if (pipe(tubo) != 0) return resultado;
    fcntl(tubo[0], F_SETPIPE_SZ, 4096);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
    posix_spawn_file_actions_addclose(&acoes, tubo[0]);
    posix_spawn_file_actions_addclose(&acoes, tubo[1]);
    posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str());
    const std::string rar = CaminhoRar();
    std::vector<char*> argv{const_cast<char*>(rar.c_str())};
    for (const std::string& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int erro = posix_spawn(&pid, rar.c_str(), &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    close(tubo[1]);
    if (erro == 0) {
        char c;
        while (!Contem(resultado.saida, ate) && read(tubo[0], &c, 1) == 1) resultado.saida.push_back(c);
        acao();
        if (mata) kill(pid, SIGKILL);
        char bloco[4096];
        for (ssize_t n; !mata && (n = read(tubo[0], bloco, sizeof bloco)) > 0;) resultado.saida.append(bloco, n);
        int estado = 0;
        waitpid(pid, &estado, 0);
        resultado.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    }
    close(tubo[0]);
    return resultado;
}

TEST_F(Gravacao, AcrescimoInterrompidoDeixaOArquivoValidoComoEstava) {
    CriaArvore("arvore");
    ASSERT_EQ(Rar({"a", "-r", "arq/x.rar", "arvore"}).codigo, 0);
    const std::set<std::string> antes = Nomes("arq/x.rar");
    // Enough files that rar stops on its full output pipe after writing some of them over the old directory.
    for (int i = 0; i < 4000; ++i) EscreveArquivo(Caminho("novos/n" + std::to_string(i) + ".txt"), Texto(200 + i));

    const Execucao morto = RarPausado({"a", "-r", "arq/x.rar", "novos"}, Raiz(), "Adding    ", [] {}, true);

    ASSERT_TRUE(Contem(morto.saida, "Adding    ")) << morto.saida;
    EXPECT_EQ(morto.codigo, 128 + SIGKILL);
    EXPECT_EQ(Executa({"unzip", "-tq", "arq/x.rar"}, {.pasta = Raiz()}).codigo, 0);
    EXPECT_EQ(Executa({"7z", "t", "arq/x.rar"}, {.pasta = Raiz()}).codigo, 0);
    EXPECT_EQ(Nomes("arq/x.rar"), antes);
    ConfereConteudo("arq/x.rar", antes);
    // And the next append goes on from there.
    ASSERT_EQ(Rar({"a", "-r", "arq/x.rar", "novos"}).codigo, 0);
    EXPECT_EQ(Nomes("arq/x.rar").size(), antes.size() + 4001);
    EXPECT_EQ(Executa({"unzip", "-tq", "arq/x.rar"}, {.pasta = Raiz()}).codigo, 0);
}

struct CasoMudanca {
    std::string titulo;
    std::function<void(const std::string&)> muda;  // applied to the file between its listing and its reading
    std::string guardado;                           // what the archive then holds; "-" for nothing
};

void PrintTo(const CasoMudanca& caso, std::ostream* saida) {
    *saida << caso.titulo;
}

class MudancaDuranteAGravacao : public Gravacao, public ::testing::WithParamInterface<CasoMudanca> {};

// Listed in name order: "a_muda" first, then enough broken links that their warnings fill rar's output pipe
// before it starts writing; the test changes "a_muda" while rar waits there.
TEST_P(MudancaDuranteAGravacao, EntradaConsistenteEORestoGravado) {
    const CasoMudanca& caso = GetParam();
    const std::string original = Texto(400'000);  // read in two pieces
    EscreveArquivo(Caminho("v/a_muda.txt"), original);
    EscreveArquivo(Caminho("v/c_fica.txt"), "fica\n");
    for (int i = 0; i < 200; ++i) fs::create_symlink("/nao/existe", Caminho("v/b_quebrado_" + std::to_string(1000 + i)));

    Execucao rar = RarPausado({"a", "-r", "arq/x.rar", "v"}, Raiz(), "b_quebrado_1000",
                              [&] { caso.muda(Caminho("v/a_muda.txt")); }, false);

    const bool some = caso.guardado == "-";
    EXPECT_EQ(rar.codigo, 1) << rar.saida;  // the broken links
    EXPECT_EQ(Contem(rar.saida, "WARNING: Cannot open " + Caminho("v/a_muda.txt") + "\r\nNo such file or directory\r\n"),
              some);
    EXPECT_TRUE(TerminaComDone(rar.saida));
    EXPECT_EQ(Executa({"unzip", "-tq", "arq/x.rar"}, {.pasta = Raiz()}).codigo, 0);
    EXPECT_EQ(Conteudo("arq/x.rar", "v/c_fica.txt"), "fica\n");
    std::set<std::string> esperados{"v/", "v/c_fica.txt"};
    if (!some) esperados.insert("v/a_muda.txt");
    EXPECT_EQ(Nomes("arq/x.rar"), esperados);
    if (!some) {
        EXPECT_TRUE(Conteudo("arq/x.rar", "v/a_muda.txt") == caso.guardado);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, MudancaDuranteAGravacao,
    ::testing::Values(
        CasoMudanca{"Some", [](const std::string& c) { fs::remove(c); }, "-"},
        CasoMudanca{"Cresce", [](const std::string& c) { EscreveArquivo(c, Texto(400'000) + Texto(900'000)); },
                    Texto(400'000)},
        CasoMudanca{"Encolhe", [](const std::string& c) { EscreveArquivo(c, "curto\n"); }, "curto\n"}),
    [](const ::testing::TestParamInfo<CasoMudanca>& caso) { return caso.param.titulo; });

// The folder's files other than the ones named.
std::vector<std::string> Sobras(const std::string& pasta, const std::set<std::string>& esperados) {
    std::vector<std::string> sobras;
    for (const auto& entrada : fs::directory_iterator(pasta))
        if (esperados.count(entrada.path().filename()) == 0) sobras.push_back(entrada.path().filename());
    return sobras;
}

// A small tmpfs, when this process may mount one.
struct TmpfsPequeno {
    explicit TmpfsPequeno(const std::string& caminho) : pasta(caminho) {
        montado = geteuid() == 0 && fs::create_directories(pasta) && mount("tmpfs", pasta.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~TmpfsPequeno() {
        if (montado) umount2(pasta.c_str(), MNT_DETACH);
    }
    std::string pasta;
    bool montado = false;
};

TEST_F(Gravacao, DiscoCheioNaoDeixaArquivoPelaMetadeETerminaComErro) {
    EscreveArquivo(Caminho("grande/aleatorio.bin"), Aleatorio(3'000'000, 11));
    const TmpfsPequeno cheio(Caminho("cheio"));
    const bool tmpfs = cheio.montado;
    struct Caso {
        std::string titulo, pasta;
        long limite;
    };
    std::vector<Caso> casos{{"limite de tamanho", "arq", 1'000'000}};
    if (tmpfs) casos.push_back({"tmpfs cheio", "cheio", 0});
    for (const Caso& caso : casos) {
        for (bool existente : {false, true}) {
            SCOPED_TRACE(caso.titulo + (existente ? ", acrescentando" : ", novo"));
            const std::string arquivo = Caminho(caso.pasta + "/x.rar");
            fs::remove(arquivo);
            std::string antes;
            if (existente) {
                ASSERT_EQ(Rar({"a", "-r", arquivo, "dados"}).codigo, 0);
                antes = LeArquivo(arquivo);
            }

            Execucao rar = Rar({"a", "-r", arquivo, "grande"}, {.limiteArquivo = caso.limite});

            EXPECT_EQ(rar.codigo, 2) << rar.saida;
            EXPECT_FALSE(Contem(rar.saida, "Done"));
            EXPECT_TRUE(Contem(rar.saida, "ERROR: Cannot ")) << rar.saida;
            EXPECT_EQ(fs::exists(arquivo), existente);
            if (existente) {
                EXPECT_TRUE(LeArquivo(arquivo) == antes);
            }
            EXPECT_EQ(Sobras(Caminho(caso.pasta), {"x.rar"}), std::vector<std::string>{});
        }
    }
}

}  // namespace
}  // namespace zel::teste
