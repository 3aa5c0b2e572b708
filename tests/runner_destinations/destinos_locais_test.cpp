/*
 * Runs the local copy phase against real temporary folders and a real database, and checks what it
 * leaves behind. A typical test registers destinations and earlier copies through the environment,
 * runs the phase, then compares the returned error count, the exact log lines, the files on disk
 * and the kept-copy rows. Those rows exist twice, in the database and in memory, and the two must
 * agree. Some tests change process-wide state such as signal handlers and file-size limits, which
 * has to be put back before the next test. The last tests of date conversion and mount tables call
 * plain functions without the fixture.
 */
#include "task_runner/destinos_locais.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apoio_destinos.h"
#include "task_runner/fases.h"

namespace zel::teste {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Each test gets its own environment, hence its own folders and databases. The line helpers take
// the time from the test clock that the panel also uses, so whole log lines can be compared
// exactly.
class CopiasLocais : public ::testing::Test {
protected:
    // Returns the number of errors of the phase. A manter of 0 sets no limit on kept copies;
    // anteriores holds archive names of earlier cycles without extension; permissao false forbids
    // removals.
    int Executa(int manter, const std::vector<std::string>& anteriores = {}, bool permissao = true) {
        return ExecutaCopiasLocais(*a.contexto, a.dados, a.nomeTrabalho, {manter, anteriores, permissao});
    }
    std::string Copiado(const LinhaDestinoPasta& d) const {
        return a.LinhaFase("Arquivo copiado para o destino: \"" + d.destino + "\"");
    }
    std::string Removido(const std::string& caminho) const {
        return a.LinhaFase("Arquivo antigo removido: \"" + caminho + "\"");
    }
    bool Existe(const std::string& caminho) const { return fs::exists(caminho); }

    AmbienteExecucao a;
};

TEST_F(CopiasLocais, SemDestinoNaoEscreveNada) {
    // With no destination the phase leaves out even its heading, and the empty log shows it.
    EXPECT_EQ(Executa(3), 0);
    EXPECT_THAT(a.painel.Linhas(), IsEmpty());
    EXPECT_EQ(a.painel.BarraGeral.posicao, 0);
}

TEST_F(CopiasLocais, CopiaParaCadaDestinoERegistraCadaCopia) {
    const auto d1 = a.Destino("destino1");
    const auto d2 = a.Destino("destino 2");
    // The overall bar is given twice as many steps as there are destinations, so two finished
    // copies make 2 of 4, the 50% expected in the title below.
    a.painel.BarraGeral.maximo = 4;

    EXPECT_EQ(Executa(0), 0);

    const std::string original = LeArquivo(a.Arquivo());
    for (const auto& d : {d1, d2}) EXPECT_EQ(LeArquivo(d.destino + "/" + a.NomeArquivo()), original) << d.destino;
    EXPECT_THAT(a.painel.Linhas(), ElementsAre("", "Início das cópias locais:", Copiado(d1), Copiado(d2),
                                               "Fim das cópias locais: 0 erros."));

    Conexao c;
    a.Abre(c);
    const auto linhas = c.Consulta("select id_tarefa_arquivo, id_tarefa, id_tarefa_destino_p, id_tarefa_destino_ftp, "
                                   "id_tarefa_destino_nuvem, nomearquivobkp, tamanho, data_hora from "
                                   "tb_tarefas_arquivos order by id_tarefa_arquivo")
                            .linhas;
    // Both sizes must be confirmed before the loop indexes the rows.
    ASSERT_EQ(linhas.size(), 2u);
    ASSERT_EQ(a.dados.tarefaArquivos.size(), 2u);
    const LinhaDestinoPasta destinos[] = {d1, d2};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& l = linhas[i];
        EXPECT_EQ(l[1].AsInteger(), a.dados.tarefa.id_tarefa);
        EXPECT_EQ(l[2].AsInteger(), destinos[i].id_tarefa_destino_p);
        // A row belongs to one kind of destination, so the FTP and cloud references stay null for
        // a folder copy.
        EXPECT_TRUE(l[3].Nulo());
        EXPECT_TRUE(l[4].Nulo());
        EXPECT_EQ(l[5].AsString(), "Tarefa_FULL_05032024140722.rar");
        EXPECT_EQ(l[6].AsInteger(), static_cast<int64_t>(original.size()));
        // This is the modification time the environment gave the archive, not the time of the run,
        // which the test clock puts at 15:00.
        EXPECT_EQ(l[7].AsString(), "2024-03-05 14:07:22");
        // The in-memory copy holds the same rows, with the ids the database gave them.
        const auto& m = a.dados.tarefaArquivos[i];
        EXPECT_EQ(m.id_tarefa_arquivo, l[0].AsInteger());
        EXPECT_EQ(m.id_tarefa_destino_p, destinos[i].id_tarefa_destino_p);
        EXPECT_EQ(m.nomearquivobkp, "Tarefa_FULL_05032024140722.rar");
    }

    // One progress step per destination; the item bar ends at 0.
    EXPECT_EQ(a.painel.BarraItem.maximo, 2);
    EXPECT_EQ(a.painel.BarraItem.posicao, 0);
    EXPECT_EQ(a.painel.BarraGeral.posicao, 2);
    EXPECT_EQ(a.painel.Titulo(), "Zel Backup Pró - Executar Backup [50%]");
}

// The keep-count rule at one destination with earlier copies a1, a2, a3 (in that order).
struct CasoRetencao {
    const char* nome;
    // The new copy counts towards this number: 3 leaves room for two earlier ones.
    int manter;
    int anteriores;                       // earlier copies recorded
    bool a1ApagadoAMao;                   // the oldest file was deleted by hand
    std::vector<std::string> removidos;   // files removed, with a line each
    bool nenhum;                          // "Nenhum arquivo antigo a ser removido."
    std::vector<std::string> registrados; // rows afterwards (besides the new copy)
    // Makes GoogleTest show the case name in its messages instead of the raw bytes of the struct.
    friend void PrintTo(const CasoRetencao& caso, std::ostream* os) { *os << caso.nome; }
};

class Retencao : public CopiasLocais, public ::testing::WithParamInterface<CasoRetencao> {};

TEST_P(Retencao, MantemAsCopiasMaisNovas) {
    const CasoRetencao& caso = GetParam();
    const auto d = a.Destino("destino");
    const auto outro = a.Destino("outro");
    // Copies are added in ascending order, so a1 gets the lowest id and is the oldest. Only a1 can
    // lack its file.
    for (int i = 1; i <= caso.anteriores; ++i) a.CopiaAntiga(d, "a" + std::to_string(i) + ".rar", i == 1 && caso.a1ApagadoAMao);
    // Copies of another destination do not count here.
    for (int i = 1; i <= 3; ++i) a.CopiaAntiga(outro, "b" + std::to_string(i) + ".rar");
    // The in-memory rows may come in any order: oldest means lowest id.
    std::reverse(a.dados.tarefaArquivos.begin(), a.dados.tarefaArquivos.end());
    // Destino() had listed both folders. Only the first takes part in the run, while the rows of
    // the other stay in memory and in the database, where they must survive.
    a.dados.destinosPasta = {d};

    EXPECT_EQ(Executa(caso.manter), 0);

    std::vector<std::string> esperadas = {"", "Início das cópias locais:", Copiado(d)};
    // This line is expected when a limit is set but not reached; with no limit nothing is logged
    // about old copies.
    if (caso.nenhum) esperadas.push_back(a.LinhaFase("Nenhum arquivo antigo a ser removido."));
    for (const auto& nome : caso.removidos) esperadas.push_back(Removido(d.destino + "/" + nome));
    esperadas.push_back("Fim das cópias locais: 0 erros.");
    EXPECT_THAT(a.painel.Linhas(), ElementsAreArray(esperadas));

    for (int i = 1; i <= caso.anteriores; ++i) {
        const std::string nome = "a" + std::to_string(i) + ".rar";
        const bool removido = std::find(caso.removidos.begin(), caso.removidos.end(), nome) != caso.removidos.end();
        // The file was never created in this case, so its absence proves nothing; its row is
        // checked further down.
        if (i == 1 && caso.a1ApagadoAMao) continue;
        EXPECT_EQ(Existe(d.destino + "/" + nome), !removido) << nome;
    }
    auto registrados = caso.registrados;
    registrados.push_back(a.NomeArquivo());
    EXPECT_THAT(a.NomesRegistrados(d), ElementsAreArray(registrados));
    // The in-memory rows were reversed above, so both lists are sorted before comparing.
    auto emMemoria = a.NomesEmMemoria(d);
    std::sort(emMemoria.begin(), emMemoria.end());
    auto registradosOrdenados = registrados;
    std::sort(registradosOrdenados.begin(), registradosOrdenados.end());
    EXPECT_EQ(emMemoria, registradosOrdenados);
    EXPECT_THAT(a.NomesRegistrados(outro), ElementsAre("b1.rar", "b2.rar", "b3.rar"));
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(Existe(outro.destino + "/b" + std::to_string(i) + ".rar"));
}

// In ApagadaAMao two copies may stay out of a1, a2, a3 and the new one, so a3 and the new one
// remain. a2 is deleted with a log line, while a1, whose file is already gone, loses its row with
// no line and no error. In DuasDeTres two earlier copies plus the new one make exactly 3, so
// nothing goes.
INSTANTIATE_TEST_SUITE_P(
    Casos, Retencao,
    ::testing::Values(
        CasoRetencao{"TresDeTres", 3, 3, false, {"a1.rar"}, false, {"a2.rar", "a3.rar"}},
        CasoRetencao{"DuasDeTres", 3, 2, false, {}, true, {"a1.rar", "a2.rar"}},
        CasoRetencao{"ManterUm", 1, 3, false, {"a1.rar", "a2.rar", "a3.rar"}, false, {}},
        CasoRetencao{"ApagadaAMao", 2, 3, true, {"a2.rar"}, false, {"a3.rar"}},
        CasoRetencao{"SemLimite", 0, 3, false, {}, false, {"a1.rar", "a2.rar", "a3.rar"}}),
    [](const auto& caso) { return std::string(caso.param.nome); });

TEST_F(CopiasLocais, SemPermissaoNadaERemovidoEACopiaERegistrada) {
    const auto d = a.Destino("destino");
    a.CopiaAntiga(d, "a1.rar");
    a.CopiaAntiga(d, "a2.rar");
    a.dados.destinosPasta = {d};
    EscreveArquivo(d.destino + "/ciclo1.rar", "ciclo");

    // With permission, a limit of 1 would cost both old copies and the cycle name would cost
    // ciclo1.rar. Holding back the removals is logged but does not count as an error.
    EXPECT_EQ(Executa(1, {"ciclo1"}, false), 0);

    EXPECT_THAT(a.painel.Linhas(),
                ElementsAre("", "Início das cópias locais:", Copiado(d),
                            a.LinhaFase("A remoção de arquivos antigos foi abortada pois existem erros de backup."),
                            "Fim das cópias locais: 0 erros."));
    EXPECT_TRUE(Existe(d.destino + "/a1.rar"));
    EXPECT_TRUE(Existe(d.destino + "/a2.rar"));
    EXPECT_TRUE(Existe(d.destino + "/ciclo1.rar"));
    EXPECT_THAT(a.NomesRegistrados(d), ElementsAre("a1.rar", "a2.rar", a.NomeArquivo()));
}

TEST_F(CopiasLocais, NovoCicloRemoveOsArquivosDosCiclosAnteriores) {
    const auto d1 = a.Destino("destino1");
    const auto d2 = a.Destino("destino2");
    for (const auto& d : {d1, d2}) {
        a.CopiaAntiga(d, "Tarefa_FULL_1.rar");
        a.CopiaAntiga(d, "Tarefa_INC_1_2.rar");
    }
    // Only inside the destination: a name leading elsewhere is passed over.
    EscreveArquivo(a.pasta.Caminho() + "fora.rar", "fora");

    // "ausente" has no file and is passed over without a line or an error. The destinations lie
    // directly under the program folder, so "../fora" with its extension would hit exactly the
    // file planted above.
    EXPECT_EQ(Executa(1, {"Tarefa_FULL_1", "Tarefa_INC_1_2", "ausente", "../fora"}), 0);

    EXPECT_THAT(a.painel.Linhas(),
                ElementsAre("", "Início das cópias locais:", Copiado(d1),
                            Removido(d1.destino + "/Tarefa_FULL_1.rar"), Removido(d1.destino + "/Tarefa_INC_1_2.rar"),
                            Copiado(d2), Removido(d2.destino + "/Tarefa_FULL_1.rar"),
                            Removido(d2.destino + "/Tarefa_INC_1_2.rar"), "Fim das cópias locais: 0 erros."));
    EXPECT_TRUE(Existe(a.pasta.Caminho() + "fora.rar"));
    for (const auto& d : {d1, d2}) {
        EXPECT_FALSE(Existe(d.destino + "/Tarefa_FULL_1.rar"));
        EXPECT_TRUE(Existe(d.destino + "/" + a.NomeArquivo()));
        // Their rows stay; no keep-count removal in this run.
        EXPECT_THAT(a.NomesRegistrados(d), ElementsAre("Tarefa_FULL_1.rar", "Tarefa_INC_1_2.rar", a.NomeArquivo()));
    }
}

TEST_F(CopiasLocais, DestinoInexistenteContaUmErroEOOutroRecebeACopia) {
    EscreveArquivo(a.pasta.Caminho() + "file.txt", "um arquivo comum");
    // A path below a regular file cannot exist, whoever runs the test, so this destination is
    // certain not to be found.
    const auto ruim = a.Destino("", a.pasta.Caminho() + "file.txt/sub");
    const auto bom = a.Destino("bom");

    EXPECT_EQ(Executa(0), 1);

    EXPECT_THAT(a.painel.Linhas(),
                ElementsAre("", "Início das cópias locais:",
                            a.DataHora() + " - Erro ao copiar arquivo para o destino: \"" + ruim.destino +
                                "\"! O destino não foi encontrado",
                            Copiado(bom), "Fim das cópias locais: 1 erros."));
    EXPECT_TRUE(Existe(bom.destino + "/" + a.NomeArquivo()));
    EXPECT_THAT(a.NomesRegistrados(ruim), IsEmpty());
    EXPECT_THAT(a.NomesRegistrados(bom), ElementsAre(a.NomeArquivo()));
    // A failed destination still advances the overall bar, otherwise the progress would stop short
    // of its end.
    EXPECT_EQ(a.painel.BarraGeral.posicao, 2);
}

TEST_F(CopiasLocais, CopiaQueFalhaContaUmErroComAMensagemDoSistema) {
    const auto d = a.Destino("destino");
    a.CopiaAntiga(d, "a1.rar");
    // A folder stands where the copy would go.
    fs::create_directories(d.destino + "/" + a.NomeArquivo());

    // The limit of 1 would make a1.rar due for removal, so its survival shows that a failed copy
    // stops the step that deletes old ones.
    EXPECT_EQ(Executa(1), 1);

    EXPECT_THAT(a.painel.Linhas(),
                ElementsAre("", "Início das cópias locais:",
                            a.LinhaFase("Erro ao copiar arquivo para o destino: \"" + d.destino +
                                        "\" \"Is a directory\"."),
                            "Fim das cópias locais: 1 erros."));
    // A failed destination gets neither a removal nor a row.
    EXPECT_TRUE(Existe(d.destino + "/a1.rar"));
    EXPECT_THAT(a.NomesRegistrados(d), ElementsAre("a1.rar"));
}

TEST_F(CopiasLocais, SemEspacoNoDestinoNadaECopiado) {
    const auto d = a.Destino("destino");
    struct statvfs info {};
    ASSERT_EQ(statvfs(d.destino.c_str(), &info), 0);
    // Free space is the count of blocks open to ordinary users times the fragment size: 1000
    // blocks of 4096 bytes give 4096000. The archive is made 1 GiB larger than that, so space
    // freed by other programs meanwhile is unlikely to matter.
    const uint64_t livre = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    // A sparse archive larger than the free space.
    ASSERT_EQ(truncate(a.Arquivo().c_str(), static_cast<off_t>(livre + (1ull << 30))), 0);

    EXPECT_EQ(Executa(0), 1);

    EXPECT_THAT(a.painel.Linhas(),
                ElementsAre("", "Início das cópias locais:",
                            a.LinhaFase("Erro ao copiar arquivo para o destino: \"" + d.destino +
                                        "\"! Sem espaço disponível."),
                            "Fim das cópias locais: 1 erros."));
    EXPECT_FALSE(Existe(d.destino + "/" + a.NomeArquivo()));
    EXPECT_THAT(a.NomesRegistrados(d), IsEmpty());
}

TEST_F(CopiasLocais, RegistroQueNaoPodeSerGravadoContaUmErro) {
    auto d = a.Destino("destino");
    // A destination id the database does not know: the reference fails.
    a.dados.destinosPasta[0].id_tarefa_destino_p = d.id_tarefa_destino_p + 1000;

    EXPECT_EQ(Executa(0), 1);

    // The lines are checked one by one because the database's own message is only known in part.
    const auto& linhas = a.painel.Linhas();
    ASSERT_EQ(linhas.size(), 5u);
    EXPECT_EQ(linhas[2], Copiado(d));
    EXPECT_THAT(linhas[3], ::testing::StartsWith(a.LinhaFase("Erro ao registrar a cópia do arquivo no destino: \"" +
                                                             d.destino + "\" \"")));
    EXPECT_THAT(linhas[3], ::testing::HasSubstr("FOREIGN KEY"));
    EXPECT_EQ(linhas[4], "Fim das cópias locais: 1 erros.");
    // The copied file stays although its row was refused, and no row is added in memory, so memory
    // does not claim more than the database holds.
    EXPECT_TRUE(Existe(d.destino + "/" + a.NomeArquivo()));
    EXPECT_THAT(a.dados.tarefaArquivos, IsEmpty());
}

TEST_F(CopiasLocais, BancoIlegivelContaUmErroPorDestino) {
    const auto d1 = a.Destino("destino1");
    const auto d2 = a.Destino("destino2");
    // This must come after the Destino() calls, which open the same database to insert their rows.
    EscreveArquivo(a.pasta.Caminho() + "zelbackup.db3", "isto não é um banco de dados");

    EXPECT_EQ(Executa(0), 2);
    EXPECT_EQ(a.painel.Linhas().back(), "Fim das cópias locais: 2 erros.");
    EXPECT_TRUE(Existe(d1.destino + "/" + a.NomeArquivo()));
    EXPECT_TRUE(Existe(d2.destino + "/" + a.NomeArquivo()));
    EXPECT_THAT(a.dados.tarefaArquivos, IsEmpty());
}

// Marks a file immutable, so not even root may delete it.
class Imutavel {
public:
    // Setting the flag may fail, depending on the file system and on privileges, so callers must
    // ask Ok() before relying on it.
    explicit Imutavel(std::string caminho) : caminho_(std::move(caminho)) { ok_ = Define(true); }
    // The flag has to come off again, or the temporary folder could not be deleted afterwards. It
    // is cleared only if this object managed to set it.
    ~Imutavel() {
        if (ok_) Define(false);
    }
    bool Ok() const { return ok_; }

private:
    bool Define(bool ligado) {
        // Read-only is enough for the flag calls, and it is needed for clearing: an immutable file
        // cannot be opened for writing.
        const int fd = open(caminho_.c_str(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            // The current flags are read first and written back with one bit changed, so the
            // others survive: 0x80000 becomes 0x80010 and then 0x80000 again.
            flags = ligado ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return ok;
    }
    std::string caminho_;
    bool ok_ = false;
};

TEST_F(CopiasLocais, CopiaAntigaQueNaoPodeSerRemovidaContaUmErroEFicaRegistrada) {
    const auto d = a.Destino("destino");
    a.CopiaAntiga(d, "a1.rar");
    a.CopiaAntiga(d, "a2.rar");
    Imutavel trava(d.destino + "/a1.rar");
    if (!trava.Ok()) GTEST_SKIP() << "this file system cannot mark a file immutable";

    // With a limit of 1 both old copies are due. The failure on a1.rar counts as one error and
    // keeps its row, and the loop still goes on to a2.rar.
    EXPECT_EQ(Executa(1), 1);

    EXPECT_THAT(a.painel.Linhas(),
                ElementsAre("", "Início das cópias locais:", Copiado(d),
                            a.LinhaFase("Erro ao remover arquivo antigo: \"" + d.destino + "/a1.rar\""),
                            Removido(d.destino + "/a2.rar"), "Fim das cópias locais: 1 erros."));
    EXPECT_THAT(a.NomesRegistrados(d), ElementsAre("a1.rar", a.NomeArquivo()));
    EXPECT_THAT(a.NomesEmMemoria(d), ElementsAre("a1.rar", a.NomeArquivo()));
}

TEST(DataHoraParaBanco, ConverteODiaEAHoraBrasileiros) {
    EXPECT_EQ(DataHoraParaBanco("05/03/2024 14:07:22"), "2024-03-05 14:07:22");
    EXPECT_EQ(DataHoraParaBanco("31/12/1999"), "1999-12-31 00:00:00");
    // Text in any other form gives an empty string rather than a guess. That includes a date
    // already in database order and a time without seconds.
    EXPECT_EQ(DataHoraParaBanco(""), "");
    EXPECT_EQ(DataHoraParaBanco("2024-03-05 14:07:22"), "");
    EXPECT_EQ(DataHoraParaBanco("05/03/2024 14:07"), "");
}


// Copies that die or fail half-way: nothing under the archive's name, no removal, and the next run clears what a
// dead copy left.
namespace {

// Limits the size of files this process writes; restored when it goes.
class LimiteTamanho {
public:
    explicit LimiteTamanho(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &antes_);
        rlimit novo = antes_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without privileges.
        novo.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &novo);
    }
    ~LimiteTamanho() { setrlimit(RLIMIT_FSIZE, &antes_); }

private:
    rlimit antes_{};
};

// Directory iteration has no defined order; sorting lets the tests compare lists and use fixed
// positions.
std::vector<std::string> Nomes(const std::string& pasta) {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

}  // namespace

TEST_F(CopiasLocais, CopiaInterrompidaNaoDeixaArquivoComONomeFinalENadaERemovido) {
    const auto d = a.Destino("destino");
    a.CopiaAntiga(d, "a1.rar");
    // The archive must be well above the 32 KiB limit used below, or the copy would finish before
    // reaching it.
    ASSERT_GT(fs::file_size(a.Arquivo()), 64u * 1024);

    // The runner dies in the middle of the copy (killed by the file-size signal).
    const pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        // The default action of this signal ends the process, which stands in for a runner killed
        // halfway; an inherited "ignore" would only make the write fail.
        signal(SIGXFSZ, SIG_DFL);
        rlimit limite{32 * 1024, RLIM_INFINITY};
        getrlimit(RLIMIT_FSIZE, &limite);
        limite.rlim_cur = 32 * 1024;
        setrlimit(RLIMIT_FSIZE, &limite);
        DestinoPasta destino(d, "");
        destino.Envia(*a.contexto, a.Arquivo());
        // Reached only if the copy was not cut off, in which case the signal check in the parent
        // fails. _exit skips destructors, so the child does not delete the temporary folder the
        // parent is still using.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(filho, &status, 0), filho);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    const auto deixados = Nomes(d.destino);
    ASSERT_EQ(deixados.size(), 2u);  // the old copy and the dead copy's temporary file
    EXPECT_EQ(deixados[1], "a1.rar");
    // The temporary name sorts before "a1.rar", hence position 0. The task must recognise it as
    // its own, because that is how the next run knows it may clear it.
    EXPECT_TRUE(DestinoPasta(d, "").TemporarioDaTarefa(deixados[0])) << deixados[0];
    EXPECT_FALSE(Existe(d.destino + "/" + a.NomeArquivo()));

    // A write that fails in this run: one error, no copy under the final name, no temporary file, nothing removed.
    {
        // With the signal ignored, a write past the limit returns EFBIG instead of ending the
        // process, so the phase can report the error. The limit itself ends with this block,
        // before the later run that has to succeed.
        signal(SIGXFSZ, SIG_IGN);
        LimiteTamanho limite(32 * 1024);
        EXPECT_EQ(Executa(1), 1);
        signal(SIGXFSZ, SIG_DFL);
    }
    EXPECT_THAT(a.painel.Linhas(),
                ElementsAre("", "Início das cópias locais:",
                            a.LinhaFase("Erro ao copiar arquivo para o destino: \"" + d.destino + "\" \"" +
                                        std::strerror(EFBIG) + "\"."),
                            "Fim das cópias locais: 1 erros."));
    // The dead copy's file is gone (it was cleared before this copy); this copy left nothing.
    EXPECT_THAT(Nomes(d.destino), ElementsAre("a1.rar"));
    EXPECT_THAT(a.NomesRegistrados(d), ElementsAre("a1.rar"));

    // The next run copies, then removes the old copy.
    a.painel.LimpaLog();
    // The same call as before now succeeds, and only with the new copy in place does a1.rar go.
    EXPECT_EQ(Executa(1), 0);
    EXPECT_THAT(Nomes(d.destino), ElementsAre(a.NomeArquivo()));
    EXPECT_EQ(LeArquivo(d.destino + "/" + a.NomeArquivo()), LeArquivo(a.Arquivo()));
    EXPECT_THAT(a.NomesRegistrados(d), ElementsAre(a.NomeArquivo()));
}

TEST_F(CopiasLocais, TemporariosDeOutraTarefaOuEmUsoFicam) {
    const auto d = a.Destino("destino");
    const DestinoPasta destino(d, "");
    const std::string meu = destino.PrefixoTemporario("Tarefa_FULL_01012024000000.rar") + "Ab12Cd";
    LinhaDestinoPasta outraLinha = d;
    // The neighbouring task id gives a file of the same shape that belongs to someone else, even
    // though both tasks use one folder.
    outraLinha.id_tarefa = d.id_tarefa + 1;
    const std::string deOutra = DestinoPasta(outraLinha, "").PrefixoTemporario("Tarefa_01012024000000.rar") + "Ab12Cd";
    const std::string emUso = destino.PrefixoTemporario("Tarefa_FULL_02012024000000.rar") + "Zz99Yy";
    // Four leftovers, of which only the first may go: the second belongs to another task, the
    // third is locked below, and the fourth merely looks partial without following the temporary
    // naming.
    for (const auto& nome : {meu, deOutra, emUso, std::string("Tarefa_FULL_01012024000000.rar.parcial")})
        EscreveArquivo(d.destino + "/" + nome, "parte");
    // A copy of this task still writing holds its lock.
    const int fd = open((d.destino + "/" + emUso).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A flock belongs to the open file description, so it blocks a lock attempt through another
    // open of the file, even within this same process. It must be held until the run is over.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);

    EXPECT_EQ(Executa(0), 0);
    close(fd);

    EXPECT_FALSE(Existe(d.destino + "/" + meu));
    EXPECT_TRUE(Existe(d.destino + "/" + deOutra));
    EXPECT_TRUE(Existe(d.destino + "/" + emUso));
    EXPECT_TRUE(Existe(d.destino + "/Tarefa_FULL_01012024000000.rar.parcial"));
    EXPECT_TRUE(Existe(d.destino + "/" + a.NomeArquivo()));
}

TEST_F(CopiasLocais, CopiaNoDestinoSoParaODono) {
    const auto d = a.Destino("destino");
    // The source is made readable by everyone, so a mode of 0600 at the destination cannot simply
    // have been carried over from it.
    ASSERT_EQ(chmod(a.Arquivo().c_str(), 0644), 0);
    EXPECT_EQ(Executa(0), 0);
    struct stat info {};
    ASSERT_EQ(stat((d.destino + "/" + a.NomeArquivo()).c_str(), &info), 0);
    // The mask strips the file type and keeps the permission and special bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(TestaEspacoLivre, SoForaDeMontagensDeRede) {
    // Text in the format of /proc/self/mountinfo: the fifth field is the mount point, and the file
    // system type follows the lone dash. A space in a mount point is written as octal \040.
    const std::string montagens =
        "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
        "30 22 0:40 / /mnt/rede rw - nfs4 servidor:/exportado rw\n"
        "31 22 0:41 / /mnt/rede\\040smb rw - cifs //servidor/backup rw\n"
        "32 30 8:2 / /mnt/rede/local rw - ext4 /dev/sdb1 rw\n"
        "33 22 0:42 / /mnt/ssh rw - fuse.sshfs ana@servidor:/ rw\n";
    struct Caso {
        const char* pasta;
        bool testa;
    };
    // The deepest mount containing the folder decides: /mnt/rede/local is ext4 inside an NFS mount
    // and is tested. Whole path components are compared, so /mnt/redes does not fall under
    // /mnt/rede and belongs to the root file system.
    for (const Caso caso : {Caso{"/home/ana/backup", true}, Caso{"/mnt/rede", false}, Caso{"/mnt/rede/backup", false},
                            Caso{"/mnt/redes/backup", true}, Caso{"/mnt/rede smb/diario", false},
                            Caso{"/mnt/rede/local/backup", true}, Caso{"/mnt/ssh/x", false}}) {
        SCOPED_TRACE(caso.pasta);
        EXPECT_EQ(TestaEspacoLivre(caso.pasta, montagens), caso.testa);
    }
    // Without a mount table every folder is tested.
    EXPECT_TRUE(TestaEspacoLivre("/mnt/rede/backup", ""));
}

}  // namespace
}  // namespace zel::teste
