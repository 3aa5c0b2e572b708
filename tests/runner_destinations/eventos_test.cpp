/*
 * Event programs are run here as real child processes, and what they did is judged from the files
 * they leave and from the result of the call. The child is this same test binary, reached through
 * a link named "prog" and given "--zel-evento" with a mode, which it plays and then exits before
 * any test runs. One parameterised fixture puts the phases before and after the backup through the
 * same checks of order, error count, log and progress bars. The remaining tests call the
 * single-command function directly for arguments, working folder and time limits, and the line
 * splitter by itself.
 */
#include "task_runner/eventos.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apoio_destinos.h"
#include "support/temp_folder.h"
#include "shared/text.h"

namespace zel::teste {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// A folder holding "prog", a link to this test program, which plays the event modes.
class PastaPrograma {
public:
    // The link is read first so that "prog" points at the binary's real path; /proc/self/exe
    // itself means a different file in each process that follows it.
    PastaPrograma() { fs::create_symlink(fs::read_symlink("/proc/self/exe"), Programa()); }
    std::string Pasta() const { return pasta_.Raiz(); }
    std::string Programa() const { return pasta_ / "prog"; }
    std::string Arquivo(const std::string& nome) const { return pasta_ / nome; }

private:
    PastaTemporaria pasta_{"zel_eventos_"};
};

// Waits up to 5 s for a file to appear.
bool AparecePorAte5s(const std::string& caminho) {
    // A file exists from the moment it is opened, before its text is written, so a true result
    // says nothing about complete content.
    for (int i = 0; i < 100; ++i) {
        if (fs::exists(caminho)) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

LinhaEvento Evento(const std::string& programa, const std::string& parametros, int indice, int minutos = 0) {
    LinhaEvento e;
    e.evento = programa;
    e.parametros = parametros;
    e.indice = indice;
    e.esperar_minutos = minutos;
    return e;
}

// One phase under test, with the words its first and last log lines carry. GoogleTest finds the
// friend PrintTo by argument lookup and prints the name in failures instead of the raw bytes.
struct Fase {
    const char* nome;
    int (*executa)(ContextoExecucao&, const std::vector<LinhaEvento>&);
    const char* palavras;
    friend void PrintTo(const Fase& fase, std::ostream* os) { *os << fase.nome; }
};

class FaseEventos : public ::testing::TestWithParam<Fase> {
protected:
    // Both parts are quoted even when the parameters are empty, so the missing program is expected
    // with a trailing "" in its line.
    std::string Executando(const LinhaEvento& e) const {
        return a.LinhaFase("Executando linha de comando: \"" + e.evento + "\" \"" + e.parametros + "\"");
    }
    AmbienteExecucao a;
    PastaPrograma p;
};

TEST_P(FaseEventos, ExecutaEmOrdemDeIndiceEContaSoOsQueNaoIniciam) {
    const Fase& fase = GetParam();
    const std::string saida = p.Arquivo("ordem.txt");
    // The positions differ from the indices on purpose: indices 2, 1, 3, 4 must run as eventos[1],
    // eventos[0], eventos[2], eventos[3], the order in which the log is expected below.
    const std::vector<LinhaEvento> eventos = {
        Evento(p.Programa(), "--zel-evento anexa \"" + saida + "\" segundo", 2),
        Evento(p.Programa(), "--zel-evento anexa \"" + saida + "\" primeiro", 1),
        Evento(p.Arquivo("nao-existe"), "", 3),
        Evento(p.Programa(), "--zel-evento sai 3", 4),
    };
    a.painel.BarraGeral.maximo = 8;

    // Only the program that does not exist counts as an error; the one that exits with status 3
    // did start, so it is logged as executed.
    EXPECT_EQ(fase.executa(*a.contexto, eventos), 1);

    EXPECT_EQ(LeArquivo(saida), "primeiro\nsegundo\n");
    const std::string palavras = fase.palavras;
    EXPECT_THAT(a.painel.Linhas(),
                ElementsAre("", "Início da execução dos eventos " + palavras + ":", Executando(eventos[1]),
                            a.LinhaFase("Linha de comando executada."), Executando(eventos[0]),
                            a.LinhaFase("Linha de comando executada."), Executando(eventos[2]),
                            a.LinhaFase("Erro ao executar linha de comando."), Executando(eventos[3]),
                            a.LinhaFase("Linha de comando executada."),
                            "Fim da execução dos eventos " + palavras + ": 1 erros.", ""));
    // The item bar is sized to the four events and is back at 0 at the end, while the general bar
    // keeps its four steps: 4 of 8 gives the 50% in the title.
    EXPECT_EQ(a.painel.BarraItem.maximo, 4);
    EXPECT_EQ(a.painel.BarraItem.posicao, 0);
    EXPECT_EQ(a.painel.BarraGeral.posicao, 4);
    EXPECT_EQ(a.painel.Titulo(), "Zel Backup Pró - Executar Backup [50%]");
}

TEST_P(FaseEventos, SemEventosNaoEscreveNada) {
    // With no events, even the opening and closing log lines are left out, and the general bar
    // does not move.
    EXPECT_EQ(GetParam().executa(*a.contexto, {}), 0);
    EXPECT_THAT(a.painel.Linhas(), IsEmpty());
    EXPECT_EQ(a.painel.BarraGeral.posicao, 0);
}

INSTANTIATE_TEST_SUITE_P(Fases, FaseEventos,
                         ::testing::Values(Fase{"Antes", &ExecutaEventosAntes, "anterioes ao backup"},
                                           Fase{"Depois", &ExecutaEventosDepois, "posteriores ao backup"}),
                         [](const auto& caso) { return std::string(caso.param.nome); });

TEST(ExecutaLinhaComandoAguarda, ParametrosChegamComoArgumentosSeparados) {
    PastaPrograma p;
    const std::string saida = p.Arquivo("argv.txt");
    // No shell takes part: single quotes, $HOME and the semicolon arrive as typed. Double quotes
    // group text, a doubled quote inside them gives one quote, and a bare "" is still an argument.
    ASSERT_TRUE(ExecutaLinhaComandoAguarda(
        p.Programa(),
        "--zel-evento argv \"" + saida + "\" simples \"com espaço\"  \"diz \"\"oi\"\"\" a\"b c\"d \"\" 'aspas' $HOME;x",
        false, 0));
    const std::string bruto = LeArquivo(saida);
    std::vector<std::string> argumentos;
    std::string atual;
    // The child ends each argument with a NUL, so an empty argument shows up as two NULs in a row
    // and is kept as an empty string.
    for (char c : bruto) {
        if (c == '\0') {
            argumentos.push_back(atual);
            atual.clear();
        } else {
            atual += c;
        }
    }
    EXPECT_THAT(argumentos,
                ElementsAre("simples", "com espaço", "diz \"oi\"", "ab cd", "", "'aspas'", "$HOME;x"));
}

TEST(ExecutaLinhaComandoAguarda, PastaDeTrabalhoEAPastaDoPrograma) {
    PastaPrograma p;
    const std::string saida = p.Arquivo("pasta.txt");
    ASSERT_TRUE(ExecutaLinhaComandoAguarda(p.Programa(), "--zel-evento pasta \"" + saida + "\"", false, 0));
    // The child reports its own getcwd, which must be the folder holding the link and not that of
    // the binary it points to.
    EXPECT_EQ(LeArquivo(saida), p.Pasta());
}

TEST(ExecutaLinhaComandoAguarda, CodigoDeSaidaNaoEExaminado) {
    // Bare names are found through the search path, with no working folder of their own.
    EXPECT_TRUE(ExecutaLinhaComandoAguarda("true", "", false, 0));
    // This command exits with a nonzero status, so true means that the program ran to its end, not
    // that it succeeded.
    EXPECT_TRUE(ExecutaLinhaComandoAguarda("false", "", false, 0));
}

TEST(ExecutaLinhaComandoAguarda, ProgramaQueNaoIniciaRetornaFalso) {
    PastaPrograma p;
    EXPECT_FALSE(ExecutaLinhaComandoAguarda("", "", false, 0));
    EXPECT_FALSE(ExecutaLinhaComandoAguarda(p.Arquivo("nao-existe"), "x", false, 0));
    EXPECT_FALSE(ExecutaLinhaComandoAguarda("programa-que-nao-existe-zel", "", false, 0));
    // A folder is no program.
    EXPECT_FALSE(ExecutaLinhaComandoAguarda(p.Pasta(), "", false, 0));
}

TEST(ExecutaLinhaComandoAguarda, LimiteVencidoRetornaFalsoEDeixaOProgramaRodando) {
    PastaPrograma p;
    const std::string fim = p.Arquivo("fim.txt");
    const auto inicio = std::chrono::steady_clock::now();
    // A limit given as a duration is taken as such, while a plain int counts minutes.
    EXPECT_FALSE(ExecutaLinhaComandoAguarda(p.Programa(), "--zel-evento dorme 1500 \"" + fim + "\"", false, 200ms));
    const auto decorrido = std::chrono::steady_clock::now() - inicio;
    // The bounds show that the 200 ms were waited out and that the call did not stay for the
    // child's 1500 ms sleep.
    EXPECT_GE(decorrido, 200ms);
    EXPECT_LT(decorrido, 1000ms);
    EXPECT_FALSE(fs::exists(fim));
    // The program goes on and ends by itself.
    EXPECT_TRUE(AparecePorAte5s(fim));
}

TEST(ExecutaLinhaComandoAguarda, ProgramaQueTerminaDentroDoLimiteRetornaVerdadeiro) {
    PastaPrograma p;
    const std::string fim = p.Arquivo("fim.txt");
    EXPECT_TRUE(ExecutaLinhaComandoAguarda(p.Programa(), "--zel-evento dorme 100 \"" + fim + "\"", false, 3000ms));
    // No polling is needed here: the child closes its file before it exits, and the call returns
    // true only after that exit.
    EXPECT_TRUE(fs::exists(fim));
    // Minutes: one minute is more than enough.
    EXPECT_TRUE(ExecutaLinhaComandoAguarda(p.Programa(), "--zel-evento sai 0", false, 1));
    // The largest limit is no overflow into "already late".
    EXPECT_TRUE(ExecutaLinhaComandoAguarda(p.Programa(), "--zel-evento sai 0", false, INT_MAX));
}

TEST(ExecutaLinhaComandoAguarda, SemLimiteAguardaOFim) {
    PastaPrograma p;
    const std::string fim = p.Arquivo("fim.txt");
    // Zero means no limit; read as a deadline already reached, it would return false before the
    // 300 ms sleep is over.
    EXPECT_TRUE(ExecutaLinhaComandoAguarda(p.Programa(), "--zel-evento dorme 300 \"" + fim + "\"", false, 0));
    EXPECT_TRUE(fs::exists(fim));
}

TEST(ExecutaLinhaComandoAguarda, LimiteNegativoNaoIniciaOPrograma) {
    PastaPrograma p;
    const std::string fim = p.Arquivo("fim.txt");
    // Unlike an expired limit, which leaves a running program behind, a negative one starts
    // nothing. A child started by mistake would write its file at once, so the pause below gives
    // it time to show.
    EXPECT_FALSE(ExecutaLinhaComandoAguarda(p.Programa(), "--zel-evento dorme 0 \"" + fim + "\"", false, -1));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(fs::exists(fim));
}

struct CasoDivide {
    const char* linha;
    std::vector<std::string> argumentos;
};

TEST(DivideLinhaComando, DivideComoUmaLinhaDeComandoDoWindows) {
    // Spaces and tabs separate arguments, and blank text gives none. An unclosed quote runs to the
    // end of the line. A backslash does not escape a quote: in x\"y it stays, the quote opens a
    // quoted part, and the result is x\y.
    const std::vector<CasoDivide> casos = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a   b  ", {"a", "b"}},
        {"\"c:\\Program Files\\x\" /s", {"c:\\Program Files\\x", "/s"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"diz \"\"oi\"\"\"", {"diz \"oi\""}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"sem fim", {"sem fim"}},
        {"x\\\"y", {"x\\y"}},
        {"ação ç", {"ação", "ç"}},
    };
    for (const auto& caso : casos) EXPECT_EQ(DivideLinhaComando(caso.linha), caso.argumentos) << caso.linha;
}

}  // namespace
}  // namespace zel::teste
